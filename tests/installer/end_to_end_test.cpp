// A mod's whole life through varnu, in a copy of the example game: installed
// in its second language with typed answers, one component re-installed
// (the later one taken back and put back), both uninstalled, and the game
// folder byte for byte as it was before, with Varnu.log saying what
// happened.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/tlk.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Every file under `root` (its bytes) by its relative name, leaving out
// those under the folders `skip`.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& root, const std::vector<std::string>& skip = {}) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    bool skipped = false;
    for (const std::string& folder : skip) skipped = skipped || rel.rfind(folder + "/", 0) == 0;
    if (!skipped) s[rel] = ::Test::read_file(e.path().string());
  }
  return s;
}

std::vector<std::string> names(const Snapshot& s) {
  std::vector<std::string> r;
  for (const auto& [name, bytes] : s) r.push_back(name);
  return r;
}

// The mod, in the style of a real one: its files in one folder, two
// languages, a component that edits an archived item, compiles a script and
// a dialogue and changes a string, and one that copies a table and a new
// item (and fails on request, after its copies).
const std::string tp2 =
    "BACKUP ~mymod/backup~\n"
    "AUTHOR ~the tests~\n"
    "\n"
    "LANGUAGE ~English~ ~english~ ~mymod/english.tra~\n"
    "LANGUAGE ~Deutsch~ ~deutsch~ ~mymod/deutsch.tra~\n"
    "\n"
    "BEGIN @1\n"
    "COPY_EXISTING ~sw1h01.itm~ ~override~\n"
    "  SAY 0x0c @3\n"
    "  WRITE_LONG 0x34 250\n"
    "COMPILE ~mymod/guard.baf~ ~mymod/guard.d~\n"
    "STRING_SET 3 @4\n"
    "\n"
    "BEGIN @2\n"
    "COPY_EXISTING ~example.2da~ ~override~\n"
    "  REPLACE_TEXTUALLY ~ROW2    2~ ~ROW2    7~\n"
    "COPY ~mymod/mysword.itm~ ~override~\n"
    "ACTION_IF FILE_EXISTS ~mymod/fail~ BEGIN\n"
    "  FAIL @9\n"
    "END\n";

const std::string english =
    "@1 = ~Sharper swords~\n@2 = ~A table and a new sword~\n@3 = ~Blade of the Guard~\n"
    "@4 = ~A long sword, sharper than it looks.~\n@5 = ~Halt! Who goes there?~\n@6 = ~A friend.~\n"
    "@9 = ~asked to fail~\n";
const std::string german =
    "@1 = ~Schaerfere Schwerter~\n@2 = ~Eine Tabelle und ein neues Schwert~\n@3 = ~Klinge der Wache~\n"
    "@4 = ~Ein Langschwert, schaerfer als es aussieht.~\n@5 = ~Halt! Wer da?~\n@6 = ~Ein Freund.~\n"
    "@9 = ~Abbruch erbeten~\n";
// The texts the mod looks up in the string table in German; STRING_SET's
// new text is not one of them.
const std::vector<std::string> resolved = {"Klinge der Wache", "Halt! Wer da?", "Ein Freund."};

const std::string baf =
    "IF\n  See([PC])\n  Global(\"MYMOD_MET\",\"GLOBAL\",0)\nTHEN\n  RESPONSE #100\n"
    "    SetGlobal(\"MYMOD_MET\",\"GLOBAL\",1)\n    DisplayStringHead(Myself,@5)\nEND\n";
const std::string d =
    "BEGIN ~MYGUARD~\nIF ~NumTimesTalkedTo(0)~ THEN BEGIN hello\n  SAY @5\n  IF ~~ THEN REPLY @6 EXIT\nEND\n";

const std::string log_header =
    "// Log of Currently Installed Varnu Mods\n// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n";
const std::string both_installed = log_header +
                                   "~MYMOD/MYMOD.TP2~ #1 #0 // Schaerfere Schwerter\n"
                                   "~MYMOD/MYMOD.TP2~ #1 #1 // Eine Tabelle und ein neues Schwert\n";
const std::string recently = "// Recently Uninstalled: ~MYMOD/MYMOD.TP2~ #1 #0 // Schaerfere Schwerter\n"
                             "// Recently Uninstalled: ~MYMOD/MYMOD.TP2~ #1 #1 // Eine Tabelle und ein neues Schwert\n";

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST(End_to_end, AModInstalledReinstalledAndUninstalledLeavesTheGameAsItWas) {
  ::Test::Temp_dir d_;
  const std::string game = d_ / "game";
  fs::copy(std::string(VARNU_SOURCE_DIR) + "/examples/game", game, fs::copy_options::recursive);
  auto run = [&](const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> words = {"--tlkout", "dialog.tlk"};
    words.insert(words.end(), args.begin(), args.end());
    return ::Test::run_varnu(words, game, input);
  };
  auto log = [&] { return ::Test::read_file(game + "/Varnu.log"); };

  // The string table first holds every text the mod looks up, so that
  // installing appends none (appended strings stay after an uninstall).
  std::vector<std::string> seed;
  for (const std::string& text : resolved) seed.insert(seed.end(), {"--strapp", text});
  ASSERT_EQ(run(seed).code, 0);
  const Snapshot original = snapshot(game);
  const Tlk::tlk seeded = Tlk::tlk_of_string("dialog.tlk", original.at("dialog.tlk"));
  ASSERT_EQ(seeded.size(), 7u + resolved.size());

  ::Test::write_file(game + "/mymod/mymod.tp2", tp2);
  ::Test::write_file(game + "/mymod/english.tra", english);
  ::Test::write_file(game + "/mymod/deutsch.tra", german);
  ::Test::write_file(game + "/mymod/guard.baf", baf);
  ::Test::write_file(game + "/mymod/guard.d", d);
  ::Test::write_file(game + "/mymod/mysword.itm", original.at("override/SW1H03.ITM"));
  const Snapshot mod = snapshot(game + "/mymod");

  // A component failing after its copies leaves the game as it was.
  ::Test::write_file(game + "/mymod/fail", "");
  auto r = run({"mymod/mymod.tp2"}, "1\nn\ni\nn\n");
  EXPECT_TRUE(has(r.out, "\nERROR Installing [Eine Tabelle und ein neues Schwert], rolling back to previous state\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "\nNOT INSTALLED DUE TO ERRORS Eine Tabelle und ein neues Schwert\n")) << r.out;
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(snapshot(game, {"mymod"}), [&] {
    Snapshot s = original;
    s["Varnu.log"] = log_header;
    return s;
  }());
  fs::remove(game + "/mymod/fail");

  // Installed in German, both components.
  r = run({"mymod/mymod.tp2"}, "1\ni\ni\n");
  EXPECT_TRUE(has(r.out, "Using Language [Deutsch]\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY INSTALLED      Schaerfere Schwerter\n"
                         "\nSUCCESSFULLY INSTALLED      Eine Tabelle und ein neues Schwert\n"))
      << r.out;
  EXPECT_FALSE(has(r.out, "entries added to DIALOG.TLK")) << r.out;
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(log(), both_installed);
  const Snapshot installed = snapshot(game, {"mymod"});
  for (const char* f : {"override/sw1h01.itm", "override/example.2da", "override/mysword.itm",
                        "override/guard.bcs", "override/MYGUARD.dlg"})
    EXPECT_EQ(installed.count(f), 1u) << f;
  {
    // The item names the seeded string and has a price; the table's row
    // changed; string 3 has its new text, and nothing was appended.
    const std::string& itm = installed.at("override/sw1h01.itm");
    ASSERT_GE(itm.size(), 0x38u);
    std::size_t name = 0;
    while (name < seeded.size() && seeded[name].text != "Klinge der Wache") ++name;
    ASSERT_LT(name, seeded.size());
    EXPECT_EQ(static_cast<unsigned char>(itm[0x0c]), name);
    EXPECT_EQ(static_cast<unsigned char>(itm[0x34]), 250u);
    EXPECT_TRUE(has(installed.at("override/example.2da"), "ROW2    7")) << installed.at("override/example.2da");
    const Tlk::tlk t = Tlk::tlk_of_string("dialog.tlk", installed.at("dialog.tlk"));
    ASSERT_EQ(t.size(), seeded.size());
    EXPECT_EQ(t[3].text, "Ein Langschwert, schaerfer als es aussieht.");
    EXPECT_EQ(t[4].text, seeded[4].text);
  }

  // Component 0 re-installed: component 1 is taken back first and put back.
  r = run({"mymod/mymod.tp2"}, "1\nr\nn\n");
  EXPECT_TRUE(has(r.out, "\nRemoving old installation of [Schaerfere Schwerter] first ...\n")) << r.out;
  EXPECT_TRUE(has(r.out, "We must temporarily uninstall [MYMOD/MYMOD.TP2] component 1\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY INSTALLED      Eine Tabelle und ein neues Schwert\n")) << r.out;
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(log(), log_header + recently +
                       "~MYMOD/MYMOD.TP2~ #1 #0 // Schaerfere Schwerter\n"
                       "~MYMOD/MYMOD.TP2~ #1 #1 // Eine Tabelle und ein neues Schwert\n");
  EXPECT_EQ(snapshot(game, {"mymod"}), [&] {
    Snapshot s = installed;
    s["Varnu.log"] = log();
    return s;
  }());

  // Both uninstalled.
  r = run({"mymod/mymod.tp2"}, "1\nu\nu\n");
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY REMOVED [Schaerfere Schwerter] (component #0)\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY REMOVED [Eine Tabelle und ein neues Schwert] (component #1)\n")) << r.out;
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(log(), log_header + recently);

  // Every game file as it was; nothing left but the mod's folder (its own
  // files unchanged) and Varnu.log.
  Snapshot after = snapshot(game, {"mymod"});
  EXPECT_EQ(after.erase("Varnu.log"), 1u);
  EXPECT_EQ(names(after), names(original));
  for (const auto& [name, bytes] : original) EXPECT_TRUE(after[name] == bytes) << name << " differs";
  Snapshot mod_after = snapshot(game + "/mymod", {"backup"});
  EXPECT_EQ(mod_after, mod);
}

}  // namespace

namespace {

// The example mod shipped beside the example game, run as the README's
// command runs it.
TEST(Example_mod, InstallsWithTypedAnswersAndUninstalls) {
  ::Test::Temp_dir d_;
  const std::string game = d_ / "game";
  fs::copy(std::string(VARNU_SOURCE_DIR) + "/examples/game", game, fs::copy_options::recursive);
  const Snapshot original = snapshot(game);
  fs::copy(std::string(VARNU_SOURCE_DIR) + "/examples/swordmod", game + "/swordmod", fs::copy_options::recursive);
  const std::string tp2 = "swordmod/swordmod.tp2";
  const std::string logged = "~SWORDMOD/SWORDMOD.TP2~ #0 #0 // A sharper long sword: v1\n"
                             "~SWORDMOD/SWORDMOD.TP2~ #0 #1 // A guard at the gate: v1\n";

  auto r = ::Test::run_varnu({"--tlkout", "dialog.tlk", tp2}, game, "i\ni\n");
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY INSTALLED      A sharper long sword\n"
                         "\nSUCCESSFULLY INSTALLED      A guard at the gate\n"))
      << r.out;
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(::Test::read_file(game + "/Varnu.log"), log_header + logged);
  const Snapshot installed = snapshot(game, {"swordmod"});
  for (const char* f : {"override/sw1h01.itm", "override/guard.bcs", "override/SMGUARD.dlg", "override/guard.2da"})
    EXPECT_EQ(installed.count(f), 1u) << f;

  r = ::Test::run_varnu({"--tlkout", "dialog.tlk", "--uninstall", tp2}, game);
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY REMOVED [A guard at the gate] (component #1)\n")) << r.out;
  EXPECT_EQ(r.code, 0) << r.out;
  std::string recent;
  for (std::size_t at = 0; at < logged.size(); at = logged.find('\n', at) + 1)
    recent += "// Recently Uninstalled: " + logged.substr(at, logged.find('\n', at) + 1 - at);
  EXPECT_EQ(::Test::read_file(game + "/Varnu.log"), log_header + recent);
  // Every game file as it was, but for the new name and the dialogue's
  // strings, which were appended to the string table and stay there.
  Snapshot after = snapshot(game, {"swordmod"});
  EXPECT_EQ(after.erase("Varnu.log"), 1u);
  EXPECT_EQ(names(after), names(original));
  for (const auto& [name, bytes] : original) {
    if (name == "dialog.tlk") continue;
    EXPECT_TRUE(after[name] == bytes) << name << " differs";
  }
  const Tlk::tlk before = Tlk::tlk_of_string("dialog.tlk", original.at("dialog.tlk"));
  const Tlk::tlk now = Tlk::tlk_of_string("dialog.tlk", after.at("dialog.tlk"));
  ASSERT_EQ(now.size(), before.size() + 4);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(now[i].text, before[i].text) << i;
}

}  // namespace
