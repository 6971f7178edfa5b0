// The parse-time effects of TP2 string-table strings on a game: @N
// resolved at once, !N setting an entry, literal strings collected.

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "../scripts/dc_fixture.h"
#include "test_support.h"
#include "tp2/tp_build.h"

namespace {

using namespace Tp::build;
using Dlg::TlkIndex;
using Dlg::TransRef;
using ::Test::tlk_entry;

Tlk::tlk numbered(int n) {
  Tlk::tlk t;
  for (int i = 0; i < n; ++i)
    t.push_back(tlk_entry("text " + std::to_string(i), "S" + std::to_string(i)));
  return t;
}

// A game of 10 entries whose translations are @1 = "text 3" (an entry of
// dialog.tlk) and @2 = "Brand new" [NEWSND] (not in it).
struct Fixture {
  Load::game g = ::Test::string_game(numbered(10));
  ::Test::Dc_state st{10};
  Fixture() {
    Dc::game_while_loading = &g;
    ::Test::add_tra(
        {{1, ::Test::literal("text 3", "S3")}, {2, ::Test::literal("Brand new", "NEWSND")}});
  }
};

TEST(LseEffects, TranslationsResolveAtOnce) {
  Fixture f;
  EXPECT_EQ(lse_trans_ref(1), Dlg::tlk_string(TlkIndex{3}));
  EXPECT_EQ(lse_trans_ref(2), Dlg::tlk_string(TlkIndex{10}));
  EXPECT_EQ(lse_trans_ref(2), Dlg::tlk_string(TlkIndex{10}));  // queued once
  ASSERT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_EQ(Dc::strings_to_add[0].lse_male, "Brand new");
  // Without a game the reference stays as written.
  Dc::game_while_loading = nullptr;
  EXPECT_EQ(lse_trans_ref(2), Dlg::tlk_string(TransRef{2}));
  // A missing translation fails as the resolution says.
  Dc::game_while_loading = &f.g;
  Log_capture log;
  EXPECT_THROW(lse_trans_ref(99), Not_found);
  EXPECT_EQ(log.text(), "ERROR: No translation provided for @99\n");
}

TEST(LseEffects, ForcedStringSetsTheEntry) {
  Fixture f;
  EXPECT_EQ(lse_forced(5, lse("Forced", "FS")), Dlg::tlk_string(TlkIndex{5}));
  const Tlk::tlk_entry& e = f.g.dialog[5];
  EXPECT_EQ(e.text, "Forced");
  EXPECT_EQ(e.sound, "FS");
  EXPECT_EQ(e.flags, 7);
  EXPECT_EQ(e.volume, 0);
  EXPECT_EQ(e.pitch, 0);
  ASSERT_EQ(f.g.str_sets.size(), 1u);
  EXPECT_EQ(f.g.str_sets.front().index, 5);
  EXPECT_EQ(f.g.str_sets.front().male.text, "text 5");
  EXPECT_TRUE(f.g.dialog_mod);
  // #M copies entry M whole.
  lse_forced(6, lse_string_ref(2));
  EXPECT_EQ(f.g.dialog[6].text, "text 2");
  EXPECT_EQ(f.g.dialog[6].sound, "S2");
  EXPECT_EQ(f.g.dialog[6].volume, 2);
  EXPECT_EQ(f.g.dialog[6].pitch, 3);
}

// !N @M where @M is an entry of dialog.tlk copies that entry.
TEST(LseEffects, ForcedTranslationOfAnExistingEntryCopiesIt) {
  Fixture f;
  lse_forced(7, lse_trans_ref(1));
  EXPECT_EQ(f.g.dialog[7].text, "text 3");
  EXPECT_EQ(f.g.dialog[7].sound, "S3");
  EXPECT_EQ(f.g.dialog[7].volume, 2);
  EXPECT_EQ(f.g.dialog[7].pitch, 3);
  EXPECT_TRUE(Dc::strings_to_add.empty());
}

// !N @M where @M's text is queued as new in this run: entry N takes the
// queued text as a literal (flags 7, volume 0, pitch 0), and the string
// stays queued under its index. Copying the queued index as an entry would
// fail as out of range.
TEST(LseEffects, ForcedTranslationOfAQueuedStringSetsItsText) {
  Fixture f;
  Dlg::tlk_string inner = lse_trans_ref(2);
  ASSERT_EQ(inner, Dlg::tlk_string(TlkIndex{10}));
  EXPECT_EQ(lse_forced(4, inner), Dlg::tlk_string(TlkIndex{4}));
  const Tlk::tlk_entry& e = f.g.dialog[4];
  EXPECT_EQ(e.text, "Brand new");
  EXPECT_EQ(e.sound, "NEWSND");
  EXPECT_EQ(e.flags, 7);
  EXPECT_EQ(e.volume, 0);
  EXPECT_EQ(e.pitch, 0);
  ASSERT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_EQ(Dc::index_of_new_string(::Test::lse("Brand new", "NEWSND")), 10);
  EXPECT_EQ(f.g.dialog.size(), 10u);
  // The same through the plain entry copy fails, which is what the TP2
  // grammars no longer do.
  Log_capture log;
  EXPECT_THROW(Dc::set_string_while_loading(4, TlkIndex{10}), Invalid_argument);
  EXPECT_EQ(log.text(), "SET_STRING 10 out of range 0 -- 10\n");
}

TEST(LseEffects, ForcedStringFailures) {
  Fixture f;
  {
    Log_capture log;
    EXPECT_EQ(::Test::error_of([] { lse_forced(10, lse("x", "")); }),
              "Failure(\"SET_STRING out of range\")");
    EXPECT_EQ(log.text(), "SET_STRING 10 out of range 0 -- 10\n");
  }
  Dc::game_while_loading = nullptr;
  EXPECT_EQ(::Test::error_of([] { lse_forced(1, lse("x", "")); }),
            "Failure(\"cannot set strings at this point: no game loaded\")");
  EXPECT_EQ(f.g.dialog[1].text, "text 1");
}

// While collection is on, each literal is collected once, newest first;
// #N, @N and !N are not collected.
TEST(LseEffects, LiteralsAreCollected) {
  Fixture f;
  lse("before", "");
  Dlg::start_collecting();
  lse("a", "");
  lse_female("b", "", "c", "snd");
  lse("a", "");
  lse_string_ref(3);
  lse_trans_ref(1);
  std::vector<Dlg::tlk_string> got = Dlg::stop_collecting();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], Dlg::tlk_string(Dlg::LocalString{Tlk::lse{"b", "", "c", "snd"}}));
  EXPECT_EQ(got[1], ::Test::literal("a"));
}

}  // namespace
