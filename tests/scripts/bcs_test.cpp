// BCS text: the reader and the writer in each script style, the cases the
// writer normalises, and the reader's errors.
#include <gtest/gtest.h>

#include "core/modder.h"
#include "script_fixture.h"

namespace {

using Load::script_style;
using Test::Script_game;

std::string quiet_error(const std::function<void()>& f) {
  Log_capture log;
  return ::Test::error_of(f);
}

// Objects in the writer's layout of each style.
std::string ob_bg(const std::string& numbers, const std::string& name = "") {
  return "OB\n" + numbers + " \"" + name + "\"OB\n";
}
std::string ob_iwd2(const std::string& numbers, const std::string& region, const std::string& name,
                    const std::string& after) {
  return "OB\n" + numbers + " " + region + " \"" + name + "\" " + after + " OB\n";
}
std::string ob_pst(const std::string& numbers, const std::string& region, const std::string& name = "") {
  return "OB\n" + numbers + " " + region + " \"" + name + "\"OB\n";
}

const std::string bg_zero = ob_bg("0 0 0 0 0 0 0 0 0 0 0 0");
const std::string iwd2_zero = ob_iwd2("0 0 0 0 0 0 0 0 0 0 0 0 0", "[-1.-1.-1.-1]", "", "0 0");
const std::string pst_zero = ob_pst("0 0 0 0 0 0 0 0 0 0 0 0 0 0", "[-1.-1.-1.-1]");

// One script in the writer's own form: a block with two triggers (one
// negated, one with an object) and a response with two actions.
std::string own_form(script_style style) {
  std::string z, obj, point;
  switch (style) {
    case script_style::BG:
    case script_style::IWD1:
      z = bg_zero;
      obj = ob_bg("255 1 2 1 0 1 17 17 0 0 0 0", "Imoen");
      break;
    case script_style::IWD2:
      z = iwd2_zero;
      obj = ob_iwd2("255 1 2 1 0 1 17 1 17 0 0 0 0", "[10.20.30.40]", "Imoen", "3 8");
      break;
    case script_style::PST:
      z = pst_zero;
      obj = ob_pst("255 3 5 1 2 1 0 1 17 17 0 0 0 0", "[1.2.3.4]", "Imoen");
      point = "[7,8] ";
      break;
    case script_style::NoStyle: break;
  }
  return "SC\nCR\nCO\n"
         "TR\n16399 0 0 0 0 " + point + "\"GLOBALfoo\" \"\" " + z + "TR\n"
         "TR\n16412 0 1 0 0 " + point + "\"\" \"\" " + obj + "TR\n"
         "CO\nRS\n"
         "RE\n100"
         "AC\n30" + z + z + z + "1 0 0 0 0\"GLOBALfoo\" \"\" AC\n"
         "AC\n7" + obj + z + z + "0 100 200 -1 0\"OGRE\" \"\" AC\n"
         "RE\n"
         "RS\nCR\n"
         "CR\nCO\nCO\nRS\nRS\nCR\n"
         "SC\n";
}

TEST(Bcs, OwnFormReadsAndWritesBackUnchanged) {
  for (auto style : {script_style::BG, script_style::IWD1, script_style::IWD2, script_style::PST}) {
    Script_game g(style);
    const std::string text = own_form(style);
    Bcs::script s = g.read_bcs(text);
    EXPECT_EQ(g.write_bcs(s), text) << Load::name_of_script_style(style);
  }
}

TEST(Bcs, ReadsTheFieldsOfEachLayout) {
  {
    Script_game g(script_style::BG);
    Bcs::script s = g.read_bcs(own_form(script_style::BG));
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[0].triggers.size(), 2u);
    const Bcs::trigger& t = s[0].triggers[1];
    EXPECT_TRUE(t.negated);
    EXPECT_EQ(t.trigger_id, 16412);
    const Bcs::object_param& o = t.trigger_object;
    EXPECT_EQ(o.ea, 255);
    EXPECT_EQ(o.general, 1);
    EXPECT_EQ(o.race, 2);
    EXPECT_EQ(o.char_class, 1);
    EXPECT_EQ(o.gender, 1);
    EXPECT_EQ(o.alignment, 17);
    EXPECT_EQ(o.id1, 17);
    EXPECT_EQ(o.object_name, "Imoen");
    const Bcs::action& a = s[0].responses[0].actions[1];
    EXPECT_EQ(a.action_id, 7);
    EXPECT_EQ(a.actor.object_name, "Imoen");
    EXPECT_EQ(a.action_point, (Bcs::point{100, 200}));
    EXPECT_EQ(a.action_int2, -1);
    EXPECT_EQ(a.action_string1, "OGRE");
    EXPECT_EQ(s[0].responses[0].weight, 100);
  }
  {
    Script_game g(script_style::IWD2);
    const Bcs::script s = g.read_bcs(own_form(script_style::IWD2));
    const Bcs::object_param& o = s[0].triggers[1].trigger_object;
    EXPECT_EQ(o.subrace, 1);
    EXPECT_EQ(o.char_class, 1);
    EXPECT_EQ(o.alignment, 17);
    EXPECT_EQ(o.id1, 17);
    EXPECT_EQ(o.region, (Bcs::rect{10, 20, 30, 40}));
    EXPECT_EQ(o.avclass, 3);
    EXPECT_EQ(o.classmsk, 8);
  }
  {
    Script_game g(script_style::PST);
    const Bcs::script s = g.read_bcs(own_form(script_style::PST));
    const Bcs::trigger& t = s[0].triggers[1];
    EXPECT_EQ(t.trigger_point, (Bcs::point{7, 8}));
    EXPECT_EQ(t.trigger_object.faction, 3);
    EXPECT_EQ(t.trigger_object.team, 5);
    EXPECT_EQ(t.trigger_object.region, (Bcs::rect{1, 2, 3, 4}));
  }
}

TEST(Bcs, WriterNormalises) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const std::string bg_region = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 [1.2.3.4] \"X\" OB\n";
  const Case cases[] = {
      {"third trigger number 2 reads as not negated",
       "SC\nCR\nCO\nTR\n16419 0 2 0 0 \"\" \"\" " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n",
       "SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n"},
      {"trigger without its tail",
       "SC\nCR\nCO\nTR\n16419 5 " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n",
       "SC\nCR\nCO\nTR\n16419 5 0 0 0 \"\" \"\" " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n"},
      {"region of a BG object dropped",
       "SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" " + bg_region + "TR\nCO\nRS\nRS\nCR\nSC\n",
       "SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" " + ob_bg("0 0 0 0 0 0 0 0 0 0 0 0", "X") +
           "TR\nCO\nRS\nRS\nCR\nSC\n"},
      {"%...% and ~...~ strings in double quotes",
       "SC\nCR\nCO\nTR\n16399 0 0 0 0 %GLOBALfoo% ~a\nb~ " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n",
       "SC\nCR\nCO\nTR\n16399 0 0 0 0 \"GLOBALfoo\" \"a\nb\" " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n"},
      {"omitted last action number written as 0, strings from the objects' names",
       "SC\nCR\nCO\nCO\nRS\nRE\n1AC\n7" + bg_zero + ob_bg("0 0 0 0 0 0 0 0 0 0 0 0", "A") +
           ob_bg("0 0 0 0 0 0 0 0 0 0 0 0", "B") + "0 0 0 0 AC\nRE\nRS\nCR\nSC\n",
       "SC\nCR\nCO\nCO\nRS\nRE\n1AC\n7" + bg_zero + ob_bg("0 0 0 0 0 0 0 0 0 0 0 0", "A") +
           ob_bg("0 0 0 0 0 0 0 0 0 0 0 0", "B") + "0 0 0 0 0\"A\" \"B\" AC\nRE\nRS\nCR\nSC\n"},
      {"one string given", "SC\nCR\nCO\nCO\nRS\nRE\n1AC\n7" + bg_zero + bg_zero + bg_zero +
                               "0 0 0 0 0 \"S\" AC\nRE\nRS\nCR\nSC\n",
       "SC\nCR\nCO\nCO\nRS\nRE\n1AC\n7" + bg_zero + bg_zero + bg_zero + "0 0 0 0 0\"S\" \"\" AC\nRE\nRS\nCR\nSC\n"},
      {"comments and blanks", "/* a /* nested */ comment */ SC // to the end\r\n\tSC\n", "SC\nSC\n"},
      {"empty text", "", "SC\nSC\n"},
      {"only comments", "// nothing\n/* at all */", "SC\nSC\n"},
      {"text after the closing SC is not read", "SC\nSC\nthis is no BCS at all $$$ \"", "SC\nSC\n"},
      {"long string", "SC\nCR\nCO\nTR\n16399 0 0 0 0 ~~~~~a~b~~~~~ \"\" " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n",
       "SC\nCR\nCO\nTR\n16399 0 0 0 0 \"a~b\" \"\" " + bg_zero + "TR\nCO\nRS\nRS\nCR\nSC\n"},
  };
  for (const Case& c : cases) {
    Script_game g(script_style::BG);
    Log_capture log;
    Bcs::script s = g.read_bcs(c.in);
    EXPECT_EQ(g.write_bcs(s), c.out) << c.what;
  }
}

TEST(Bcs, OmittedActionNumberIsReported) {
  Script_game g(script_style::BG);
  Log_capture log;
  g.read_bcs("SC\nCR\nCO\nCO\nRS\nRE\n1AC\n7" + bg_zero + bg_zero + bg_zero + "0 0 0 0 AC\nRE\nRS\nCR\nSC\n");
  EXPECT_NE(log.text().find("non-optional ACTION parameter omitted, defaulting to 0"), std::string::npos)
      << log.text();
}

TEST(Bcs, BgRegionStaysInMemory) {
  Script_game g(script_style::BG);
  Bcs::script s = g.read_bcs("SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 0 0 0 0 0 0 0 0 0 [1.2.3.4] \"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n");
  EXPECT_EQ(s[0].triggers[0].trigger_object.region, (Bcs::rect{1, 2, 3, 4}));
}

TEST(Bcs, ReaderErrors) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n", "OB list has 11 entries"},
      {"SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n",
       "OB list has 15 entries"},
      {"SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 \"\" 1 OB\nTR\nCO\nRS\nRS\nCR\nSC\n",
       "OB list has 1 entries after its name"},
      {"sc\nsc\n", "invalid keyword [sc]"},
      {"SC /* open", "unterminated comment"},
      {"SC CR CO TR 1 0 ~~~~~ open", "unterminated ~~~~~ string"},
      {"SC $", "invalid character [$]"},
      {"SC - 1", "invalid character [-]"},
      {"CR", "syntax error"},
      {"SC\nCR\n", "syntax error"},
  };
  for (const Case& c : cases) {
    Script_game g(script_style::BG);
    Log_capture log;
    EXPECT_EQ(::Test::error_of([&] { g.read_bcs(c.text); }), "Parsing.Parse_error") << c.text;
    EXPECT_NE(log.text().find(c.message), std::string::npos) << c.text << "\n" << log.text();
  }
  Script_game g(script_style::BG);
  EXPECT_EQ(quiet_error([&] { g.read_bcs("SC CR CO TR 99999999999 "); }), "Failure(\"int_of_string\")");
}

TEST(Bcs, WriterFailsWithoutAStyle) {
  Script_game g(script_style::NoStyle);
  Bcs::script s = g.read_bcs(own_form(script_style::BG));
  std::string out;
  EXPECT_EQ(::Test::error_of([&] { Bcs::save_bcs(g.game(), Bcs::output_target::ToBuffer(out), s); }),
            "Failure(\"No scripting style specified.\")");
  // What was written before the failure stays in the buffer.
  EXPECT_EQ(out, "SC\nCR\nCO\n");
  // The empty script has no trigger or object to write.
  EXPECT_EQ(g.write_bcs({}), "SC\nSC\n");
}

TEST(Bcs, StringWithADoubleQuoteIsRefused) {
  Script_game g(script_style::BG);
  Bcs::script s = g.read_bcs("SC\nCR\nCO\nTR\n16399 0 0 0 0 ~GLOBALsay \"hi\"~ \"\" " + bg_zero +
                             "TR\nCO\nRS\nRS\nCR\nSC\n");
  std::string out;
  EXPECT_EQ(::Test::error_of([&] { Bcs::save_bcs(g.game(), Bcs::output_target::ToBuffer(out), s, "foo.bcs"); }),
            "Failure(\"cannot write the string [GLOBALsay \"hi\"] into script [foo.bcs]: it holds a double "
            "quote\")");
  EXPECT_EQ(out, "");
  s[0].triggers[0].trigger_string1 = "GLOBALfoo";
  s[0].triggers[0].trigger_object.object_name = "A\"B";
  EXPECT_NE(::Test::error_of([&] { g.write_bcs(s); }).find("[A\"B]"), std::string::npos);
}

TEST(Bcs, WriterChecksResourceNamesInModderMode) {
  Script_game g(script_style::BG);
  g.write("override/HERE.CRE", "CRE V1.0");
  Bcs::action a;
  a.action_id = 7;  // CreateCreature: its first string names a creature
  a.action_string1 = "MISSING";
  Bcs::script s = {{{}, {{1, {a}}}}};
  Util::modder_mode = true;
  Log_capture log;
  g.write_bcs(s);
  EXPECT_NE(log.text().find("POSSIBLE ERROR: file MISSING.cre is not found in action 7.\n"), std::string::npos)
      << log.text();
  s[0].responses[0].actions[0].action_string1 = "HERE";
  std::size_t findings = log.text().size();
  g.write_bcs(s);
  EXPECT_EQ(log.text().find("POSSIBLE ERROR", findings), std::string::npos);
  // Action 225: an area for the first string, a vvc then a bam for the second.
  s[0].responses[0].actions[0] = {};
  s[0].responses[0].actions[0].action_id = 225;
  s[0].responses[0].actions[0].action_string1 = "AR0001";
  s[0].responses[0].actions[0].action_string2 = "SPARK";
  g.write_bcs(s);
  EXPECT_NE(log.text().find("file AR0001.are is not found in action 225"), std::string::npos);
  EXPECT_NE(log.text().find("file SPARK.vvc/bam is not found in action 225"), std::string::npos);
  // At FAIL the finding stops the write.
  Modder::set_modder({{"MISSING_RESREF", "FAIL"}});
  EXPECT_EQ(::Test::error_of([&] { g.write_bcs(s); }).rfind("Modder.Modder_error", 0), 0u);
  Util::modder_mode = false;
}

}  // namespace
