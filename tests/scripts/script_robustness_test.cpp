// BCS and BAF texts, damaged: truncations, byte damage, and the languages'
// own punctuation and keywords inserted or text removed at random. Every
// damaged text must compile, print and write back, or fail with the
// program's errors, and leave no parse open.
#include <gtest/gtest.h>

#include "robustness.h"
#include "script_fixture.h"

using namespace std::string_literals;

namespace {

// An object with its twelve numbers at zero and an empty name. It ends in a line feed, so it can
// be joined in front of the next tag or number.
const std::string zero_ob = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";

// The numbers match the fixture's tables: 16399 is 0x400F, Global, and 16412 is 0x401C, See. The
// second trigger adds a point, the other two quote characters and an object with more fields.
const std::string sample_bcs =
    "SC\nCR\nCO\n"
    "TR\n16399 1 0 0 0 \"GLOBALfoo\" \"\" " + zero_ob + "TR\n"
    "TR\n16412 0 1 0 0 [1,2] %a% ~b~ OB\n255 0 0 0 0 0 0 17 21 0 0 0 [1.2.3.4] \"Imoen\" 1 2 OB\nTR\n"
    "CO\nRS\nRE\n100AC\n30" + zero_ob + zero_ob + zero_ob + "2 0 0 0 0\"GLOBALfoo\" \"\" AC\n"
    "AC\n7" + zero_ob + zero_ob + zero_ob + "0 1 2 0 AC\nRE\nRS\nCR\nSC\n";

// Every trigger, action, object and symbol used here is in base_ids, so the undamaged text can be
// resolved in full. A name added here needs an entry there.
const std::string sample_baf =
    "IF\n"
    "  Global(\"foo\",\"GLOBAL\",1)\n"
    "  !See([ENEMY.0.ELF])\n"
    "  OR(2) /* both */ Class(Player1,MAGE) HPLT(LastAttackerOf(Player1),10)\n"
    "THEN\n"
    "  RESPONSE #60\n"
    "    ActionOverride(\"Imoen\",Attack(NearestEnemyOf(Myself)))\n"
    "    CreateCreature(\"OGRE\",[10.20],0) // a comment\n"
    "    Face(0x8) SmallWait(#3) Wait2(1,-5) GiveItem(~~~~~a~b~~~~~,Myself)\n"
    "END\n";

// The s suffix keeps the zero byte: without it the literal would end there and give an empty
// piece.
const std::vector<std::string> bcs_pieces = {"SC", "CR", "CO", "TR", "RS", "RE", "AC", "OB", "\n", " ", "\"", "%",
                                             "~", "~~~~~", "[", "]", ".", ",", "-", "99999999999", "/*", "*/",
                                             "//", "!", "\0"s, "\xff", "0", "-1"};
const std::vector<std::string> baf_pieces = {"IF", "THEN", "END", "RESPONSE", "#", "(", ")", ",", "[", "]", ".",
                                             "!", "~", "%", "\"", "~~~~~", "@1", "ANYONE", "ActionOverride(",
                                             "Myself", "Player1(", "0x", "-", "/*", "*/", "//", "\n", "\0"s,
                                             "\xff", "99999999999", "GLOBAL"};

// Throws a std::logic_error rather than a Varnu_error, so a leftover cannot pass for one of the
// expected input errors.
void check_clean() {
  if (Util::context_depth() != 0 || Parsing::depth() != 0)
    throw std::logic_error(
        Util::sprintf("parse left open: %d contexts, %d parsers", Util::context_depth(), Parsing::depth()));
}

// Reads, writes back and prints; errors are expected, leftovers are not.
void use_bcs(::Test::Script_game& g, const std::string& text) {
  try {
    Bcs::script s = g.read_bcs(text);
    // The written text is dropped; what counts is that any script that parsed can also be written.
    g.write_bcs(s);
    g.print(Bcs::Script{s}, true);
  } catch (const Varnu_error&) {
    // If this throws, its error takes the place of the one being handled. Otherwise the original
    // goes on to the caller.
    check_clean();
    throw;
  }
  check_clean();
}

void use_baf(::Test::Script_game& g, const std::string& text) {
  try {
    Bcs::script s = g.compile(text);
    // Compiled source must also survive the other format: the program's own BCS output has to read
    // back.
    g.read_bcs(g.write_bcs(s));
    g.print(Bcs::Script{s});
  } catch (const Varnu_error&) {
    check_clean();
    throw;
  }
  check_clean();
}

TEST(Robustness, Bcs) {
  Log_capture log;
  ::Test::Script_game g;
  ::Test::Robust::Options o;
  o.random_cases = 1500;
  o.field_step = 5;
  // One game serves all the damaged texts, so the IDS files are written once and not for every
  // case.
  auto reader = [&](const std::string& t) { use_bcs(g, t); };
  ::Test::Robust::expect_robust(sample_bcs, reader, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(sample_bcs, bcs_pieces, 3000), reader, o);
}

TEST(Robustness, Baf) {
  Log_capture log;
  ::Test::Script_game g;
  ::Test::Robust::Options o;
  o.random_cases = 1500;
  o.field_step = 5;
  auto reader = [&](const std::string& t) { use_baf(g, t); };
  ::Test::Robust::expect_robust(sample_baf, reader, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(sample_baf, baf_pieces, 3000), reader, o);
}

}  // namespace
