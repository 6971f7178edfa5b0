// The BAF printer: layout, arguments and their separators, objects in each
// style, prototypes chosen by strings, comments, and a BAF -> BCS -> BAF
// round trip.
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace {

using Load::script_style;
using Test::Script_game;

// Sets only the number and the first integer; the other fields keep their defaults, so a test
// shows just what it changes.
Bcs::trigger trig(std::int32_t id, std::int32_t int1 = 0) {
  Bcs::trigger t;
  t.trigger_id = id;
  t.trigger_int1 = int1;
  return t;
}

Bcs::action act(std::int32_t id) {
  Bcs::action a;
  a.action_id = id;
  return a;
}

// These numbers must match the entries of the fixture's base IDS tables, because the printer finds
// the names there.
const std::int32_t True = 0x4023, OR = 0x4089, See = 0x401C, NoAction = 0, SmallWait = 83;

TEST(Print, OneBlockLayout) {
  Script_game g;
  // A block is a trigger list followed by a response list, and a response is its weight followed
  // by its actions: 100 becomes RESPONSE #100.
  Bcs::script s = {{{trig(True)}, {{100, {act(NoAction)}}}}};
  EXPECT_EQ(g.print(Bcs::Script{s}), "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n\n");
}

TEST(Print, OrIndentsTheTriggersItJoins) {
  Script_game g;
  Bcs::trigger negated = trig(True);
  negated.negated = true;
  // OR(2) indents the next two triggers, and the negated one counts like any other; the third is
  // back at the outer level. The response of weight 60 has no actions and prints its heading
  // alone.
  Bcs::script s = {{{trig(OR, 2), trig(True), negated, trig(True)}, {{60, {}}, {40, {act(NoAction)}}}}};
  EXPECT_EQ(g.print(Bcs::Script{s}),
            "IF\n  OR(2)\n    True()\n    !True()\n  True()\nTHEN\n  RESPONSE #60\n  RESPONSE #40\n    NoAction()\n"
            "END\n\n");
}

// OR counts come from the script's own bytes: counts at the ends of the
// 32-bit range still indent as the counter says (a script may be damaged).
TEST(Print, OrCountsAtTheEndsOfTheRange) {
  Script_game g;
  // With the largest count the second OR is itself indented, yet the trigger after it goes no
  // deeper: nested ORs do not add levels. A negative count indents nothing. Adding two INT32_MAX
  // counts, or taking one from INT32_MIN, would overflow a signed integer, which is undefined
  // behaviour in C++.
  Bcs::script s = {{{trig(OR, INT32_MAX), trig(OR, INT32_MAX), trig(True)}, {}},
                   {{trig(OR, INT32_MIN), trig(OR, INT32_MIN), trig(True)}, {}}};
  EXPECT_EQ(g.print(Bcs::Script{s}),
            "IF\n  OR(2147483647)\n    OR(2147483647)\n    True()\nTHEN\nEND\n\n"
            "IF\n  OR(-2147483648)\n  OR(-2147483648)\n  True()\nTHEN\nEND\n\n");
}

// Without a block around them the items get no IF or THEN frame and start at the first column.
TEST(Print, ListsAloneHaveNoIndentation) {
  Script_game g;
  std::vector<Bcs::trigger> ts = {trig(True), trig(OR, 1)};
  EXPECT_EQ(g.print(Bcs::Triggers{ts}), "True()\nOR(1)\n");
  std::vector<Bcs::action> as = {act(NoAction), act(111)};
  EXPECT_EQ(g.print(Bcs::Actions{as}), "NoAction()\nDestroySelf()\n");
}

TEST(Print, ArgumentsAreSeparatedByOneCommaEach) {
  Script_game g;
  struct Case {
    std::string source, printed;
  };
  // Each source is compiled first and then printed, so the spaces in the second row are lost in
  // compiling. Face(N) comes back as a symbol because its number has one in DIR.IDS.
  const Case cases[] = {
      {"SetGlobal(\"foo\",\"GLOBAL\",1)", "SetGlobal(\"foo\",\"GLOBAL\",1)\n"},
      {"SetGlobal( \"foo\" , \"GLOBAL\" , 1 )", "SetGlobal(\"foo\",\"GLOBAL\",1)\n"},
      {"Wait2(3,-5)", "Wait2(3,-5)\n"},
      {"CreateCreature(\"OGRE\",[100.200],0)", "CreateCreature(\"OGRE\",[100.200],0)\n"},
      {"Face(N)", "Face(N)\n"},
      {"Face(7)", "Face(7)\n"},  // no symbol in DIR.IDS: the number
      {"ActionOverride(Player1,SmallWait(1))", "ActionOverride(Player1,SmallWait(1))\n"},
      {"ActionOverride(\"Imoen\",Attack(NearestEnemyOf(Myself)))",
       "ActionOverride(\"Imoen\",Attack(NearestEnemyOf(Myself)))\n"},
      {"ApplySpellRES(\"a b ~c\",Myself)", "ApplySpellRES(\"a b ~c\",Myself)\n"},
  };
  for (const Case& c : cases) {
    std::vector<Bcs::action> as = g.compile_actions(c.source);
    EXPECT_EQ(g.print(Bcs::Actions{as}), c.printed) << c.source;
  }
}

TEST(Print, Objects) {
  struct Case {
    script_style style;
    std::function<void(Bcs::object_param&)> set;
    std::string printed;
  };
  // Zero fields before the last set one print as 0 and those after it are left out: ea 255 with
  // race 2 gives [ENEMY.0.ELF], and alignment alone needs six zeros before it. id1 is the
  // innermost name, so id1 = 21 with id2 = 2 prints LastAttackerOf(Player1). When all fields are
  // zero the result is [ANYONE].
  const Case cases[] = {
      {script_style::BG, [](Bcs::object_param&) {}, "See([ANYONE])\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.ea = 255; }, "See([ENEMY])\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.id1 = 21; }, "See(Player1)\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.id1 = 21, o.id2 = 2; }, "See(LastAttackerOf(Player1))\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.id1 = 17, o.ea = 2; }, "See(NearestEnemyOf([PC]))\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.object_name = "Imoen"; }, "See(\"Imoen\")\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.ea = 255, o.race = 2; }, "See([ENEMY.0.ELF])\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.alignment = 0x11; }, "See([0.0.0.0.0.0.LAWFUL_GOOD])\n"},
      {script_style::BG, [](Bcs::object_param& o) { o.ea = 99; }, "See([99])\n"},
      // The BG style prints no region; IWD2 prints it after the specifiers
      // or the name.
      {script_style::BG, [](Bcs::object_param& o) { o.ea = 2, o.region = {1, 2, 3, 4}; }, "See([PC])\n"},
      {script_style::IWD2, [](Bcs::object_param& o) { o.ea = 2, o.region = {1, 2, 3, 4}; },
       "See([PC][1.2.3.4])\n"},
      {script_style::IWD2, [](Bcs::object_param& o) { o.object_name = "X", o.region = {1, 2, 3, 4}; },
       "See(\"X\"[1.2.3.4])\n"},
      {script_style::IWD2, [](Bcs::object_param& o) { o.region = {1, 2, 3, 4}; }, "See([ANYONE][1.2.3.4])\n"},
      {script_style::IWD2, [](Bcs::object_param& o) { o.classmsk = 8; }, "See([0.0.0.0.0.0.0.0.0.WIZARD])\n"},
      {script_style::PST, [](Bcs::object_param& o) { o.faction = 3, o.team = 5; }, "See([0.GODSMEN.RED])\n"},
  };
  for (const Case& c : cases) {
    // The game is rebuilt for each case, since the style decides which fields are printed and in
    // which order: PST puts faction and team right after ea.
    Script_game g(c.style);
    Bcs::trigger t = trig(See);
    c.set(t.trigger_object);
    std::vector<Bcs::trigger> ts = {t};
    EXPECT_EQ(g.print(Bcs::Triggers{ts}), c.printed) << c.printed;
  }
  // The object is a default one, which BG prints as [ANYONE]; without a style even that fails.
  Script_game g(script_style::NoStyle);
  std::vector<Bcs::trigger> ts = {trig(See)};
  EXPECT_EQ(::Test::error_of([&] { g.print(Bcs::Triggers{ts}); }), "Failure(\"No scripting style specified.\")");
}

TEST(Print, PrototypeChosenByTheStrings) {
  auto ids = ::Test::base_ids();
  // Both new prototypes share the number 7, which the base table already gives to CreateCreature.
  // Only the strings of the action decide: with none set Hide() is printed, and once the first is
  // set, Show.
  ids["ACTION"] += "7 Hide()\n7 Show(S:What*)\n";
  Script_game g(script_style::BG, ids);
  Bcs::action a = act(7);
  std::vector<Bcs::action> as = {a};
  EXPECT_EQ(g.print(Bcs::Actions{as}), "Hide()\n");
  as[0].action_string1 = "X";
  EXPECT_EQ(g.print(Bcs::Actions{as}), "Show(\"X\")\n");
}

TEST(Print, JoinedStringsSplit) {
  Script_game g(script_style::IWD2);
  // "Name" stays whole and "AR1000:Token" is cut at the colon. The printed order is name, then
  // scope, so Token comes before AR1000.
  Bcs::action a = act(289);  // the second string is scope ":" name
  a.action_string1 = "Name";
  a.action_string2 = "AR1000:Token";
  // Here each string is cut after six characters: "GLOBALa" gives a and GLOBAL, and "LOCALS:b"
  // loses its colon as well.
  Bcs::action b = act(243);  // both strings scope then name
  b.action_string1 = "GLOBALa";
  b.action_string2 = "LOCALS:b";
  std::vector<Bcs::action> as = {a, b};
  EXPECT_EQ(g.print(Bcs::Actions{as}),
            "SetTokenGlobal(\"Name\",\"Token\",\"AR1000\")\nCopyGlobal(\"a\",\"GLOBAL\",\"b\",\"LOCALS\")\n");
}

TEST(Print, StringReferencePrinter) {
  Script_game g;
  Bcs::action a = act(151);
  a.action_int1 = 3;
  std::vector<Bcs::action> as = {a};
  std::string out;
  // The printer's result replaces the number as it stands, without quotes. It is handed over by
  // pointer, so it has to live until the call returns.
  Bcs::strref_printer p = [](std::int32_t n) { return "#" + std::to_string(n) + " /* text */"; };
  Bcs::print_script_text(g.game(), Bcs::output_target::ToBuffer(out), Bcs::Actions{as}, false, &p);
  EXPECT_EQ(out, "DisplayString([ANYONE],#3 /* text */)\n");
  EXPECT_EQ(g.print(Bcs::Actions{as}), "DisplayString([ANYONE],3)\n");
}

TEST(Print, Comments) {
  Script_game g;
  // The files are just long enough for the integer that is read: at offset 12 of 16 bytes for the
  // creature, at offset 8 of 12 bytes for the spell.
  std::string cre(16, '\0');
  Util::write_int(cre, 12, 3);
  g.write("override/OGRE.CRE", cre);
  std::string spl(12, '\0');
  Util::write_int(spl, 8, 4);
  g.write("override/SPWI101.SPL", spl);
  // The expected comments are built with the dialog's own one-line printer, so the test does not
  // depend on the wording of the texts.
  const std::string s3 = Tlk::one_line_pretty_print(g.game().dialog, 3);
  const std::string s4 = Tlk::one_line_pretty_print(g.game().dialog, 4);
  const std::string s2 = Tlk::one_line_pretty_print(g.game().dialog, 2);
  Bcs::action create = act(7);
  create.action_string1 = "OGRE";
  // No such creature file exists, so the comment falls back to the name itself and printing goes
  // on.
  Bcs::action missing = act(7);
  missing.action_string1 = "NOSUCH";
  Bcs::action spell = act(160);
  spell.action_string1 = "SPWI101";
  Bcs::action text = act(151);
  text.action_int1 = 2;
  std::vector<Bcs::action> as = {create, missing, spell, text};
  EXPECT_EQ(g.print(Bcs::Actions{as}, true),
            "CreateCreature(\"OGRE\",[0.0],0)  // " + s3 + "\n"
            "CreateCreature(\"NOSUCH\",[0.0],0)  // NOSUCH\n"
            "ApplySpellRES(\"SPWI101\",[ANYONE])  // " + s4 + "\n"
            "DisplayString([ANYONE],2)  // " + s2 + "\n");
  // The creature name comes from the trigger's string in Dead and from the object's name in See;
  // both lead to the same comment.
  Bcs::trigger dead = trig(0x4040);
  dead.trigger_string1 = "OGRE";
  Bcs::trigger see = trig(See);
  see.trigger_object.object_name = "OGRE";
  std::vector<Bcs::trigger> ts = {dead, see};
  EXPECT_EQ(g.print(Bcs::Triggers{ts}, true), "Dead(\"OGRE\")  // " + s3 + "\nSee(\"OGRE\")  // " + s3 + "\n");
  // Without comments none of them.
  EXPECT_EQ(g.print(Bcs::Triggers{ts}), "Dead(\"OGRE\")\nSee(\"OGRE\")\n");
}

TEST(Print, MarkSpellAndObjectNamesItsSpells) {
  auto ids = ::Test::base_ids();
  ids["ACTION"] += "227 MarkSpellAndObject(S:Spells*,O:Target*,I:Flags*)\n";
  Script_game g(script_style::BG, ids);
  Bcs::action a = act(227);
  a.action_string1 = "21012102999X12";
  std::vector<Bcs::action> as = {a};
  EXPECT_EQ(g.print(Bcs::Actions{as}, true),
            "MarkSpellAndObject(\"21012102999X12\",[ANYONE],0)\n      // WIZARD_BURNING_HANDS\n"
            "      // WIZARD_CHARM_PERSON\n      // ???\n");
}

TEST(Print, Failures) {
  Script_game g;
  // 12345 is 0x3039, the number in the log line, and has no entry. The first trigger and the
  // indentation of the second are already written when the lookup fails, and they stay in the
  // buffer.
  Bcs::script s = {{{trig(True), trig(12345)}, {}}};
  std::string out;
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] {
              Bcs::print_script_text(g.game(), Bcs::output_target::ToBuffer(out), Bcs::Script{s}, false);
            }),
            "Not_found");
  EXPECT_NE(log.text().find("Cannot resolve trigger 0x3039\n"), std::string::npos) << log.text();
  // What was printed before stays in the buffer.
  EXPECT_EQ(out, "IF\n  True()\n  ");
  // A prototype wanting an action argument cannot be printed.
  std::vector<Bcs::action> as = {act(1)};
  EXPECT_EQ(::Test::error_of([&] { g.print(Bcs::Actions{as}); }),
            "Failure(\"cannot find an argument of the right type\")");
}

TEST(Print, StringWithADoubleQuoteIsRefused) {
  Script_game g;
  Bcs::action a = act(160);
  a.action_string1 = "say \"hi\"";
  // A good action stands before the bad one, and the buffer still ends up empty: the strings are
  // checked before printing begins, unlike an unknown trigger, which fails halfway. The last
  // argument of the call only names the script in the message.
  std::vector<Bcs::action> as = {act(NoAction), a};
  std::string out;
  EXPECT_EQ(::Test::error_of([&] {
              Bcs::print_script_text(g.game(), Bcs::output_target::ToBuffer(out), Bcs::Actions{as}, false, nullptr,
                                     "x.bcs");
            }),
            "Failure(\"cannot write the string [say \"hi\"] into script [x.bcs]: it holds a double quote\")");
  EXPECT_EQ(out, "");
}

// (A trigger's point is kept by the PST layout only, so the BG scripts here
// have none.)
TEST(Print, BafToBcsToBafRoundTrip) {
  // The source is already in the printer's own layout, so the final comparison can be exact, down
  // to the blank line after each END. It covers nested objects, a negative integer, a point, an
  // object with all seven BG specifiers and two weighted responses.
  const std::string source =
      "IF\n"
      "  Global(\"foo\",\"GLOBAL\",1)\n"
      "  !See([ENEMY])\n"
      "  OR(2)\n"
      "    Class(Player1,MAGE)\n"
      "    HPLT(LastAttackerOf(Player1),10)\n"
      "  See(\"Imoen\")\n"
      "  GlobalsEqual(\"a\",\"b\")\n"
      "  NumTimesTalkedTo(0)\n"
      "THEN\n"
      "  RESPONSE #60\n"
      "    SetGlobal(\"foo\",\"GLOBAL\",2)\n"
      "    ActionOverride(\"Imoen\",Attack(NearestEnemyOf(Myself)))\n"
      "    CreateCreature(\"OGRE\",[10.20],0)\n"
      "  RESPONSE #40\n"
      "    DisplayString(Myself,3)\n"
      "    Face(N)\n"
      "    Wait2(1,-5)\n"
      "    Attack([ENEMY.HUMANOID.ELF.MAGE.MAGIC.MALE.CHAOTIC_EVIL])\n"
      "    GiveItem(\"SW1H01\",LastSeenBy(LastAttackerOf(NearestEnemyOf(Player1))))\n"
      "END\n"
      "\n"
      "IF\n"
      "  True()\n"
      "THEN\n"
      "  RESPONSE #100\n"
      "    NoAction()\n"
      "END\n"
      "\n";
  Script_game g;
  Bcs::script compiled = g.compile(source);
  const std::string bcs = g.write_bcs(compiled);
  Bcs::script read = g.read_bcs(bcs);
  // Comparing the scripts first tells a fault in writing or reading the BCS form from one in the
  // printer, which the last check covers.
  EXPECT_EQ(read, compiled);
  EXPECT_EQ(g.print(Bcs::Script{read}), source);
}

}  // namespace
