// String references resolved against a game: existing entries reused, new
// texts queued under the next index, @N through the translation frames,
// printing, the listing of a frame, and entries overwritten in place with
// the record each change keeps.

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "dc_fixture.h"
#include "test_support.h"

using Dlg::TlkIndex;
using Dlg::TransRef;
using ::Test::literal;
using ::Test::tlk_entry;

namespace {

// Entry i holds "text i" and no sound, so a literal's text tells the index it must resolve to:
// "text 4" gives 4. The tests start Dc_state at the same n, which makes n the index of the first
// new string.
Tlk::tlk numbered(int n) {
  Tlk::tlk t;
  for (int i = 0; i < n; ++i) t.push_back(tlk_entry("text " + std::to_string(i)));
  return t;
}

// Resolves with adding allowed, so a call with an unknown text also queues it and moves the next
// index. tlk_ify throws on anything that is not an index, so a literal or reference left
// unresolved fails the test.
int strref(const Load::game& g, const Dlg::tlk_string& s) { return Dlg::tlk_ify(Dc::resolve_tlk_string(g, s)); }

}  // namespace

TEST(DcResolve, ExistingEntriesAreReusedAndNewTextsQueuedOnce) {
  Tlk::tlk t = numbered(40);
  // These entries must be changed before string_game, which copies the table and builds the search
  // table from that copy.
  t[10] = t[20] = t[30] = tlk_entry("Same");
  t[5] = tlk_entry("Voiced", "SND1");
  Load::game g = ::Test::string_game(t);
  ::Test::Dc_state st(40);

  EXPECT_EQ(strref(g, TlkIndex{1234}), 1234);  // never compared with the table
  EXPECT_EQ(strref(g, literal("Same")), 30);   // the highest of equal entries
  EXPECT_EQ(strref(g, literal("Voiced", "SND1")), 5);
  // Neither a plain index nor a match in the table may queue anything. If one did, the indices 40
  // and 41 expected below would shift.
  EXPECT_EQ(Dc::strings_to_add.size(), 0u);

  // Same text, other sound: a new string.
  EXPECT_EQ(strref(g, literal("Voiced")), 40);
  EXPECT_EQ(strref(g, literal("Brand new")), 41);
  // Used again (in another file, a TP2 action...): the same index.
  EXPECT_EQ(strref(g, literal("Brand new")), 41);
  EXPECT_EQ(strref(g, literal("Voiced")), 40);
  ASSERT_EQ(Dc::strings_to_add.size(), 2u);
  EXPECT_EQ(Dc::strings_to_add[0], ::Test::lse("Voiced"));
  EXPECT_EQ(Dc::strings_to_add[1], ::Test::lse("Brand new"));
  // Four lookups of two new texts move the counter by two, from 40 to 42.
  EXPECT_EQ(Dc::next_strref, 42);
  // The queue is searched both ways, by text and by index, and the two must agree with the order
  // in which the texts were queued.
  EXPECT_EQ(Dc::index_of_new_string(::Test::lse("Brand new")), 41);
  ASSERT_NE(Dc::new_string_by_index(40), nullptr);
  EXPECT_EQ(Dc::new_string_by_index(40)->lse_male, "Voiced");
}

TEST(DcResolve, FemaleTableMustMatchToo) {
  // The male texts are equal, so the female table alone decides between entries 0 and 1.
  Tlk::tlk male = {tlk_entry("Hello"), tlk_entry("Hello")};
  Tlk::tlk female = {tlk_entry("Hello"), tlk_entry("Hallo, Frau")};
  Load::game g = ::Test::string_game(male, female);
  ::Test::Dc_state st(2);
  const Dlg::tlk_string both = Dlg::LocalString{::Test::lse("Hello", "", "Hallo, Frau")};
  EXPECT_EQ(strref(g, both), 1);
  // A literal without a female text uses the male one for both. Entry 1 has the higher index but
  // its female text is "Hallo, Frau", so 0 is the answer.
  EXPECT_EQ(strref(g, literal("Hello")), 0);
  const Dlg::tlk_string other = Dlg::LocalString{::Test::lse("Hello", "", "Anders")};
  // "Anders" matches neither female entry although the male text exists, so the pair is queued as
  // a new string at 2, the size of the table.
  EXPECT_EQ(strref(g, other), 2);
}

TEST(DcResolve, WithoutMayAddNothingIsQueued) {
  Load::game g = ::Test::string_game(numbered(3));
  ::Test::Dc_state st(3);
  Log_capture log;
  // The first flag allows queuing and the second allows error messages. A literal that cannot be
  // found throws without a message even with the second flag on, as the empty log below shows.
  EXPECT_EQ(::Test::error_of([&] { Dc::resolve_tlk_string_internal(false, true, g, literal("absent")); }),
            "Not_found");
  EXPECT_TRUE(Dc::strings_to_add.empty());
  EXPECT_EQ(Dc::next_strref, 3);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(Dlg::tlk_ify(Dc::resolve_tlk_string_internal(true, true, g, literal("absent"))), 3);
  // Adding is off again, yet the text resolves: the call before queued it at 3, and queued strings
  // are searched too. Swapping these two lines would make this one throw.
  EXPECT_EQ(Dlg::tlk_ify(Dc::resolve_tlk_string_internal(false, false, g, literal("absent"))), 3);
}

TEST(DcResolve, TranslationReferencesGoThroughTheTopFrame) {
  Load::game g = ::Test::string_game(numbered(3));
  ::Test::Dc_state st(3);
  ::Test::add_tra({{1, literal("text 2")}, {2, TransRef{1}}, {7, literal("first")}, {7, TlkIndex{0}}});
  // @1 gives the literal "text 2", which is then looked up in the table like any other literal and
  // found at index 2.
  EXPECT_EQ(strref(g, TransRef{1}), 2);
  EXPECT_EQ(strref(g, TransRef{2}), 2);  // an entry may be another reference
  EXPECT_EQ(strref(g, TransRef{7}), 0);  // the later entry answers

  // The copy starts with the entries of the frame below. The new @1 hides the inherited one, while
  // @7 still answers from the copy.
  Dc::push_copy_trans();
  ::Test::add_tra({{1, TlkIndex{1}}});
  EXPECT_EQ(strref(g, TransRef{1}), 1);
  EXPECT_EQ(strref(g, TransRef{7}), 0);  // copied
  Dc::pop_trans();
  EXPECT_EQ(strref(g, TransRef{1}), 2);  // the copy's change stayed in the copy

  // This frame starts empty. @7 exists in the frame below, but a lookup does not fall through to
  // it, so the reference counts as missing.
  Dc::push_trans();
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] { strref(g, TransRef{7}); }), "Not_found");
  EXPECT_EQ(log.text(), "ERROR: No translation provided for @7\n");
  EXPECT_EQ(::Test::error_of([&] { Dc::resolve_tlk_string_internal(true, false, g, TransRef{7}); }), "Not_found");
  // The log still holds the one line of the call before, because the second flag was false and the
  // failure was silent.
  EXPECT_EQ(log.text(), "ERROR: No translation provided for @7\n");
  Dc::pop_trans();
}

TEST(DcResolve, MissingTranslationAtTheEndOfAChainNamesEveryLink) {
  Load::game g = ::Test::string_game(numbered(1));
  ::Test::Dc_state st(1);
  ::Test::add_tra({{1, TransRef{2}}, {2, TransRef{3}}, {5, literal("not there")}});
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] { strref(g, TransRef{1}); }), "Not_found");
  // @1 leads to @2 and @2 to @3, which has no entry. Each level reports its own number as the
  // failure passes back through it, so the innermost comes first.
  EXPECT_EQ(log.text(),
            "ERROR: No translation provided for @3\nERROR: No translation provided for @2\n"
            "ERROR: No translation provided for @1\n");
  // A literal that may not be added reports the reference after it.
  EXPECT_EQ(::Test::error_of([&] { Dc::resolve_tlk_string_internal(false, true, g, TransRef{5}); }), "Not_found");
  // The expected text begins with the last line of the first failure. This proves that @5 is
  // reported directly after it, with no line for the literal itself.
  EXPECT_NE(log.text().find("provided for @1\nERROR: No translation provided for @5\n"), std::string::npos);
}

// A reference that comes back to itself fails, naming it, in every function
// that follows references.
TEST(DcResolve, SelfReferenceFailsInsteadOfRecursing) {
  Load::game g = ::Test::string_game(numbered(3));
  ::Test::Dc_state st(3);
  ::Test::add_tra({{1, TransRef{2}}, {2, TransRef{1}}, {3, TransRef{3}}, {4, TransRef{1}}});
  const std::string loop12 = "Failure(\"translation reference @1 refers to itself through @2\")";
  const std::string loop3 = "Failure(\"translation reference @3 refers to itself\")";
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] { Dc::resolve_tlk_string(g, TransRef{1}); }), loop12);
  EXPECT_EQ(::Test::error_of([&] { Dc::resolve_tlk_string(g, TransRef{3}); }), loop3);
  // @4 stands outside the loop and only leads into it: 4, 1, 2, then 1 again. The error names @1,
  // where the loop closes, and not @4, where the lookup began.
  EXPECT_EQ(::Test::error_of([&] { Dc::resolve_tlk_string(g, TransRef{4}); }), loop12);
  EXPECT_EQ(::Test::error_of([&] { Dc::single_string_of_tlk_string(g, TransRef{1}); }), loop12);
  // The _safe form turns a missing translation into text, but a loop still throws.
  EXPECT_EQ(::Test::error_of([&] { Dc::single_string_of_tlk_string_safe(g, TransRef{3}); }), loop3);
  EXPECT_EQ(::Test::error_of([&] { Dc::process(g, TransRef{2}, Dc::strref_operand::copy_entry); }),
            "Failure(\"translation reference @2 refers to itself through @1\")");
  EXPECT_EQ(::Test::error_of([&] { Dc::set_string(g, 0, TransRef{1}, Dc::strref_operand::copy_entry); }), loop12);
  // The text is resolved before anything is recorded or queued, so a loop in set_string leaves no
  // undo record and no new string.
  EXPECT_TRUE(g.str_sets.empty());
  EXPECT_TRUE(Dc::strings_to_add.empty());
}

TEST(DcResolve, SetupTraLevelsDecideInheritedEntries) {
  Load::game g = ::Test::string_game(numbered(6));
  ::Test::Dc_state st(6);
  ::Test::add_tra({{5, literal("text 4")}});

  // Modder mode off: a plain copy, silent.
  Dc::push_copy_trans_modder();
  {
    Log_capture log;
    EXPECT_EQ(strref(g, TransRef{5}), 4);
    EXPECT_EQ(log.text(), "");
  }
  Dc::pop_trans();

  // The level has to be set before the push, since the push picks its way of building the frame
  // from it. Dc_state switches modder mode off again when the test ends.
  Modder::set_modder({{"SETUP_TRA", "WARN"}});
  Dc::push_copy_trans_modder();
  ::Test::add_tra({{6, literal("text 3")}});
  {
    Log_capture log;
    // Under WARN the inherited entry still answers with 4. The lookup is what gives the warning
    // and sets component_warnings.
    EXPECT_EQ(strref(g, TransRef{5}), 4);
    const std::string text = log.text();
    EXPECT_NE(text.find("Warning at "), std::string::npos) << text;
    EXPECT_NE(text.find("WARNING: @5 taken from setup.tra.\n"), std::string::npos) << text;
    EXPECT_TRUE(Util::component_warnings);
    // The flag stays set once raised, so it is cleared here. Otherwise the check after @6 could
    // not tell whether that lookup had warned.
    Util::component_warnings = false;
    EXPECT_EQ(strref(g, TransRef{6}), 3);  // the job's own entry: silent
    EXPECT_FALSE(Util::component_warnings);
  }
  Dc::pop_trans();

  // Under FAIL the new frame is empty instead of a copy, so an entry of setup.tra fails with the
  // same message as one that was never given.
  Modder::set_modder({{"SETUP_TRA", "FAIL"}});
  Dc::push_copy_trans_modder();
  {
    Log_capture log;
    EXPECT_EQ(::Test::error_of([&] { strref(g, TransRef{5}); }), "Not_found");
    EXPECT_EQ(log.text(), "ERROR: No translation provided for @5\n");
  }
  Dc::pop_trans();
}

// The debug lines show which operation each push falls back to: a plain copy with modder mode off,
// its own algorithm under WARN, and an empty frame under FAIL.
TEST(DcResolve, DebugLinesOfTheFrameOperations) {
  ::Test::Dc_state st;
  Log_capture log;
  Util::debug_mode = true;
  Dc::push_trans();
  Dc::push_copy_trans();
  Dc::push_copy_trans_modder();
  Modder::set_modder({{"SETUP_TRA", "WARN"}});
  Dc::push_copy_trans_modder();
  Modder::set_modder({{"SETUP_TRA", "FAIL"}});
  Dc::push_copy_trans_modder();
  // Five pushes need five pops. The frame that Dc_state supplied is left, as the size of 1 checked
  // below confirms.
  for (int i = 0; i < 5; ++i) Dc::pop_trans();
  EXPECT_EQ(log.text(),
            "Push_Trans()\nPush_Copy_Trans()\nPush_Copy_Trans_Modder(): Push_Copy_Trans()\n"
            "Push_Copy_Trans_Modder(): Modder algorithm.\nPush_Copy_Trans_Modder(): Push_Trans()\n"
            "Pop_Trans()\nPop_Trans()\nPop_Trans()\nPop_Trans()\nPop_Trans()\n");
  Util::debug_mode = false;
  EXPECT_EQ(Dc::tra_stack.size(), 1u);
  // This removes the last frame. With the stack empty, popping and adding entries must each fail
  // with a clear error.
  Dc::pop_trans();
  EXPECT_EQ(::Test::error_of([] { Dc::pop_trans(); }), "Failure(\"no translation table to pop\")");
  EXPECT_EQ(::Test::error_of([] { ::Test::add_tra({{1, TlkIndex{1}}}); }), "Failure(\"no translation table\")");
  Dc::push_copy_trans();  // a copy of nothing is an empty frame
  EXPECT_EQ(Dc::tra_stack.size(), 1u);
}

TEST(DcResolve, WhileLoadingNeedsAGame) {
  Load::game g = ::Test::string_game(numbered(2));
  ::Test::Dc_state st(2);
  // With no game set, a string passes through unchanged. Even @9, which has no entry, is returned
  // as it is and raises no error.
  EXPECT_EQ(Dc::resolve_string_while_loading(literal("x")), literal("x"));
  EXPECT_EQ(Dc::resolve_string_while_loading(TransRef{9}), Dlg::tlk_string(TransRef{9}));
  // The pointer refers to a local game. st is declared after g and so is destroyed first,
  // resetting the pointer before the game goes away.
  Dc::game_while_loading = &g;
  EXPECT_EQ(Dc::resolve_string_while_loading(literal("text 1")), Dlg::tlk_string(TlkIndex{1}));
  EXPECT_EQ(Dc::resolve_tlk_string_opt(g, std::nullopt), std::nullopt);
  EXPECT_EQ(Dc::resolve_tlk_string_opt(g, literal("x")), Dlg::tlk_string(TlkIndex{2}));
}

TEST(DcPrint, ReferencesAsText) {
  Load::game g = ::Test::string_game({tlk_entry("Plain"), tlk_entry("Voiced", "SND1")});
  ::Test::Dc_state st(2);
  ::Test::add_tra({{1, TlkIndex{1}}, {2, literal("lit")}, {4, TransRef{9}}});
  // An index prints the entry between tildes with its sound in brackets. A literal prints its bare
  // text and drops the sound, and a reference prints whatever it leads to.
  struct Row {
    Dlg::tlk_string s;
    std::string text;
  } rows[] = {
      {TlkIndex{0}, "~Plain~"},          {TlkIndex{1}, "~Voiced~ [SND1]"}, {TlkIndex{2}, "<Invalid Strref 2>"},
      {TlkIndex{-1}, "<Invalid Strref -1>"}, {literal("lit", "S"), "lit"},   {TransRef{1}, "~Voiced~ [SND1]"},
      {TransRef{2}, "lit"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Dc::single_string_of_tlk_string(g, r.s), r.text);
    EXPECT_EQ(Dc::single_string_of_tlk_string_safe(g, r.s), r.text);
  }
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] { Dc::single_string_of_tlk_string(g, TransRef{3}); }), "Not_found");
  EXPECT_EQ(log.text(), "ERROR: No translation provided for @3\n");
  EXPECT_EQ(Dc::single_string_of_tlk_string_safe(g, TransRef{3}), "UNDEFINED STRING:   @3");
  // @4 exists but leads to the missing @9. The placeholder names the reference that was asked for,
  // while the log names both.
  EXPECT_EQ(Dc::single_string_of_tlk_string_safe(g, TransRef{4}), "UNDEFINED STRING:   @4");
  const std::string text = log.text();
  EXPECT_NE(text.find("ERROR: No translation provided for @3\nContinuing despite error.\nWarning at "),
            std::string::npos)
      << text;
  // The inner missing reference reports itself first.
  EXPECT_NE(text.find("ERROR: No translation provided for @9\nERROR: No translation provided for @4\n"
                      "Continuing despite error.\n"),
            std::string::npos)
      << text;
}

TEST(DcPrint, NoQuoteShowsQueuedStringsPastTheEnd) {
  Load::game g = ::Test::string_game({tlk_entry("Zero", "S0"), tlk_entry("One")});
  ::Test::Dc_state st(2);
  // Index 2 is one past the table of two entries, so it can be shown only by looking in the queue
  // of new strings.
  EXPECT_EQ(strref(g, literal("Queued")), 2);
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 0), "Zero");
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 2), "Queued");
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 3), "<Invalid Strref 3>");
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, -1), "<Invalid Strref -1>");
  // The index has to stay wider than 32 bits on its way through. Cut to 32 bits, 1 << 40 becomes 0
  // and would print "Zero".
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 1ll << 40), "<Invalid Strref 1099511627776>");
}

TEST(DcTestTrans, ListsTheTopFrameInInsertionOrder) {
  Load::game g = ::Test::string_game(numbered(10));
  ::Test::Dc_state st(10);
  ::Test::add_tra({{9, literal("text 9")},
                 {2, TlkIndex{4}},
                 {5, literal("not yet in the table")},
                 {9, literal("text 1")},  // the entry lookups see
                 {-3, TransRef{2}}});
  std::string out;
  Dc::test_trans([&](const std::string& s) { out += s; }, g);
  // @9 is listed once, at its first position but with its later value, "text 1". @-3 follows @2 to
  // #4. @5 is left out because its text was not in the table and resolves to 10, past the last
  // entry.
  EXPECT_EQ(out, "@9 is #1\n@2 is #4\n@-3 is #4\n");
  ASSERT_EQ(Dc::strings_to_add.size(), 1u);  // the new text was queued
  EXPECT_EQ(Dc::strings_to_add[0].lse_male, "not yet in the table");

  ::Test::add_tra({{6, TransRef{77}}});
  Log_capture log;
  // The callback appends, so the first listing must be cleared away before the second is compared.
  out.clear();
  EXPECT_EQ(::Test::error_of([&] { Dc::test_trans([&](const std::string& s) { out += s; }, g); }), "Not_found");
  // @6 was added last and leads to the missing @77. The lines before it have already been passed
  // to the callback when the error is thrown, so a failed listing is a partial one.
  EXPECT_EQ(out, "@9 is #1\n@2 is #4\n@-3 is #4\n");
}

// ---------------------------------------------------------------------------

TEST(DcSetString, LiteralOverwritesAndRecords) {
  // Both layouts are run because the undo record has a female part even when the game has no
  // female table.
  for (bool with_female : {false, true}) {
    SCOPED_TRACE(with_female);
    Tlk::tlk female = numbered(100);
    // This entry differs from the male entry 0, so the record shows which table its female part
    // came from. The game holds a copy, so this local table keeps the old value for the comparison
    // below.
    female[0] = tlk_entry("female zero", "FSND");
    Load::game g = with_female ? ::Test::string_game(numbered(100), female) : ::Test::string_game(numbered(100));
    ::Test::Dc_state st(100);
    const Tlk::tlk_entry old_male = g.dialog[0];
    Dc::set_string(g, 0, Dlg::LocalString{::Test::lse("New", "MSND", std::string("Neu"), "FS")},
                   Dc::strref_operand::refuse);
    // The entry is built afresh and not edited: volume and pitch become 0, where the old entry had
    // 2 and 3.
    EXPECT_EQ(g.dialog[0], (Tlk::tlk_entry{7, "MSND", 0, 0, "New"}));
    EXPECT_TRUE(g.dialog_mod);
    EXPECT_EQ(g.dialogf_mod, with_female);
    ASSERT_EQ(g.str_sets.size(), 1u);
    EXPECT_EQ(g.str_sets[0].index, 0);
    EXPECT_EQ(g.str_sets[0].male, old_male);
    // Without a female table the record repeats the old male entry in the female part.
    EXPECT_EQ(g.str_sets[0].female, with_female ? female[0] : old_male);
    if (with_female) {
      EXPECT_EQ((*g.dialogf)[0], (Tlk::tlk_entry{7, "FS", 0, 0, "Neu"}));
    }

    // Twice: two records, newest first, each with the entries just before.
    Dc::set_string(g, 0, literal("Newer"), Dc::strref_operand::refuse);
    // New records go to the front, so undoing them from front to back restores "New" first and the
    // original entry last.
    ASSERT_EQ(g.str_sets.size(), 2u);
    EXPECT_EQ(g.str_sets[0].male.text, "New");
    EXPECT_EQ(g.str_sets[1].male, old_male);
    EXPECT_EQ(g.dialog[0].text, "Newer");
    EXPECT_TRUE(Dc::strings_to_add.empty());
  }
}

TEST(DcSetString, IndexRange) {
  Load::game g = ::Test::string_game(numbered(100));
  ::Test::Dc_state st(100);
  Log_capture log;
  Dc::set_string(g, 99, literal("last"), Dc::strref_operand::copy_entry);
  EXPECT_EQ(g.dialog[99].text, "last");
  // 100 is the size of the table and the first index past its end. The message prints that size as
  // its upper bound, although the last valid index is 99.
  for (int bad : {100, -1}) {
    EXPECT_EQ(::Test::error_of([&] { Dc::set_string(g, bad, literal("x"), Dc::strref_operand::copy_entry); }),
              "Failure(\"SET_STRING out of range\")");
    EXPECT_NE(log.text().find(Util::sprintf("SET_STRING %d out of range 0 -- 100\n", bad)), std::string::npos);
  }
  // The one record is that of index 99, so a rejected index leaves nothing to undo.
  EXPECT_EQ(g.str_sets.size(), 1u);
}

// STRING_SET ~1234~ #10 copies entry 10; a forced !7 #5 copies entry 5; the
// refusing form keeps everything as it was.
TEST(DcSetString, IndexTextCopiesOrIsRefused) {
  Tlk::tlk male = numbered(20);
  male[5] = tlk_entry("five", "SND5");
  Tlk::tlk female = numbered(20);
  female[5] = tlk_entry("fuenf", "FSND5");
  Load::game g = ::Test::string_game(male, female);
  ::Test::Dc_state st(20);
  Dc::set_string(g, 7, TlkIndex{5}, Dc::strref_operand::copy_entry);
  EXPECT_EQ(g.dialog[7], male[5]);
  EXPECT_EQ((*g.dialogf)[7], female[5]);

  // A full copy of the game, to show that the two failing calls below changed neither the table
  // nor the list of records.
  Load::game before = g;
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] { Dc::set_string(g, 8, TlkIndex{5}, Dc::strref_operand::refuse); }),
            "Failure(\"SET_STRING does not allow #strrefs\")");
  // The target 8 is valid here and the operand 20 is not, so the message names 20. The exception
  // is Invalid_argument, unlike the Failure for a bad target.
  EXPECT_EQ(::Test::error_of([&] { Dc::set_string(g, 8, TlkIndex{20}, Dc::strref_operand::copy_entry); }),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(log.text(), "SET_STRING 20 out of range 0 -- 20\n");
  EXPECT_EQ(g.dialog, before.dialog);
  EXPECT_EQ(g.str_sets.size(), before.str_sets.size());

  // @N is read from the top frame, with no setup.tra warning.
  ::Test::add_tra({{3, TransRef{4}}, {4, literal("via tra")}});
  // The refusing form looks at what the reference leads to. @3 ends at a literal through @4, so it
  // is accepted.
  Dc::set_string(g, 9, TransRef{3}, Dc::strref_operand::refuse);
  EXPECT_EQ(g.dialog[9].text, "via tra");
  EXPECT_EQ(::Test::error_of([&] { Dc::set_string(g, 9, TransRef{44}, Dc::strref_operand::refuse); }), "Not_found");
  EXPECT_NE(log.text().find("ERROR: No translation provided for @44\n"), std::string::npos);
}

TEST(DcSetString, ShortFemaleTableChangesNothing) {
  // Index 4 fits the male table of five but not the female table of three. Both must be checked
  // before either is written, or the male text would change with no record to undo it.
  Load::game g = ::Test::string_game(numbered(5), numbered(3));
  ::Test::Dc_state st(5);
  EXPECT_EQ(::Test::error_of([&] { Dc::set_string(g, 4, literal("x"), Dc::strref_operand::copy_entry); }),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_TRUE(g.str_sets.empty());
  EXPECT_EQ(g.dialog[4].text, "text 4");
}

TEST(DcSetString, ForcedStringsWhileLoading) {
  Load::game g = ::Test::string_game(numbered(8));
  ::Test::Dc_state st(8);
  EXPECT_EQ(::Test::error_of([] { Dc::set_string_while_loading(1, literal("x")); }),
            "Failure(\"cannot set strings at this point: no game loaded\")");
  Dc::game_while_loading = &g;
  // The loading form copies the entry that an index names, as copy_entry does, so #5 is not
  // refused.
  Dc::set_string_while_loading(7, TlkIndex{5});
  EXPECT_EQ(g.dialog[7].text, "text 5");
  Dc::set_string_while_loading(6, literal("forced"));
  EXPECT_EQ(g.dialog[6].text, "forced");
  EXPECT_EQ(g.str_sets.size(), 2u);
}

TEST(DlgStrings, TlkIfyAndCollection) {
  EXPECT_EQ(Dlg::tlk_ify(TlkIndex{3}), 3);
  EXPECT_EQ(::Test::error_of([] { Dlg::tlk_ify(literal("x")); }), "Failure(\"tlk_ify: ls\")");
  EXPECT_EQ(::Test::error_of([] { Dlg::tlk_ify(TransRef{1}); }), "Failure(\"tlk_ify: ts\")");

  Dlg::collect_string(literal("ignored while off"));
  Dlg::start_collecting();
  Dlg::collect_string(literal("a"));
  Dlg::collect_string(TlkIndex{3});
  Dlg::collect_string(literal("b"));
  Dlg::collect_string(literal("a"));
  Dlg::collect_string(literal("a", "SND"));
  // The list is newest first. "b" goes before "a", the second "a" is dropped and the first keeps
  // its place, and "a" with a sound counts as another string. The index 3 and the text given
  // before start_collecting are absent.
  EXPECT_EQ(Dlg::stop_collecting(), (std::vector<Dlg::tlk_string>{literal("a", "SND"), literal("b"), literal("a")}));
  EXPECT_FALSE(Dlg::collecting());
}

TEST(DcResolve, ForgettingTheStringsQueuedSinceAMark) {
  Tlk::tlk t = numbered(10);
  Load::game g = ::Test::string_game(t);
  ::Test::Dc_state st(10);
  EXPECT_EQ(strref(g, literal("kept")), 10);
  // The mark is taken after "kept" was queued, so the rollback must stop there and leave index 10
  // alone.
  const Dc::new_strings_mark m = Dc::mark_new_strings();
  EXPECT_EQ(strref(g, literal("dropped 1")), 11);
  EXPECT_EQ(strref(g, literal("dropped 2")), 12);
  Dc::forget_new_strings_since(m);
  ASSERT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_EQ(Dc::strings_to_add[0], ::Test::lse("kept"));
  // The counter goes back from 13 to 11 together with the queue. If it stayed ahead, later indices
  // would no longer match the positions of the strings in the queue.
  EXPECT_EQ(Dc::next_strref, 11);
  // Both lookups must forget the dropped strings. A stale entry by text would hand out an index
  // that another string may take next.
  EXPECT_EQ(Dc::index_of_new_string(::Test::lse("dropped 1")), -1);
  EXPECT_EQ(Dc::new_string_by_index(12), nullptr);
  EXPECT_EQ(Dc::index_of_new_string(::Test::lse("kept")), 10);
  // The indices are given out again, and a forgotten text is new again.
  EXPECT_EQ(strref(g, literal("dropped 2")), 11);
  EXPECT_EQ(strref(g, literal("kept")), 10);
  // Forgetting nothing changes nothing.
  Dc::forget_new_strings_since(Dc::mark_new_strings());
  // The queue holds "kept" at 10 and the requeued "dropped 2" at 11, so the next free index is 12.
  EXPECT_EQ(Dc::strings_to_add.size(), 2u);
  EXPECT_EQ(Dc::next_strref, 12);
}
