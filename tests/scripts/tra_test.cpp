// Translation files: every string form, references resolved while the file
// is read, errors; their binary form; and the installed-components log.

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "d_describe.h"
#include "dc_fixture.h"
#include "robustness.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"
#include "scripts/trb.h"
#include "test_support.h"

namespace {

// The name given here is the one that error reports show in brackets, as in "[test.tra] PARSE
// ERROR".
std::vector<Dparser::tra_entry> parse_tra(const std::string& text) {
  return Util::parse_file(true, Util::String("test.tra", text), "parsing .tra files",
                          [](Lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb); });
}

// Gives "number=text" for each entry, in file order with one space between, and an empty string
// for no entries. Repeated numbers stay visible, which a map would hide.
std::string describe(const std::vector<Dparser::tra_entry>& es) {
  std::string s;
  for (const auto& e : es) s += (s.empty() ? "" : " ") + std::to_string(e.number) + "=" + ::Test::describe(e.text);
  return s;
}

std::vector<Dparser::log_record> parse_log(const std::string& text) {
  return Util::parse_file(true, Util::String("Varnu.log", text), "parsing log",
                          [](Lexbuf& lb) { return Dparser::log_file(Dlexer::initial, lb); });
}

}  // namespace

TEST(TraFile, EveryStringForm) {
  ::Test::Dc_state st;
  Log_capture log;
  // Whatever the quoting in the source, a text is described between tildes, so the rows show that
  // bare words and all quote forms give the same kind of entry. Entries with the same number are
  // both kept, in order. Joining makes one text: ~a~ ^ ~b~ ^ c becomes ~abc~. A carriage return
  // inside a text stays.
  struct Row {
    std::string tra, want;
  } rows[] = {
      {"", ""},
      {"// only a comment\n/* and /* nested */ one */", ""},
      {"@1 = hello", "1=~hello~"},
      {"@1 = ~tilde~ @2 = \"quote\" @3 = %percent% @4 = ~~~~~with ~ and \" and %~~~~~",
       "1=~tilde~ 2=~quote~ 3=~percent~ 4=~with ~ and \" and %~"},
      {"@2 = ~male~ [M1] ~female~", "2=~male~[M1]/~female~"},
      {"@2 = ~male~ ~female~ [F1]", "2=~male~/~female~[F1]"},
      {"@2 = ~both~ [S]", "2=~both~[S]"},
      {"@3 = #123", "3=#123"},
      {"@-4 = ~x~", "-4=~x~"},
      {"@5 = ~a~ @5 = ~b~", "5=~a~ 5=~b~"},
      {"@6 = ~a~ ^ ~b~ ^ c", "6=~abc~"},
      {"@7 = @8", "7=@8"},
      {"@8 = ~two\r\nlines~", "8=~two\r\nlines~"},
  };
  for (const auto& r : rows) EXPECT_EQ(describe(parse_tra(r.tra)), r.want) << r.tra;
}

TEST(TraFile, ReferencesResolveWhileReading) {
  // Three strings, numbers 0 to 2, so the first new string gets number 3.
  Load::game g = ::Test::string_game({::Test::tlk_entry("zero"), ::Test::tlk_entry("one"), ::Test::tlk_entry("two")});
  ::Test::Dc_state st(3);
  Log_capture log;
  ::Test::add_tra({{10, ::Test::literal("one")}, {11, ::Test::literal("new text")}});
  // Points at a local object, so it has to be cleared before this test returns.
  Dc::game_while_loading = &g;
  // @10 is "one", already string 1, so it gives #1. @11 is not in the game and gets the next free
  // number, 3. The two forms with ! write to the game and give the number written. A plain literal
  // stays a literal.
  EXPECT_EQ(describe(parse_tra("@1 = @10 @2 = @11 @3 = !2 ~forced~ @4 = !1 #0 @5 = ~lit~")),
            "1=#1 2=#3 3=#2 4=#1 5=~lit~");
  EXPECT_EQ(g.dialog[2].text, "forced");
  // String 1 took the text of string 0. This happened after @1 had resolved to #1, which shows
  // that entries are handled in the order they are read.
  EXPECT_EQ(g.dialog[1].text, "zero");
  // One record for each of the two forced strings.
  EXPECT_EQ(g.str_sets.size(), 2u);
  // Only "new text" has to be added, as "one" was found in the game.
  EXPECT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_EQ(::Test::error_of([] { parse_tra("@1 = @99"); }), "Not_found");
  EXPECT_NE(log.text().find("ERROR: No translation provided for @99\n"), std::string::npos);
  // With no game there is nowhere to write a forced string, so the same form must now fail.
  Dc::game_while_loading = nullptr;
  EXPECT_EQ(::Test::error_of([] { parse_tra("@1 = !2 ~x~"); }),
            "Failure(\"cannot set strings at this point: no game loaded\")");
}

TEST(TraFile, LiteralsAreCollectedOnce) {
  ::Test::Dc_state st;
  Log_capture log;
  Dlg::start_collecting();
  parse_tra("@1 = ~a~ @2 = ~b~ @3 = ~a~ @4 = #3");
  // Two texts from four entries: the second ~a~ is not collected again, and #3 is no literal. The
  // comparison depends on order, and b comes before a.
  EXPECT_EQ(Dlg::stop_collecting(), (std::vector<Dlg::tlk_string>{::Test::literal("b"), ::Test::literal("a")}));
}

TEST(TraFile, ErrorsNameThePosition) {
  ::Test::Dc_state st;
  // The last row never closes its string. The lexer reports that, yet the call ends in the same
  // Parse_error as a grammar error.
  struct Row {
    std::string tra, report;
  } rows[] = {
      {"@1 ~no equals~", "[test.tra] PARSE ERROR at line 1 column 0-13\nNear Text: ~no equals~\n\tsyntax error"},
      {"@1 = BEGIN", "Near Text: BEGIN\n\tsyntax error"},
      {"text @1 = ~x~", "Near Text: text\n\tsyntax error"},
      {"@1 = ~x~\n@2 = ~open", "[test.tra] LEXER ERROR at line 2 column 1-6\nNear Text: ~\n\tinvalid character [~]"},
  };
  for (const auto& r : rows) {
    // A fresh capture for each row, so a report from an earlier row cannot satisfy this one.
    Log_capture log;
    EXPECT_EQ(::Test::error_of([&] { parse_tra(r.tra); }), "Parsing.Parse_error") << r.tra;
    EXPECT_NE(log.text().find(r.report), std::string::npos) << r.tra << "\n" << log.text();
  }
}

// ---------------------------------------------------------------------------

TEST(TrbFile, RoundTrip) {
  // Holds each kind of entry, a negative entry number, a number used twice and an empty text. The
  // explicit length of 15 keeps the zero byte: six letters, the zero and eight more characters.
  std::vector<Dparser::tra_entry> entries = {
      {1, Dlg::TlkIndex{-7}},
      {-2, Dlg::TransRef{3}},
      {3, Dlg::LocalString{::Test::lse("male", "MS", std::string("female\0with nul", 15), "")}},
      {3, ::Test::literal("")},
  };
  const std::string b = Trb::string_of_entries(entries);
  EXPECT_EQ(b.substr(0, 8), "TRB V1.0");
  EXPECT_EQ(Trb::entries_of_string("x.trb", b), entries);
  // A list without entries must also give a valid file, not an empty one.
  EXPECT_EQ(Trb::entries_of_string("x.trb", Trb::string_of_entries({})), std::vector<Dparser::tra_entry>{});

  ::Test::Temp_dir dir;
  Trb::save_trb(dir / "x.trb", entries);
  EXPECT_EQ(Trb::load_trb(dir / "x.trb"), entries);
}

TEST(TrbFile, DamagedFilesAreRefused) {
  const std::string b = Trb::string_of_entries({{1, ::Test::literal("text")}, {2, Dlg::TlkIndex{4}}});
  std::string bad_kind = b;
  // Eight bytes of signature, four of entry count and four of entry number come first, so byte 16
  // holds the kind of the first entry.
  bad_kind[8 + 4 + 4] = 7;
  std::string huge_count = b;
  // The count follows the signature directly. It must be checked against the size of the file
  // before it is used.
  Util::write_int(huge_count, 8, 1 << 30);
  std::string long_text = b;
  // The text length follows the kind byte, at offset 17.
  Util::write_int(long_text, 8 + 4 + 4 + 1, 1 << 30);
  struct Row {
    std::string bytes, error;
  } rows[] = {
      {"", "wrong sig"},
      {"TRA V1.0", "wrong sig"},
      {"TRB V1.0", "cut short"},
      {b.substr(0, b.size() - 1), "cut short"},
      {b + "x", "bytes after the last entry"},
      {bad_kind, "unknown entry kind"},
      {huge_count, "more entries than the file holds"},
      {long_text, "text longer than the file"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(::Test::error_of([&] { Trb::entries_of_string("m.trb", r.bytes); }),
              "Failure(\"m.trb is not a valid TRB file (" + r.error + ")\")");
  ::Test::Robust::expect_robust(b, [](const std::string& bytes) { Trb::entries_of_string("r.trb", bytes); });
}

// ---------------------------------------------------------------------------

TEST(LogFile, Records) {
  Log_capture log;
  using R = Dparser::log_record;
  // The fourth field is optional, so the parser has to tell it from the start of the next record.
  // ~B~ after the numbers is taken as that field, while ~B.TP2~ in the same place opens a new
  // record.
  struct Row {
    std::string text;
    std::vector<R> want;
  } rows[] = {
      {"", {}},
      {"~A/SETUP-A.TP2~ #0 #3 // Component name: 1.0\n", {R{"A/SETUP-A.TP2", 0, 3, std::nullopt}}},
      {"~A.TP2~ #0 #1 ~B~ ~C.TP2~ #0 #2", {R{"A.TP2", 0, 1, "B"}, R{"C.TP2", 0, 2, std::nullopt}}},
      {"~A.TP2~ #0 #1 ~B.TP2~ #0 #2", {R{"A.TP2", 0, 1, std::nullopt}, R{"B.TP2", 0, 2, std::nullopt}}},
      {"setup-mod.tp2 #-1 #12 last", {R{"setup-mod.tp2", -1, 12, "last"}}},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_log(r.text), r.want) << r.text;
  // In turn: a missing number, an unquoted path with a slash, a keyword as the name, a reference
  // as the last field and ! where # belongs.
  for (std::string bad : {"~A.TP2~ #0", "mod/setup-mod.tp2 #0 #1", "BEGIN #0 #1", "~A.TP2~ #0 #1 @2", "~A.TP2~ #0 !1"}) {
    EXPECT_EQ(::Test::error_of([&] { parse_log(bad); }), "Parsing.Parse_error") << bad;
  }
  EXPECT_NE(log.text().find("[Varnu.log] PARSE ERROR"), std::string::npos);
}
