// Writes the loose files of the example game folder: the string table
// dialog.tlk, an override folder, and the resources that regenerate.sh packs
// into the archive data/example.bif with varnu itself: three items, a 2DA
// table, and the IDS tables that scripts and dialogues compiled for this
// game need (the triggers, actions and object identifiers they use).
//
// usage: make_example GAME_FOLDER

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/tlk.h"
#include "core/util.h"

namespace {

// An effect block of an item: opcode, target, two parameters.
std::string effect(int opcode, int param1, int param2) {
  std::string b;
  Util::add_short(b, opcode);
  Util::add_byte(b, 1);   // target: self
  Util::add_byte(b, 0);   // power
  Util::add_int(b, param1);
  Util::add_int(b, param2);
  Util::add_byte(b, 1);   // timing
  Util::add_byte(b, 0);   // resistance
  Util::add_short(b, 0);
  Util::add_int(b, 0);    // duration
  while (b.size() < 48) Util::add_byte(b, 0);
  return b;
}

// A small ITM V1 item: its name strings and a list of effects.
std::string item(int name, int identified_name, const std::vector<std::string>& effects) {
  std::string b(114, '\0');
  b.replace(0, 8, "ITM V1  ");
  Util::write_int(b, 8, name);
  Util::write_int(b, 12, identified_name);
  Util::write_int(b, 106, 114);  // effects follow the header
  Util::write_short(b, 112, static_cast<int>(effects.size()));
  for (const auto& e : effects) b += e;
  return b;
}

void write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

Tlk::tlk_entry entry(const std::string& text, const std::string& sound = "") {
  Tlk::tlk_entry e;
  e.flags = sound.empty() ? 1 : 3;
  e.sound = sound;
  e.text = text;
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example GAME_FOLDER\n");
    return 2;
  }
  const std::string game = argv[1];
  ::mkdir(game.c_str(), 0777);
  ::mkdir((game + "/override").c_str(), 0777);
  ::mkdir((game + "/example").c_str(), 0777);
  ::mkdir((game + "/data").c_str(), 0777);

  const Tlk::tlk dialog = {
      entry("<NO TEXT>"),
      entry("Long Sword"),
      entry("Varnu's Blade"),
      entry("A plain long sword, sharp enough."),
      entry("Hello, traveller.", "HELLO1"),
      entry("Short Sword"),
      entry("Potion of Healing"),
  };
  write(game + "/dialog.tlk", Tlk::string_of_tlk(dialog));

  // Archived resources: two swords and a potion.
  write(game + "/example/SW1H01.ITM", item(1, 2, {effect(139, 4, 0), effect(101, 0, 25)}));
  write(game + "/example/SW1H02.ITM", item(5, 5, {effect(0, 2, 0)}));
  write(game + "/example/POTN08.ITM", item(6, 6, {effect(17, 10, 0)}));
  write(game + "/example/EXAMPLE.2DA", "2DA V1.0\r\n0\r\n        VALUE\r\nROW1    1\r\nROW2    2\r\n");
  // Enough of the scripting tables for a small script and dialogue.
  write(game + "/example/TRIGGER.IDS",
        "IDS V1.0\r\n0x400F Global(S:Name*,S:Area*,I:Value*)\r\n0x401C See(O:Object*)\r\n"
        "0x4023 True()\r\n0x4076 NumTimesTalkedTo(I:Num*)\r\n0x4089 OR(I:OrCount*)\r\n");
  write(game + "/example/ACTION.IDS",
        "0 NoAction()\r\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\r\n151 DisplayString(O:Object*,I:StrRef*)\r\n"
        "269 DisplayStringHead(O:Object*,I:StrRef*)\r\n");
  write(game + "/example/OBJECT.IDS", "0 NOTHING\r\n1 Myself\r\n17 NearestEnemyOf\r\n21 Player1\r\n26 LastSeenBy\r\n");
  write(game + "/example/EA.IDS", "0 ANYONE\r\n2 PC\r\n128 NEUTRAL\r\n255 ENEMY\r\n");
  write(game + "/example/GENERAL.IDS", "0 ANYONE\r\n1 HUMANOID\r\n4 MONSTER\r\n");
  write(game + "/example/RACE.IDS", "0 ANYONE\r\n1 HUMAN\r\n2 ELF\r\n");
  write(game + "/example/CLASS.IDS", "0 ANYONE\r\n1 MAGE\r\n2 FIGHTER\r\n");
  write(game + "/example/SPECIFIC.IDS", "0 NORMAL\r\n2 MAGIC\r\n");
  write(game + "/example/GENDER.IDS", "0 ANYONE\r\n1 MALE\r\n2 FEMALE\r\n");
  write(game + "/example/ALIGN.IDS", "0 NONE\r\n0x11 LAWFUL_GOOD\r\n0x33 CHAOTIC_EVIL\r\n");
  // The override folder holds a loose copy that takes precedence.
  write(game + "/override/SW1H03.ITM", item(5, 2, {effect(139, 3, 0)}));
  return 0;
}
