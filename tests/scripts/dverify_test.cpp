// Trigger and action texts of a D file checked by the script compiler while
// the D parse runs: canonical texts, and a bad text reported as a warning
// at its place in the D file, kept as written, with the parse going on.

#include <gtest/gtest.h>

#include "d_describe.h"
#include "dc_fixture.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"
#include "script_fixture.h"

namespace {

std::vector<Dc::d_action> parse_d(const std::string& text) { return ::Test::parse_d(text, "check.d"); }

}  // namespace

// The input has blanks around the arguments and two items on one line; the expected text has
// neither, since each trigger or action ends with its own line feed.
TEST(DVerify, TextsBecomeCanonical) {
  ::Test::Script_game game;
  ::Test::Dc_state st;
  Log_capture log;
  auto got = parse_d(
      "BEGIN x\n"
      "IF ~  Global(\"a\",\"GLOBAL\",  1)   See( Player1 )~ THEN BEGIN s SAY #1\n"
      "  IF ~True()~ THEN DO ~SetGlobal(\"a\",\"GLOBAL\",2)  DestroySelf()~ EXIT\n"
      "END\n");
  EXPECT_EQ(::Test::describe(got),
            "CREATE X flags=0 {s if=~Global(\"a\",\"GLOBAL\",1)\nSee(Player1)\n~ say=#1 "
            "[if=~True()\n~ do=~SetGlobal(\"a\",\"GLOBAL\",2)\nDestroySelf()\n~ EXIT]}");
  EXPECT_EQ(log.text().find("WARNING"), std::string::npos) << log.text();
  // The flag must stay false for good texts; the next test expects the same flag to turn true.
  EXPECT_FALSE(Util::component_warnings);
}

// A rejected text comes back exactly as written, without the line feed that the accepted ~True()~
// gains. ADD_STATE_TRIGGER stands after the bad texts, so its presence in the result shows that
// the parse went on.
TEST(DVerify, BadTextsWarnAndTheFileStillParses) {
  ::Test::Script_game game;
  ::Test::Dc_state st;
  Log_capture log;
  auto got = parse_d(
      "BEGIN x\n"
      "IF ~True()~ THEN BEGIN s SAY #1\n"
      "  IF ~NoSuchTrigger()~ THEN DO ~NoSuchAction(1)~ EXIT\n"
      "END\n"
      "ADD_STATE_TRIGGER x s ~True()~\n");
  EXPECT_EQ(::Test::describe(got),
            "CREATE X flags=0 {s if=~True()\n~ say=#1 [if=~NoSuchTrigger()~ do=~NoSuchAction(1)~ EXIT]}\n"
            "ADD_STATE_TRIGGER X (s) ~True()\n~");
  const std::string text = log.text();
  EXPECT_NE(text.find("[trigger list near line 3, column "), std::string::npos) << text;
  EXPECT_NE(text.find("PARSE WARNING"), std::string::npos) << text;
  EXPECT_NE(text.find("WARNING: cannot verify trigger ~NoSuchTrigger()~: "), std::string::npos) << text;
  EXPECT_NE(text.find("WARNING: cannot verify action ~NoSuchAction(1)~: "), std::string::npos) << text;
  EXPECT_TRUE(Util::component_warnings);
}

TEST(DVerify, WithoutAGameTextsAreKeptAfterAWarning) {
  ::Test::Dc_state st;
  Log_capture log;
  // No Script_game is built here, and a game left over from elsewhere would let the text compile.
  // ~True()~ is valid, so its missing line feed shows that it was not compiled.
  Load::current_game.reset();
  auto got = parse_d("REPLACE_STATE_TRIGGER x 1 ~True()~");
  EXPECT_EQ(::Test::describe(got), "REPLACE_STATE_TRIGGER X (1) ~True()~");
  EXPECT_NE(log.text().find("no game loaded"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("WARNING: cannot verify trigger ~True()~: Parsing.Parse_error\n"), std::string::npos);
}
