// A small game for the script tests: IDS files in an override folder (no
// index needed), the game's script style, a dialog.tlk in memory, and the
// game installed as the current one while the fixture lives.
#pragma once

#include <map>
#include <string>

#include "../core/capture.h"
#include "../core/log_capture.h"
#include "core/case_ins.h"
#include "core/load.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "scripts/bcslexer.h"
#include "scripts/bcsparser.h"
#include "test_support.h"

namespace Test {

// IDS texts in the style of the games' own files.
inline std::map<std::string, std::string> base_ids() {
  // Each key is a file name without its extension; Script_game adds ".IDS" and writes the text to
  // the override folder. Only TRIGGER starts with a header line, so reading the set covers texts
  // with and without one. Tests that pass their own map replace the whole set rather than add to
  // it.
  return {
      {"TRIGGER",
       "IDS V1.0\n"
       "0x0001 Acquired(S:ResRef*)\n"
       "0x4023 True()\n"
       "0x400F Global(S:Name*,S:Area*,I:Value*)\n"
       "0x4089 OR(I:OrCount*)\n"
       "0x401C See(O:Object*)\n"
       "0x4030 HPLT(O:Object*,I:Hit Points*)\n"
       "0x4040 Dead(S:Name*)\n"
       "0x4061 HasItem(S:ResRef*,O:Object*)\n"
       "0x4070 Class(O:Object*,I:Class*Class)\n"
       "0x4074 GlobalsEqual(S:Name1*,S:Name2*)\n"
       "0x4075 InTrap(P:Point*,O:Object*)\n"
       "0x4076 NumTimesTalkedTo(I:Num*)\n"},
      {"ACTION",
       "0 NoAction()\n"
       "1 ActionOverride(O:Actor*,A:Action*)\n"
       "3 Attack(O:Target*)\n"
       "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n"
       "23 MoveToPoint(P:Point*)\n"
       "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
       "83 SmallWait(I:Time*)\n"
       "111 DestroySelf()\n"
       "151 DisplayString(O:Object*,I:StrRef*)\n"
       "160 ApplySpellRES(S:RES*,O:Target*)\n"
       "169 GiveItem(S:Object*,O:Target*)\n"
       "200 Wait2(I:Time*,I:Count*)\n"
       "201 Face(I:Direction*Dir)\n"
       "243 CopyGlobal(S:Source*,S:SourceArea*,S:Dest*,S:DestArea*)\n"
       "289 SetTokenGlobal(S:Name*,S:Area*,S:Token*)\n"},
      {"OBJECT",
       "0 NOTHING\n1 Myself\n2 LastAttackerOf\n17 NearestEnemyOf\n21 Player1\n26 LastSeenBy\n"},
      {"EA", "0 ANYONE\n2 PC\n128 NEUTRAL\n255 ENEMY\n"},
      {"GENERAL", "0 ANYONE\n1 HUMANOID\n4 MONSTER\n"},
      {"RACE", "0 ANYONE\n1 HUMAN\n2 ELF\n"},
      {"CLASS", "0 ANYONE\n1 MAGE\n2 FIGHTER\n"},
      {"SPECIFIC", "0 NORMAL\n2 MAGIC\n"},
      {"GENDER", "0 ANYONE\n1 MALE\n2 FEMALE\n"},
      {"ALIGN", "0 NONE\n0x11 LAWFUL_GOOD\n0x33 CHAOTIC_EVIL\n"},
      {"ALIGNMNT", "0 NONE\n0x11 LAWFUL_GOOD\n"},
      {"SUBRACE", "0 NONE\n1 DROW\n"},
      {"AVCLASS", "0 NONE\n3 PALADIN\n"},
      {"CLASSMSK", "0 NONE\n8 WIZARD\n"},
      {"FACTION", "0 NONE\n3 GODSMEN\n"},
      {"TEAM", "0 NONE\n5 RED\n"},
      {"DIR", "0 S\n8 N\n"},
      {"SPELL", "2101 WIZARD_BURNING_HANDS\n2102 WIZARD_CHARM_PERSON\n"},
  };
}

// One at a time: the game is the current game while the fixture lives.
class Script_game {
 public:
  // Fills in the game, makes it current and then writes the IDS files. A test picks another script
  // style or other tables through the arguments.
  explicit Script_game(Load::script_style style = Load::script_style::BG,
                       const std::map<std::string, std::string>& ids = base_ids()) {
    // Built locally and moved into place further down. After the move this object must not be
    // used; game() gives the live one.
    Load::game g;
    g.game_path = dir_.path();
    // Must agree with the "override/" prefix used for the files below, or the game would look for
    // its tables in another folder.
    g.override_paths = {dir_ / "override"};
    g.script_style = style;
    // String numbers 0 to 4 exist, with the texts "string 0" to "string 4".
    for (int i = 0; i < 5; ++i) g.dialog.push_back({0, "", 0, 0, "string " + std::to_string(i)});
    // Has to follow the loop, as the table is built from the strings present at this moment.
    g.dialog_search = Tlk::search_table(g.dialog);
    Load::current_game = std::move(g);
    for (const auto& [name, text] : ids) write("override/" + name + ".IDS", text);
  }
  // The order matters: game() dereferences the current game, so the IDS map must be cleared before
  // the reset. The folder is a member and is destroyed after this body, so it outlives the game.
  ~Script_game() {
    {
      // Captures the log while the map is cleared; the inner scope ends the capture before the
      // game goes.
      Log_capture quiet;
      Bcs::clear_ids_map(game());
    }
    Load::current_game.reset();
  }
  // A copy would be a second owner of the one current game, and its destructor would reset that
  // game under the first.
  Script_game(const Script_game&) = delete;
  Script_game& operator=(const Script_game&) = delete;

  // Valid only while a game is installed: a test that resets Load::current_game must not call
  // this, or the helpers that use it, afterwards.
  Load::game& game() { return *Load::current_game; }
  std::string path(const std::string& rel) const { return dir_ / rel; }
  void write(const std::string& rel, const std::string& bytes) {
    ::Test::write_file(dir_ / rel, bytes);
    // Comes after the write, so nothing remembered from before the file existed can hide it. This
    // makes it possible to add or replace a file in the middle of a test.
    Case_ins::forget_all();
  }

  // BCS text read and written back in the game's style.
  Bcs::script read_bcs(const std::string& text) {
    // The name only labels the text, which is passed in memory; no such file has to exist. The
    // lambda's result becomes the result of parse_file, and errors pass through to the test.
    return Util::parse_file(true, Util::String("test.bcs", text), "parsing .bcs files",
                            [](Lexbuf& lb) { return Bcsparser::bcs_file(Bcslexer::initial, lb); });
  }
  std::string write_bcs(const Bcs::script& s) {
    // The output target writes into this string, so it has to stay alive until save_bcs returns.
    std::string out;
    Bcs::save_bcs(game(), Bcs::output_target::ToBuffer(out), s);
    return out;
  }
  // BAF source compiled with each entry point.
  Bcs::script compile(const std::string& text) {
    return Util::parse_file(true, Util::String("test.baf", text), "parsing .baf files",
                            [](Lexbuf& lb) { return Bafparser::baf_file(Baflexer::initial, lb); });
  }
  // Takes a bare list of triggers instead of a whole script: the lexer start is the same as in
  // compile, only the grammar's entry point differs.
  std::vector<Bcs::trigger> compile_triggers(const std::string& text) {
    return Util::parse_file(true, Util::String("test.baf", text), "parsing .baf files",
                            [](Lexbuf& lb) { return Bafparser::trigger_list(Baflexer::initial, lb); });
  }
  std::vector<Bcs::action> compile_actions(const std::string& text) {
    return Util::parse_file(true, Util::String("test.baf", text), "parsing .baf files",
                            [](Lexbuf& lb) { return Bafparser::action_list(Baflexer::initial, lb); });
  }
  std::string print(const Bcs::script_text& t, bool comments = false) {
    std::string out;
    Bcs::print_script_text(game(), Bcs::output_target::ToBuffer(out), t, comments);
    return out;
  }

 private:
  ::Test::Temp_dir dir_;
};

}  // namespace Test
