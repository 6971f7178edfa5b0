// IDS maps of a game: loading with the first-line rule, lookups by number
// and symbol, the per-game cache, joined-string tables, splitting, and the
// mapping of records to argument lists.
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace {

using Load::script_style;
using Test::Script_game;

// Adds the table, or replaces one of that name, in a fresh copy of the base tables, so the rest of
// the game's tables stay usable.
std::map<std::string, std::string> with(const std::string& name, const std::string& text) {
  auto ids = ::Test::base_ids();
  ids[name] = text;
  return ids;
}

TEST(IdsMap, FirstLineKeptOnlyWhenItIsAnEntry) {
  struct Case {
    std::string text;
    // A number without an entry yields its own decimal text, so "2" or "16" in a row means that
    // the entry is absent.
    std::vector<std::string> symbols;  // of the numbers 1, 2 and 16
  };
  // A first line "2" has no symbol and is dropped: 2 then prints as "2", not as an empty symbol. A
  // hexadecimal first line is dropped too, so 16 prints as "16", while the same line in second
  // place is read and gives HEX.
  const Case cases[] = {
      {"1 ONE\n2 TWO\n", {"ONE", "TWO", "16"}},
      {"IDS V1.0\n1 ONE\n2 TWO\n", {"ONE", "TWO", "16"}},
      {"2\n1 ONE\n", {"ONE", "2", "16"}},
      {"0x10 HEX\n1 ONE\n", {"ONE", "2", "16"}},
      {"1 ONE\n0x10 HEX\n", {"ONE", "2", "HEX"}},
  };
  for (const Case& c : cases) {
    Script_game g(script_style::BG, with("TEST", c.text));
    std::vector<std::string> got;
    for (int n : {1, 2, 16}) got.push_back(Bcs::sym_of_int(g.game(), "TEST", n));
    EXPECT_EQ(got, c.symbols) << c.text;
  }
}

TEST(IdsMap, LookupsByNumberAndSymbol) {
  // Two entries share the number 5. The later one wins a single lookup, and the full list runs
  // from the last entry to the first: B, then A.
  Script_game g(script_style::BG, with("TEST", "5 A\n5 B\n7 Player1\n"));
  Load::game& game = g.game();
  EXPECT_EQ(Bcs::sym_of_int(game, "TEST", 5), "B");
  std::vector<const Ids::ids_entry*> all = Bcs::every_ids_of_int(game, "test", 5);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->symbol, "B");
  EXPECT_EQ(all[1]->symbol, "A");
  // A number without an entry gives an empty list here, its own text from sym_of_int, and
  // Not_found from ids_of_int below.
  EXPECT_TRUE(Bcs::every_ids_of_int(game, "TEST", 6).empty());
  EXPECT_EQ(Bcs::sym_of_int(game, "TEST", -1), "-1");
  // The table spells it Player1; symbols are matched without regard to case.
  EXPECT_EQ(Bcs::int_of_sym(game, "TEST", "player1"), 7);
  EXPECT_EQ(Bcs::int_of_sym(game, "TEST", "Player1"), 7);
  EXPECT_EQ(::Test::error_of([&] { Bcs::ids_of_sym(game, "TEST", "nobody"); }), "Not_found");
  EXPECT_EQ(::Test::error_of([&] { Bcs::ids_of_int(game, "TEST", 6); }), "Not_found");
  Log_capture log;
  // A missing file: the symbol is the number, the lookups fail.
  EXPECT_EQ(Bcs::sym_of_int(game, "NOSUCH", 3), "3");
  EXPECT_NE(::Test::error_of([&] { Bcs::ids_of_sym(game, "NOSUCH", "X"); }), "");
}

TEST(IdsMap, CachedPerGameUntilCleared) {
  Script_game g(script_style::BG, with("TEST", "1 OLD\n"));
  EXPECT_EQ(Bcs::sym_of_int(g.game(), "TEST", 1), "OLD");
  // The file changes on disk, but the loaded table still answers. The lower-case name finds it
  // too, so the case of a table name makes no second cache entry.
  g.write("override/TEST.IDS", "1 NEW\n");
  EXPECT_EQ(Bcs::sym_of_int(g.game(), "test", 1), "OLD");
  {
    Log_capture log;
    Bcs::clear_ids_map(g.game());
    EXPECT_EQ(log.text(), "[*.IDS] forgotten\n");
  }
  EXPECT_EQ(Bcs::sym_of_int(g.game(), "TEST", 1), "NEW");
  // Another game's tables are its own.
  Load::game other = g.game();
  // A copy with another path counts as a different game. It has no tables loaded, so clearing it
  // prints nothing.
  other.game_path += "/elsewhere";
  Log_capture log;
  Bcs::clear_ids_map(other);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(Bcs::sym_of_int(g.game(), "TEST", 1), "NEW");
}

TEST(IdsMap, FailedLoadsAreNotCached) {
  // The same table is asked for three times, with its file rewritten between the calls. Each call
  // has to read the file again, so a failure must leave nothing behind in the cache, not even an
  // empty table.
  Script_game g(script_style::BG, with("TEST", "1 ONE"));
  Log_capture log;
  // A text without a line feed.
  EXPECT_EQ(::Test::error_of([&] { Bcs::get_ids_map(g.game(), "TEST"); }), "Not_found");
  g.write("override/TEST.IDS", "1 ONE\n2 X(Q:Y)\n");
  EXPECT_EQ(::Test::error_of([&] { Bcs::get_ids_map(g.game(), "TEST"); }), "Parsing.Parse_error");
  EXPECT_NE(log.text().find("[TEST] PARSE ERROR at line 2"), std::string::npos) << log.text();
  g.write("override/TEST.IDS", "1 ONE\n");
  EXPECT_EQ(Bcs::sym_of_int(g.game(), "TEST", 1), "ONE");
}

TEST(IdsMap, SecondLexerForIwdObjectTables) {
  for (auto style : {script_style::BG, script_style::IWD1, script_style::IWD2, script_style::PST}) {
    auto ids = with("TEST", "30 Fn(x,y)\n");
    // ACTION gets an entry with a real formal argument, to show that the second lexer is not used
    // for this table: if it were, the parentheses would stay in the symbol and the formals would
    // be empty.
    ids["ACTION"] += "31 Fn(S:x*)\n";
    Script_game g(style, ids);
    const bool second = style == script_style::IWD1 || style == script_style::IWD2;
    Log_capture log;
    // In the two IWD styles the parentheses are part of the symbol. In the others x is read as an
    // argument kind, which fails.
    if (second)
      EXPECT_EQ(Bcs::sym_of_int(g.game(), "TEST", 30), "Fn(x,y)");
    else
      EXPECT_NE(::Test::error_of([&] { Bcs::get_ids_map(g.game(), "TEST"); }), "");
    EXPECT_EQ(Bcs::ids_of_int(g.game(), "ACTION", 31).formals.size(), 1u);
  }
}

TEST(IdsMap, DebugLineAndModderLine) {
  Script_game g(script_style::BG, with("TEST", "IDS V1.0\n1 ONE\n"));
  Log_capture log;
  Util::debug_mode = true;
  Util::modder_mode = true;
  Bcs::get_ids_map(g.game(), "test");
  Bcs::get_ids_map(g.game(), "TRIGGER");
  // The mode flags are global, so they go back to false before the checks and do not affect later
  // tests.
  Util::debug_mode = false;
  Util::modder_mode = false;
  EXPECT_NE(log.text().find("TEST.ids: the first line is not OK\n"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("[TEST.IDS] parsed\n"), std::string::npos) << log.text();
}

// The same position can mean another file in another style: 6 is ALIGN in BG but ALIGNMNT in IWD2.
// BG accepts 6 and refuses 7, and without a style even position 0 fails.
TEST(IdsMap, ObjectPositions) {
  EXPECT_STREQ(Bcs::ids_file_of_object_position(script_style::BG, 6), "ALIGN");
  EXPECT_STREQ(Bcs::ids_file_of_object_position(script_style::IWD1, 3), "CLASS");
  EXPECT_STREQ(Bcs::ids_file_of_object_position(script_style::IWD2, 6), "ALIGNMNT");
  EXPECT_STREQ(Bcs::ids_file_of_object_position(script_style::IWD2, 9), "CLASSMSK");
  EXPECT_STREQ(Bcs::ids_file_of_object_position(script_style::PST, 1), "FACTION");
  EXPECT_EQ(::Test::error_of([] { Bcs::ids_file_of_object_position(script_style::BG, 7); }),
            "Failure(\"Don't know what to do with the 7th specifier\")");
  EXPECT_EQ(::Test::error_of([] { Bcs::ids_file_of_object_position(script_style::NoStyle, 0); }),
            "Failure(\"Don't know what to do with the 0th specifier\")");
}

TEST(IdsMap, JoinedStrings) {
  using K = Bcs::concat_kind;
  struct Case {
    script_style style;
    int n;
    K kind;
  };
  // The kind depends on style and number together: 246 is ScopedFirst in BG but PlainStrings in
  // PST, and 243 is ScopedBoth in IWD1 but PlainStrings in BG.
  const Case cases[] = {
      {script_style::BG, 16399, K::ScopedFirst},   {script_style::PST, 16399, K::ScopedFirst},
      {script_style::BG, 246, K::ScopedFirst},     {script_style::PST, 246, K::PlainStrings},
      {script_style::IWD1, 243, K::ScopedBoth},    {script_style::BG, 243, K::PlainStrings},
      {script_style::IWD2, 289, K::ColonSecond},   {script_style::IWD2, 16550, K::ScopedBoth},
      {script_style::PST, 237, K::ScopedBoth},     {script_style::PST, 16517, K::ScopedBoth},
      {script_style::PST, 16540, K::ScopedFirst},  {script_style::NoStyle, 30, K::ScopedFirst},
      {script_style::IWD2, 31, K::PlainStrings},
  };
  for (const Case& c : cases) EXPECT_EQ(Bcs::is_concat_string(c.style, c.n), c.kind) << c.n;
  // Number 30 above gets its answer even without a style; 31 is plain in IWD2 but fails here,
  // because its answer needs a style.
  EXPECT_EQ(::Test::error_of([] { Bcs::is_concat_string(script_style::NoStyle, 31); }),
            "Failure(\"No scripting style specified.\")");
}

TEST(IdsMap, Splitting) {
  using P = std::pair<std::string, std::string>;
  // The pair is name first, scope second, the reverse of the joined text. split6 cuts after six
  // characters and drops a colon found there; a text of six characters or fewer is all scope, with
  // an empty name.
  EXPECT_EQ(Bcs::split6("GLOBALFoo"), (P{"Foo", "GLOBAL"}));
  EXPECT_EQ(Bcs::split6("AR1000:Door"), (P{"Door", "AR1000"}));
  EXPECT_EQ(Bcs::split6("LOCALS"), (P{"", "LOCALS"}));
  EXPECT_EQ(Bcs::split6("Foo"), (P{"", "Foo"}));
  EXPECT_EQ(Bcs::splitc("AR1000:Door"), (P{"Door", "AR1000"}));
  // splitc cuts at the colon wherever it is, so a text without one is an error and not an empty
  // name.
  EXPECT_EQ(::Test::error_of([] { Bcs::splitc("NoColon"); }), "Not_found");
}

TEST(IdsMap, ArgumentLists) {
  using K = Ids::arg_kind;
  Bcs::trigger t;
  t.trigger_int1 = 1, t.trigger_int2 = 2, t.trigger_int3 = 3, t.trigger_point = {4, 5};
  t.trigger_string1 = "GLOBALa", t.trigger_string2 = "LOCALSb";
  // The numbers select the joining: 0x400F is 16399, whose first string is scoped, 243 has both
  // strings scoped in IWD1, and 0x4074 has plain strings.
  Ids::ids_entry plain{0x4074, "X", {}}, scoped{0x400F, "Y", {}}, both{243, "Z", {}};
  // Shortens a list to the first letters of its kinds: i for integer, p for point, s for string, o
  // for object.
  auto kinds = [](const Bcs::arg_list& l) {
    std::string s;
    for (const auto& [k, v] : l) s += Ids::print_arg_kind(k)[0];
    return s;
  };
  // Each split string adds one s: two strings when plain, three when the first is scoped, four
  // when both are.
  EXPECT_EQ(kinds(Bcs::trigger_to_arg_list(script_style::BG, t, plain)), "iiipsso");
  EXPECT_EQ(kinds(Bcs::trigger_to_arg_list(script_style::BG, t, scoped)), "iiipssso");
  EXPECT_EQ(kinds(Bcs::trigger_to_arg_list(script_style::IWD1, t, both)), "iiipsssso");
  // get_first_of_type takes the argument it returns out of the list, so repeated calls walk
  // through the strings: "a", "GLOBAL", "b". The name comes before its scope, and arguments of
  // other kinds keep their places.
  Bcs::arg_list l = Bcs::trigger_to_arg_list(script_style::IWD1, t, both);
  EXPECT_EQ(std::get<std::string>(Bcs::get_first_of_type(l, K::String)), "a");
  EXPECT_EQ(std::get<std::string>(Bcs::get_first_of_type(l, K::String)), "GLOBAL");
  EXPECT_EQ(std::get<std::string>(Bcs::get_first_of_type(l, K::String)), "b");
  EXPECT_EQ(std::get<std::int32_t>(Bcs::get_first_of_type(l, K::Integer)), 1);
  EXPECT_EQ(std::get<Bcs::point>(Bcs::get_first_of_type(l, K::Point)), (Bcs::point{4, 5}));
  EXPECT_EQ(::Test::error_of([&] { Bcs::get_first_of_type(l, K::Action); }),
            "Failure(\"cannot find an argument of the right type\")");
  Bcs::action a;
  a.action_string1 = "n", a.action_string2 = "AR1000:Door";
  EXPECT_EQ(kinds(Bcs::action_to_arg_list(script_style::BG, a, Ids::ids_entry{7, "", {}})), "ooipiiss");
  // For 289 in IWD2 the second string is split at its colon, which gives three strings where the
  // plain action has two.
  EXPECT_EQ(kinds(Bcs::action_to_arg_list(script_style::IWD2, a, Ids::ids_entry{289, "", {}})), "ooipiisss");
  // The second string of a colon-joined action must hold a colon.
  a.action_string2 = "Door";
  EXPECT_EQ(::Test::error_of([&] { Bcs::action_to_arg_list(script_style::IWD2, a, Ids::ids_entry{289, "", {}}); }),
            "Not_found");
  EXPECT_TRUE(Bcs::formal_arg_is_strref({K::Integer, "StrRef", ""}));
  EXPECT_TRUE(Bcs::formal_arg_is_strref({K::Integer, "stringref", ""}));
  EXPECT_FALSE(Bcs::formal_arg_is_strref({K::Integer, "Ref", ""}));
}

TEST(IdsMap, EmptyValuesAndNonEmptyObjects) {
  EXPECT_EQ(Bcs::empty_rect(), (Bcs::rect{-1, -1, -1, -1}));
  Bcs::object_param o;
  EXPECT_FALSE(Bcs::non_empty_object(o));
  // These four fields do not make an object non-empty, even when set; id5 alone does, and so does
  // a name alone, tested on a reset object.
  o.subrace = 1, o.avclass = 2, o.classmsk = 3, o.region = {1, 2, 3, 4};
  EXPECT_FALSE(Bcs::non_empty_object(o));
  o.id5 = 1;
  EXPECT_TRUE(Bcs::non_empty_object(o));
  o = {};
  o.object_name = "x";
  EXPECT_TRUE(Bcs::non_empty_object(o));
}

}  // namespace
