// What parsing a TP2 file does to the program's state: a forced string
// (!N) overwrites a string-table entry, a translation reference (@N) may
// queue a new string, MODDER sets the modder levels. An attempt that fails
// leaves the string tables, their change records and the new-string queue as
// they were; the attempt that succeeds acts once, in source order.

#include <gtest/gtest.h>

#include "../scripts/dc_fixture.h"
#include "core/modder.h"
#include "parse_fixture.h"

using Parse_test::file_kind;
using Parse_test::Outcome;
using Parse_test::parse;

namespace {

Tlk::tlk numbered(int n) {
  Tlk::tlk t;
  for (int i = 0; i < n; ++i) t.push_back(::Test::tlk_entry("text " + std::to_string(i)));
  return t;
}

// A game of ten strings set for loading, and @1 translated by a text that
// is not in its table yet.
class Loading_game {
 public:
  Loading_game() : g_(::Test::string_game(numbered(10))), st_(10) {
    Dc::game_while_loading = &g_;
    ::Test::add_tra({{1, ::Test::literal("a new text")}, {2, ::Test::literal("text 4")}});
  }
  Load::game& game() { return g_; }

 private:
  Load::game g_;
  ::Test::Dc_state st_;
};

}  // namespace

// The first attempt forces entry 3, resolves @1 (queuing a new string) and
// then stops at ABS, which its lexer refuses. Its changes are undone before
// the GLR grammar reads the file and makes them again: one change record,
// holding the entry as it was before the file, and the new string queued
// once.
TEST(Tparser_effects, the_effects_of_a_failed_first_attempt_are_undone) {
  Loading_game lg;
  Load::game& g = lg.game();
  ASSERT_EQ(Parse_test::lalr(file_kind::tpa, "PRINT !3 ~forced~ PRINT @1 OUTER_SET x = ABS 1").error,
            "Not_found");
  // The failed attempt alone, undone by hand, would have left all this:
  // the driver must not.
  EXPECT_EQ(g.dialog[3].text, "forced");
  g = ::Test::string_game(numbered(10));
  ::Test::Dc_state::reset(10);
  Dc::game_while_loading = &g;
  ::Test::add_tra({{1, ::Test::literal("a new text")}});

  Outcome d = parse(file_kind::tpa, "PRINT !3 ~forced~ PRINT @1 OUTER_SET x = ABS 1");
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.out, "");
  EXPECT_EQ(g.dialog[3].text, "forced");
  ASSERT_EQ(g.str_sets.size(), 1u);
  EXPECT_EQ(g.str_sets.front().index, 3);
  EXPECT_EQ(g.str_sets.front().male.text, "text 3");
  EXPECT_TRUE(g.dialog_mod);
  ASSERT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_EQ(Dc::strings_to_add[0].lse_male, "a new text");
  EXPECT_EQ(Dc::next_strref, 11);
  EXPECT_NE(d.tree.find("message: #10"), std::string::npos) << d.tree;
}

// A file that neither grammar reads changes nothing, whatever its rules did
// before the error: entries, change records, the modified flags, the queue.
TEST(Tparser_effects, a_file_that_does_not_parse_changes_no_string) {
  Loading_game lg;
  Load::game& g = lg.game();
  const Tlk::tlk before = g.dialog;
  Outcome d = parse(file_kind::tpa, "PRINT !3 ~forced~ PRINT @1 STRING_SET ~5~ @2 END");
  EXPECT_EQ(d.error, "Parsing.Parse_error");
  EXPECT_NE(d.out.find("Parse error (state "), std::string::npos);
  EXPECT_EQ(g.dialog, before);
  EXPECT_TRUE(g.str_sets.empty());
  EXPECT_FALSE(g.dialog_mod);
  EXPECT_TRUE(Dc::strings_to_add.empty());
  EXPECT_EQ(Dc::next_strref, 10);
  EXPECT_EQ(Dc::index_of_new_string(::Test::lse("a new text")), -1);
  // The same strings are given the same indices by the next file.
  Outcome next = parse(file_kind::tpa, "PRINT @1");
  EXPECT_NE(next.tree.find("message: #10"), std::string::npos) << next.tree;
}

// !N @M where @M is a string queued in this run: the entry takes the queued
// text. The failed first attempt queued it and forced the entry; both are
// undone and done again, so the queue holds it once and the record the
// entry's first text.
TEST(Tparser_effects, a_forced_string_from_a_queued_translation_through_both_attempts) {
  Loading_game lg;
  Load::game& g = lg.game();
  Outcome d = parse(file_kind::tpa, "PRINT !3 @1 OUTER_SET x = ABS 1");
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(g.dialog[3].text, "a new text");
  ASSERT_EQ(g.str_sets.size(), 1u);
  EXPECT_EQ(g.str_sets.front().male.text, "text 3");
  ASSERT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_EQ(Dc::next_strref, 11);
}

// A first attempt that succeeds keeps its effects, in source order.
TEST(Tparser_effects, the_effects_of_the_lalr_attempt_stand) {
  Loading_game lg;
  Load::game& g = lg.game();
  Outcome d = parse(file_kind::tpa, "PRINT !3 ~first~ PRINT !3 ~second~ PRINT @1 PRINT @2");
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(g.dialog[3].text, "second");
  ASSERT_EQ(g.str_sets.size(), 2u);
  EXPECT_EQ(g.str_sets[0].male.text, "first");   // newest first
  EXPECT_EQ(g.str_sets[1].male.text, "text 3");
  EXPECT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_NE(d.tree.find("message: #4"), std::string::npos);  // @2 is entry 4's text
}

// MODDER resets every level before it applies its pairs, in both grammars,
// so that a file's checks do not depend on which grammar read it nor on a
// MODDER flag read before.
TEST(Tparser_effects, modder_leaves_the_same_levels_in_both_grammars) {
  ::Test::Dc_state st;
  const std::string head = "BACKUP ~b~ AUTHOR ~a~ ";
  struct Case {
    std::string text;
    Modder::level setup_tra;
  };
  const Case cases[] = {
      {head + "MODDER", Modder::level::WARN},                            // the LALR grammar
      {head + "VERSION ~2~ MODDER", Modder::level::WARN},                // the GLR grammar
      {head + "MODDER ~SETUP_TRA~ ~FAIL~", Modder::level::FAIL},         // pairs: GLR only
      {head + "MODDER ~SETUP_TRA~ ~NONE~ MODDER", Modder::level::WARN},  // the last flag counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Util::modder_mode = false;
    Modder::set_modder({{"SETUP_TRA", "NONE"}, {"MISSING_EXTERN", "FAIL"}});
    Util::modder_mode = false;
    Outcome d = parse(file_kind::tp2, c.text);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.out, "[t.tp2] parsed\n");  // modder mode is on as soon as the flag is read
    EXPECT_TRUE(Util::modder_mode);
    EXPECT_EQ(Modder::get("SETUP_TRA"), c.setup_tra);
    EXPECT_EQ(Modder::get("MISSING_EXTERN"), Modder::level::WARN);
    EXPECT_EQ(d.tree.find("MENU_STYLE"), std::string::npos);  // MODDER adds no flag
  }
  EXPECT_EQ(Parse_test::lalr(file_kind::tp2, head + "MODDER").error, "");
  EXPECT_NE(Parse_test::lalr(file_kind::tp2, head + "MODDER ~SETUP_TRA~ ~FAIL~").error, "");
  Util::modder_mode = false;
}
