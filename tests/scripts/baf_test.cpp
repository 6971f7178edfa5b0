// The BAF compiler: the lexer's tokens, the three entry points, arguments
// checked against their prototypes with their reports, object specifiers,
// joined scope strings, and BAF compiled to the writer's BCS bytes.
#include <gtest/gtest.h>

#include "core/modder.h"
#include "dc_fixture.h"
#include "script_fixture.h"

namespace {

using Load::script_style;
using Test::Script_game;

// An object with nothing set, as the writer prints it: twelve zeros and an empty name. It has no
// line feed after the opening OB's numbers, since the layout is compared byte for byte.
const std::string zero_ob = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";

// Error and log are kept apart because a compile may report a problem and still succeed, or fail
// without reporting anything.
struct Outcome {
  std::string error;  // the printed error, "" when the compile succeeded
  std::string log;    // what the compile reported
};

// Runs f and turns whatever it throws into text, so that a test can check the error and the
// reports of one compile together.
template <class F>
Outcome attempt(F&& f) {
  // Has to exist before f runs, or the reports made by f would be missed.
  Log_capture log;
  std::string error = ::Test::error_of(f);
  return {error, log.text()};
}

TEST(Baf, OneBlockCompilesToTheWritersBytes) {
  Script_game g;
  Bcs::script s = g.compile(
      "IF\n"
      "  Global(\"foo\",\"GLOBAL\",1)\n"
      "THEN\n"
      "  RESPONSE #100\n"
      "    SetGlobal(\"foo\",\"GLOBAL\",2)\n"
      "END\n");
  // Global is trigger 0x400F (16399), SetGlobal action 30; both join the
  // scope GLOBAL and the name foo into their first string. The trigger's
  // value is its first integer, the action's its first integer; every other
  // number is 0 and every object empty.
  const std::string want = "SC\nCR\nCO\n"
                           "TR\n16399 1 0 0 0 \"GLOBALfoo\" \"\" " + zero_ob + "TR\n"
                           "CO\nRS\n"
                           "RE\n100"
                           "AC\n30" + zero_ob + zero_ob + zero_ob + "2 0 0 0 0\"GLOBALfoo\" \"\" AC\n"
                           "RE\n"
                           "RS\nCR\n"
                           "SC\n";
  // Compares every byte, so blanks and line feeds count too: none stands between AC's number and
  // its first object, for example.
  EXPECT_EQ(g.write_bcs(s), want);
}

// Text without any token is valid at all three entry points and gives an empty list. Comments
// count as nothing.
TEST(Baf, EmptyTexts) {
  Script_game g;
  EXPECT_TRUE(g.compile("").empty());
  EXPECT_TRUE(g.compile(" // nothing\n/* at all */\n").empty());
  EXPECT_TRUE(g.compile_triggers("").empty());
  EXPECT_TRUE(g.compile_actions("").empty());
}

TEST(Baf, ListsEndAtTheirClosingToken) {
  Script_game g;
  // Whatever follows the token that ends a list is not read.
  EXPECT_EQ(g.compile_triggers("True() See(Myself) THEN $$ not even tokens").size(), 2u);
  // Two actions are read up to END. The $$ after it would be a lexing error if it were ever
  // reached.
  EXPECT_EQ(g.compile_actions("NoAction() DestroySelf() END $$").size(), 2u);
  EXPECT_EQ(g.compile_actions("NoAction() RESPONSE $$").size(), 1u);
  // A whole script must be followed by the end of input.
  Outcome o = attempt([&] { g.compile("IF True() THEN END THEN"); });
  // The second THEN is a good token in a wrong place, so this is a parse error with a report and
  // not a lexing failure.
  EXPECT_EQ(o.error, "Parsing.Parse_error");
  EXPECT_NE(o.log.find("syntax error"), std::string::npos) << o.log;
}

TEST(Baf, KeywordsAndWeights) {
  Script_game g;
  // Keywords may be in any case, and blanks or tabs may stand between # and the weight. A response
  // without actions is accepted too.
  for (const char* text : {"if True() then response #100 NoAction() end", "If True() Then RESPONSE # 100 END",
                           "IF True() THEN RESPONSE #\t100 END"}) {
    Bcs::script s = g.compile(text);
    // ASSERT, since the lines below index into the script and its responses.
    ASSERT_EQ(s.size(), 1u) << text;
    ASSERT_EQ(s[0].responses.size(), 1u) << text;
    EXPECT_EQ(s[0].responses[0].weight, 100) << text;
  }
  // Names keep their case and are looked up exactly, then upper-cased.
  EXPECT_EQ(g.compile_triggers("TRUE() true()").size(), 2u);
}

TEST(Baf, Negation) {
  Script_game g;
  struct Case {
    const char* text;
    std::vector<bool> negated;
  };
  // The "!" is recognised with or without a blank, tab or line feed before it, and even a stray
  // bracket in front of it is accepted. In each case it must negate the trigger after it and leave
  // the one before alone.
  const Case cases[] = {
      {"!True()", {true}},
      {"True()\n!True()", {false, true}},
      {"True() !True()", {false, true}},
      {"True()!True()", {false, true}},
      {"True()[!True()", {false, true}},
      {"See(Myself)\t!See(Myself)", {false, true}},
  };
  for (const Case& c : cases) {
    std::vector<Bcs::trigger> ts = g.compile_triggers(c.text);
    // The flags are collected into one list, so a wrong number of triggers fails the comparison as
    // well.
    std::vector<bool> got;
    for (const auto& t : ts) got.push_back(t.negated);
    EXPECT_EQ(got, c.negated) << c.text;
  }
  // A line feed swallowed into the "!" still starts a new line.
  Outcome o = attempt([&] { g.compile_triggers("True()\n!True()\nNoSuch()"); });
  EXPECT_NE(o.log.find("at line 3"), std::string::npos) << o.log;
}

TEST(Baf, ObjectSpecifiers) {
  Script_game g;
  // Wraps the text as the target of Attack, which ends up in action_object2. The at(0) throws
  // instead of reading past the end when no action came out.
  auto object_of = [&](const std::string& arg) {
    return g.compile_actions("Attack(" + arg + ")").at(0).action_object2;
  };
  // The nesting is stored from the inside out: Player1, 21, goes into id1 and the function around
  // it, LastAttackerOf, 2, into id2.
  Bcs::object_param o = object_of("LastAttackerOf(Player1)");
  EXPECT_EQ(o.id1, 21);
  EXPECT_EQ(o.id2, 2);
  // Empty parentheses stand for Myself, so the function still moves on to id2.
  o = object_of("LastAttackerOf()");
  EXPECT_EQ(o.id1, 1);  // Myself
  EXPECT_EQ(o.id2, 2);
  // Four levels fill id1 to id4, with Player1 first, then NearestEnemyOf, LastAttackerOf and
  // LastSeenBy as the outermost.
  o = object_of("LastSeenBy(LastAttackerOf(NearestEnemyOf(Player1)))");
  EXPECT_EQ((std::vector<int>{o.id1, o.id2, o.id3, o.id4}), (std::vector<int>{21, 17, 2, 26}));
  // The innermost function lands in id1 when its argument is a name or a
  // bracket.
  o = object_of("NearestEnemyOf([PC])");
  // A bracket sets the other fields and takes no id, so the function keeps the first place; PC
  // goes into ea as 2.
  EXPECT_EQ(o.id1, 17);
  EXPECT_EQ(o.ea, 2);
  // The places in a bracket have fixed meanings, looked up one by one: here ENEMY is 255 in ea and
  // ELF 2 in race. The 0 between them keeps general empty while holding its place.
  o = object_of("[ENEMY.0.ELF]");
  EXPECT_EQ((std::vector<int>{o.ea, o.general, o.race}), (std::vector<int>{255, 0, 2}));
  // ANYONE is the same as giving no object at all.
  EXPECT_EQ(object_of("[ANYONE]"), Bcs::empty_object_param());
  // Plain numbers are taken as they are, with no name behind them needed.
  o = object_of("[100.200]");
  EXPECT_EQ(o.ea, 100);
  EXPECT_EQ(o.general, 200);
  // The expected object has nothing but its name set, so comparing whole objects shows that the
  // rectangle did not get in.
  o = object_of("\"Imoen\"[1.2.3.4]");
  Bcs::object_param named;
  named.object_name = "Imoen";
  EXPECT_EQ(o, named);  // a string for an object formal drops its region
  // After a bracket, unlike after a quoted name, the second bracket is kept and becomes the
  // region.
  o = object_of("[PC][1.2.3.4]");
  EXPECT_EQ(o.region, (Bcs::rect{1, 2, 3, 4}));
  // Seventh place in this style is the alignment; six zeros are needed to reach it.
  o = object_of("[0.0.0.0.0.0.LAWFUL_GOOD]");
  EXPECT_EQ(o.alignment, 0x11);
}

// The order of the places in a bracket depends on the script style. The same position can
// therefore land in another field, as the second one does: general in the default style, faction
// in PST.
TEST(Baf, ObjectSpecifiersOfOtherStyles) {
  {
    Script_game g(script_style::PST);
    // PST reads the bracket as ea, faction, team and general, so HUMANOID in fourth place ends up
    // in general.
    Bcs::object_param o = g.compile_actions("Attack([ENEMY.GODSMEN.RED.HUMANOID])").at(0).action_object2;
    EXPECT_EQ((std::vector<int>{o.ea, o.faction, o.team, o.general}), (std::vector<int>{255, 3, 5, 1}));
  }
  {
    // (one game at a time: each is the current game while it lives)
    Script_game g(script_style::IWD2);
    // Ten places are filled here, with subrace after race and three class fields at the end. The
    // zeros in places two, five and six are there to keep the positions.
    Bcs::object_param o =
        g.compile_actions("Attack([ENEMY.0.ELF.DROW.0.0.LAWFUL_GOOD.MAGE.PALADIN.WIZARD])").at(0).action_object2;
    EXPECT_EQ((std::vector<int>{o.ea, o.race, o.subrace, o.alignment, o.char_class, o.avclass, o.classmsk}),
              (std::vector<int>{255, 2, 1, 0x11, 1, 3, 8}));
  }
}

TEST(Baf, PointsAndIntegers) {
  Script_game g;
  // A bracket of two numbers is a point here, because the formal asks for one. For an object
  // formal the same text gives ea and general, as [100.200] did above.
  Bcs::action a = g.compile_actions("MoveToPoint([100.200])").at(0);
  EXPECT_EQ(a.action_point, (Bcs::point{100, 200}));
  // Integers may be hexadecimal, negative or written with a leading #, and each form gives the
  // plain number.
  a = g.compile_actions("SmallWait(0x10)").at(0);
  EXPECT_EQ(a.action_int1, 16);
  a = g.compile_actions("SmallWait(-7)").at(0);
  EXPECT_EQ(a.action_int1, -7);
  a = g.compile_actions("SmallWait(#12)").at(0);
  EXPECT_EQ(a.action_int1, 12);
  // A quoted string for an integer without an IDS file: its number, or 0,
  // silently.
  Outcome o = attempt([&] {
    // The result is taken from the second action: "none" is no number and gives 0, while the 3
    // after it is still read into the next integer.
    a = g.compile_actions("SmallWait(\"0x10\") Wait2(\"none\",3)").at(1);
  });
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.log, "");
  EXPECT_EQ(a.action_int1, 0);
  EXPECT_EQ(a.action_int2, 3);
  // A symbol from the formal's IDS file, or a number written as a symbol.
  a = g.compile_actions("Face(N)").at(0);
  // N is looked up in the formal's IDS file, where it is 8. The bracketed form below gives the
  // same.
  EXPECT_EQ(a.action_int1, 8);
  a = g.compile_actions("Face([N])").at(0);
  EXPECT_EQ(a.action_int1, 8);
  // Where the formal has an IDS file, a quoted number still counts as a number: 0x10 is 16.
  a = g.compile_actions("Face(\"0x10\")").at(0);
  EXPECT_EQ(a.action_int1, 16);
}

// The override sets the actor of the inner action, so the result is one action, not two.
TEST(Baf, ActionOverride) {
  Script_game g;
  // The second text lacks its last parenthesis and must still compile to the same action. The
  // third has the word in small letters and a blank after the comma.
  for (const char* text : {"ActionOverride(Player1,Attack(NearestEnemyOf(Myself)))",
                           "ActionOverride(Player1,Attack(NearestEnemyOf(Myself))",
                           "actionoverride(Player1, Attack(NearestEnemyOf(Myself)))"}) {
    std::vector<Bcs::action> as = g.compile_actions(text);
    ASSERT_EQ(as.size(), 1u) << text;
    // The actor is Player1, 21. The target of the inner Attack, action 3, keeps its own object:
    // Myself, 1, inside NearestEnemyOf, 17.
    EXPECT_EQ(as[0].actor.id1, 21) << text;
    EXPECT_EQ(as[0].action_id, 3) << text;
    EXPECT_EQ(as[0].action_object2.id1, 1) << text;
    EXPECT_EQ(as[0].action_object2.id2, 17) << text;
  }
}

TEST(Baf, JoinedScopesAndAreaVariables) {
  Script_game g;
  // Gives the game an area of this name, which the loop below uses as a scope.
  g.write("override/AR9999.ARE", "AREAV1.0");
  // The scope is put in front of the name, and the second string stays empty because both parts
  // went into the first.
  Bcs::action a = g.compile_actions("SetGlobal(\"Foo\",\"GLOBAL\",1)").at(0);
  EXPECT_EQ(a.action_string1, "GLOBALFoo");
  EXPECT_EQ(a.action_string2, "");
  // None of these scopes may be reported. They include an area name, a scope in small letters and
  // an empty one.
  for (const char* scope : {"LOCALS", "MYAREA", "KAPUTZ", "global", "AR1000", "AR9999", ""})
    EXPECT_EQ(attempt([&] { g.compile_actions(std::string("SetGlobal(\"x\",\"") + scope + "\",1)"); }).log, "")
        << scope;
  // A global switch, which is why it is turned off again right after the compile and before the
  // checks.
  Util::modder_mode = true;
  Outcome o = attempt([&] { a = g.compile_actions("SetGlobal(\"Foo\",\"XYZ\",1)").at(0); });
  Util::modder_mode = false;
  // The report does not change the result: the unknown scope is joined to the name like any other.
  EXPECT_EQ(a.action_string1, "XYZFoo");
  EXPECT_NE(o.log.find("This expression has a typo in the second part: Global(\"Foo\",\"XYZ\")\n"),
            std::string::npos)
      << o.log;
}

// CopyGlobal has two pairs of name and scope. Each pair is joined into a string of its own, scope
// first, so A goes into the first string and B into the second.
TEST(Baf, BothStringsJoined) {
  Script_game g(script_style::IWD1);
  Bcs::action a = g.compile_actions("CopyGlobal(\"A\",\"GLOBAL\",\"B\",\"LOCALS\")").at(0);
  EXPECT_EQ(a.action_string1, "GLOBALA");
  EXPECT_EQ(a.action_string2, "LOCALSB");
}

// These cases end the compile. Reports with a Parse_error name the argument and the type wanted;
// the Failure and Not_found cases come without a report.
TEST(Baf, ArgumentChecks) {
  Script_game g;
  struct Case {
    const char* text;
    std::string error;   // the compile's error
    std::string report;  // a line of its report
  };
  // A leading "THEN " is a mark for the loop below and is not compiled; it sends the rest to the
  // action parser. Places in a bracket count from 0, so the eighth value is position 7 and has no
  // field. The too large number in SmallWait fails while it is read, before the name is looked up,
  // so it does not matter that SmallWait is no trigger.
  const Case cases[] = {
      {"NoSuch()", "Parsing.Parse_error", "[NoSuch] not found in TRIGGER.IDS"},
      {"THEN NoSuch()", "Parsing.Parse_error", "[NoSuch] not found in ACTION.IDS"},
      {"THEN SmallWait(Myself)", "Parsing.Parse_error",
       "Type mismatch in \"Time\" argument of [SmallWait].\n\tExpecting type \"integer\".\n"},
      {"THEN Attack(5)", "Parsing.Parse_error",
       "Type mismatch in \"Target\" argument of [Attack].\n\tExpecting type \"object\".\n"},
      {"THEN MoveToPoint(Myself)", "Parsing.Parse_error",
       "Type mismatch in \"Point\" argument of [MoveToPoint].\n\tExpecting type \"point\".\n"},
      {"THEN MoveToPoint([1.2.3])", "Parsing.Parse_error", "Expecting type \"point\"."},
      {"THEN SmallWait([1.2])", "Parsing.Parse_error", "Expecting type \"integer\"."},
      {"THEN Attack(LastAttackerOf(5))", "Parsing.Parse_error",
       "expecting compound object specifier or [bracket.object.specifier], got integer 5"},
      {"THEN Attack([FOO])", "Parsing.Parse_error", "unknown object EA specifier [FOO]"},
      {"THEN Attack(Nobody)", "Not_found", ""},
      {"THEN Attack(Nobody(Myself))", "Not_found", ""},
      {"THEN Attack([1.2.3.4.5.6.7.8])", "Failure(\"assign 8 to unknown bracket position 7\")", ""},
      {"THEN Attack([1.2.3.4.5.6.7.X])", "Failure(\"Don't know what to do with the 7th specifier\")", ""},
      {"THEN Attack(Myself(Myself(Myself(Myself(Myself(Myself))))))",
       "Failure(\"assign to unknown compound position\")", ""},
      {"True() $", "Failure(\"lexing: empty token\")", ""},
      {"True() - 1", "Failure(\"lexing: empty token\")", ""},
      {"True() /* open", "Parsing.Parse_error", "unterminated comment"},
      {"Acquired(~~~~~ open", "Parsing.Parse_error", "unterminated ~~~~~ string"},
      {"SmallWait(99999999999)", "Failure(\"int_of_string\")", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // True when the text begins with the mark; looking from position 0 alone keeps a later THEN
    // from counting.
    bool actions = text.rfind("THEN ", 0) == 0;
    Outcome o = attempt([&] {
      if (actions)
        g.compile_actions(text.substr(5));
      else
        g.compile_triggers(text);
    });
    EXPECT_EQ(o.error, c.error) << c.text << "\n" << o.log;
    // A case with an empty report passes here in any event, as an empty text is found in every
    // log. Such cases are judged by their error.
    EXPECT_NE(o.log.find(c.report), std::string::npos) << c.text << "\n" << o.log;
  }
}

// Mistakes the compiler gets past: each is reported as a parse error with its line, yet the
// compile succeeds and still yields the action.
TEST(Baf, RecoveringReports) {
  Script_game g;
  struct Case {
    const char* text;
    std::string report;
  };
  const Case cases[] = {
      {"SetGlobal(foo,\"GLOBAL\",1)",
       "Type mismatch in \"Name\" argument of [SetGlobal].\n\tExpecting type \"string\". Recovering.\n"},
      {"SmallWait(1,2,3)", "Too many arguments to [SmallWait]. Recovering.\n"},
      {"Wait2(1)", "Not enough arguments to [Wait2]. Recovering.\n"},
      {"Face(X)", "[Face] argument [X] not found in [Dir.IDS]\n"},
  };
  for (const Case& c : cases) {
    std::vector<Bcs::action> as;
    Outcome o = attempt([&] { as = g.compile_actions(c.text); });
    EXPECT_EQ(o.error, "") << c.text;
    EXPECT_EQ(as.size(), 1u) << c.text;
    EXPECT_NE(o.log.find(c.report), std::string::npos) << c.text << "\n" << o.log;
    EXPECT_NE(o.log.find("[test.baf] PARSE ERROR at line 1"), std::string::npos) << o.log;
  }
  std::vector<Bcs::action> as;
  // The four mistakes once more in one text, to see the values used instead. Going through attempt
  // keeps their reports out of the test's output.
  attempt([&] { as = g.compile_actions("SetGlobal(foo,\"GLOBAL\",1) SmallWait(1,2,3) Wait2(7) Face(X)"); });
  ASSERT_EQ(as.size(), 4u);
  // The bare name foo serves as if it had been quoted, and is joined to its scope as usual.
  EXPECT_EQ(as[0].action_string1, "GLOBALfoo");
  EXPECT_EQ(as[1].action_int1, 1);
  EXPECT_EQ(as[2].action_int1, 7);
  // The missing second argument of Wait2 becomes 0, and so does the unknown symbol in Face below.
  // The surplus arguments of SmallWait are dropped.
  EXPECT_EQ(as[2].action_int2, 0);
  EXPECT_EQ(as[3].action_int1, 0);
}

TEST(Baf, StringsResolvedAgainstTheGame) {
  Script_game g;
  ::Test::Dc_state dc(5);
  // Texts can be turned into indices just while a game is set here. The tests further down show
  // what happens without it.
  Dc::game_while_loading = &g.game();
  ::Test::add_tra({{12, ::Test::literal("string 2")}, {13, ::Test::literal("Goodbye")}});
  // The delimiters make no difference, so %Hello% and ~Hello~ are one string. The pair carries a
  // second text and two sounds and is one entry of its own. A number after # is used as an index
  // without a lookup.
  std::vector<Bcs::action> as = g.compile_actions(
      "DisplayString(Myself,~string 3~) DisplayString(Myself,%Hello%) DisplayString(Myself,~Hello~)"
      " DisplayString(Myself,~Hi~[HI01]~Salut~[HI02]) DisplayString(Myself,@12) DisplayString(Myself,@13)"
      " DisplayString(Myself,#4)");
  std::vector<int> got;
  for (const auto& a : as) got.push_back(a.action_int1);
  // An existing entry, a new string (once), a new pair, a translation of an
  // existing entry and of a new one, an index.
  EXPECT_EQ(got, (std::vector<int>{3, 5, 5, 6, 2, 7, 4}));
  // New indices begin at 5, the number given to the fixture: Hello is 5, the pair 6 and Goodbye 7.
  // The seven actions therefore add three strings.
  ASSERT_EQ(Dc::strings_to_add.size(), 3u);
  EXPECT_EQ(Dc::strings_to_add[1], (Tlk::lse{"Hi", "HI01", "Salut", "HI02"}));
  Outcome o = attempt([&] { g.compile_actions("DisplayString(Myself,@99)"); });
  // A missing translation ends in Not_found, unlike the parse error given when no game is set for
  // loading.
  EXPECT_EQ(o.error, "Not_found");
  EXPECT_NE(o.log.find("ERROR: No translation provided for @99"), std::string::npos) << o.log;
}

TEST(Baf, LiteralStringsCollectedForTranslation) {
  Script_game g;
  ::Test::Dc_state dc(5);
  // Lets a string without an index compile to 0 instead of failing. It is turned off again near
  // the end to show the difference.
  Dc::allow_unresolved_strings = true;
  // Must come before the compile and be paired with stop_collecting, which returns what was
  // gathered in between.
  Dlg::start_collecting();
  std::vector<Bcs::action> as =
      g.compile_actions("DisplayString(Myself,~a~) DisplayString(Myself,~b~) DisplayString(Myself,%a%)");
  std::vector<Dlg::tlk_string> got = Dlg::stop_collecting();
  // Three literals give two entries, since ~a~ and %a% are the same text. The expected order has b
  // first, which is not the order in which they appear.
  EXPECT_EQ(got, (std::vector<Dlg::tlk_string>{::Test::literal("b"), ::Test::literal("a")}));
  // Without a game for loading they are 0 while converting to translations.
  for (const auto& a : as) EXPECT_EQ(a.action_int1, 0);
  // Translation references too, and they are never collected.
  as = g.compile_actions("DisplayString(Myself,@1)");
  EXPECT_EQ(as[0].action_int1, 0);
  Dc::allow_unresolved_strings = false;
  // The very text that compiled to 0 a moment ago is now refused.
  Outcome o = attempt([&] { g.compile_actions("DisplayString(Myself,@1)"); });
  EXPECT_NE(o.log.find("unable to resolve translation string @1"), std::string::npos) << o.log;
}

// With neither a game for loading nor leave to go unresolved, literal texts and translation
// references both end in a parse error, each with its own report.
TEST(Baf, LiteralStringsWithoutAGameForLoading) {
  Script_game g;
  ::Test::Dc_state dc;
  Outcome o = attempt([&] { g.compile_actions("DisplayString(Myself,~Hello~)"); });
  EXPECT_EQ(o.error, "Parsing.Parse_error");
  EXPECT_NE(o.log.find("unable to resolve TLK string ~Hello~"), std::string::npos) << o.log;
  o = attempt([&] { g.compile_actions("DisplayString(Myself,@12)"); });
  EXPECT_EQ(o.error, "Parsing.Parse_error");
  EXPECT_NE(o.log.find("unable to resolve translation string @12"), std::string::npos) << o.log;
  // Long strings stay literal texts.
  EXPECT_EQ(g.compile_triggers("Acquired(~~~~~a~b\nc~~~~~)").at(0).trigger_string1, "a~b\nc");
}

TEST(Baf, WithoutAGame) {
  // Script_game sets the current game while it lives, so this test must do without one and call
  // the parser directly.
  Load::current_game.reset();
  Outcome o = attempt([&] {
    Util::parse_file(true, Util::String("test.baf", "True()"), "parsing .baf files",
                     [](Lexbuf& lb) { return Bafparser::trigger_list(Baflexer::initial, lb); });
  });
  EXPECT_EQ(o.error, "Parsing.Parse_error");
  EXPECT_NE(o.log.find("no game loaded"), std::string::npos) << o.log;
  // The missing game is the one report: the name was never looked up.
  EXPECT_EQ(o.log.find("not found in"), std::string::npos) << o.log;
  // The action list is tried as well, because triggers and actions are looked up in different IDS
  // files.
  o = attempt([&] {
    Util::parse_file(true, Util::String("test.baf", "NoAction()"), "parsing .baf files",
                     [](Lexbuf& lb) { return Bafparser::action_list(Baflexer::initial, lb); });
  });
  EXPECT_EQ(o.error, "Parsing.Parse_error");
  EXPECT_NE(o.log.find("no game loaded"), std::string::npos) << o.log;
  EXPECT_EQ(o.log.find("not found in"), std::string::npos) << o.log;
}

}  // namespace

namespace {

// The nesting is limited while the text is read, so a very deep one gives an ordinary parse error
// and does not use up the stack.
TEST(BafLimits, DeepNestsAreRefusedWhileRead) {
  ::Test::Script_game g;
  std::string arg;
  // 200000 functions around one Myself, with as many closing parentheses, so the text is well
  // formed and nothing but its depth can be refused.
  for (int i = 0; i < 200000; ++i) arg += "Myself(";
  arg += "Myself" + std::string(200000, ')');
  Outcome o = attempt([&] { g.compile_actions("Attack(" + arg + ")"); });
  EXPECT_EQ(o.error, "Parsing.Parse_error");
  EXPECT_NE(o.log.find("object functions nested too deeply"), std::string::npos);
  // Giving up in the middle must also take back every context entered on the way down, or later
  // reports would carry leftovers.
  EXPECT_EQ(Util::context_depth(), 0u);
}

}  // namespace
