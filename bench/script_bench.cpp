// Compiles a BAF file of 20,000 lines into BCS text and prints the result
// back as BAF, beside `cat` of the same file in the same run. The IDS
// tables are loaded once, by the first compile (timed on its own); the
// figures are the best of several runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/load.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "scripts/bcslexer.h"
#include "scripts/bcsparser.h"

// Checks and times a round trip: generated BAF text is parsed to a script, saved as BCS text in
// memory, parsed again and printed as BAF, which must equal the source byte for byte. The setup in
// main has an order: the small IDS tables and the source go to a temporary directory, the current
// game is pointed there, and only then does the first compile run. Each timed round also runs cat
// on the same file, so the ratios compare work done under the same conditions.
extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// The clock is steady, so a change of the system time can't distort a span. The result is in
// seconds; the reports multiply by 1e3 for milliseconds.
double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

void write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  Util::write_file(path, text);
}

// Pairs of a table name and its text; main writes each one to override/NAME.IDS. The symbols used
// by baf_source come from here: in [ENEMY.HUMANOID.ELF.MAGE] the four names stand in EA, GENERAL,
// RACE and CLASS, and the facings S and N stand in DIR. A new symbol in the generated source needs
// its row here too.
const char* const ids_files[][2] = {
    {"TRIGGER",
     "IDS V1.0\n0x4023 True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4089 OR(I:OrCount*)\n"
     "0x401C See(O:Object*)\n0x4030 HPLT(O:Object*,I:Hit Points*)\n0x4070 Class(O:Object*,I:Class*Class)\n"},
    {"ACTION",
     "0 NoAction()\n3 Attack(O:Target*)\n7 CreateCreature(S:NewObject*,P:Location*,I:Face*Dir)\n"
     "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n83 SmallWait(I:Time*)\n151 DisplayString(O:Object*,I:StrRef*)\n"
     "201 Face(I:Direction*Dir)\n"},
    {"OBJECT", "0 NOTHING\n1 Myself\n2 LastAttackerOf\n17 NearestEnemyOf\n21 Player1\n22 Player2\n"},
    {"EA", "0 ANYONE\n2 PC\n255 ENEMY\n"},
    {"GENERAL", "0 ANYONE\n1 HUMANOID\n"},
    {"RACE", "0 ANYONE\n1 HUMAN\n2 ELF\n"},
    {"CLASS", "0 ANYONE\n1 MAGE\n2 FIGHTER\n"},
    {"SPECIFIC", "0 NORMAL\n"},
    {"GENDER", "0 ANYONE\n1 MALE\n"},
    {"ALIGN", "0 NONE\n0x11 LAWFUL_GOOD\n"},
    {"DIR", "0 S\n8 N\n"},
};

// Blocks of 20 lines in the style of the games' scripts.
std::string baf_source(int lines) {
  // The layout, down to indentation and the blank line after END, has to be what the script
  // printer writes, because main compares the two texts exactly. Block 9, for example, gets
  // Global("Bench9","GLOBAL",2), SetGlobal with 3, position [9.18] and SmallWait(0).
  std::string s;
  int n = 0;
  for (int block = 0; n < lines; ++block) {
    s += Util::sprintf(
        "IF\n"
        "  Global(\"Bench%d\",\"GLOBAL\",%d)\n"
        "  !See([ENEMY])\n"
        "  OR(2)\n"
        "    Class(Player1,MAGE)\n"
        "    HPLT(LastAttackerOf(Player2),%d)\n"
        "THEN\n"
        "  RESPONSE #60\n"
        "    SetGlobal(\"Bench%d\",\"GLOBAL\",%d)\n"
        "    ActionOverride(Player2,Attack(NearestEnemyOf(Myself)))\n"
        "    CreateCreature(\"OGRE%d\",[%d.%d],N)\n"
        "    DisplayString(Myself,%d)\n"
        "  RESPONSE #40\n"
        "    Attack([ENEMY.HUMANOID.ELF.MAGE])\n"
        "    SmallWait(%d)\n"
        "    Face(S)\n"
        "    NoAction()\n"
        "END\n"
        "\n",
        block, block % 7, block % 50, block, block % 7 + 1, block % 100, block, block * 2, block % 1000, block % 9);
    // The format above holds 19 newlines. Whole blocks are added until the count reaches the
    // request, so 20000 gives 1053 blocks and 20007 lines.
    n += 19;
  }
  return s;
}

double cat_seconds(const std::string& file) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptor 1 of the child is opened on /dev/null, so cat reads the file without the cost of a
  // terminal or a pipe.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  char cat[] = "cat";
  std::string f = file;
  char* argv[] = {cat, f.data(), nullptr};
  auto start = clock_type::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cat", &fa, nullptr, argv, environ) != 0) {
    std::perror("cat");
    std::exit(1);
  }
  int status = 0;
  // The clock is read only after the child has ended, so the time covers starting the process as
  // well as reading the file.
  waitpid(pid, &status, 0);
  double t = seconds_since(start);
  posix_spawn_file_actions_destroy(&fa);
  return t;
}

Bcs::script compile(const std::string& file) {
  return Util::parse_file(true, Util::File(file), "parsing .baf files",
                          [](Lexbuf& lb) { return Bafparser::baf_file(Baflexer::initial, lb); });
}

}  // namespace

int main() {
  // The process id in the name keeps runs at the same time out of each other's directory.
  const std::string dir = std::filesystem::temp_directory_path() / ("varnu-script-bench-" + std::to_string(getpid()));
  for (const auto& [name, text] : ids_files) write(dir + "/override/" + name + ".IDS", text);
  const std::string source = baf_source(20000);
  const std::string baf_file = dir + "/bench.baf";
  write(baf_file, source);

  Load::game g;
  g.game_path = dir;
  g.override_paths = {dir + "/override"};
  g.script_style = Load::script_style::BG;
  Load::current_game = std::move(g);
  Load::game& game = *Load::current_game;

  // The first compile loads the IDS tables.
  auto start = clock_type::now();
  Bcs::script first = compile(baf_file);
  const double first_compile = seconds_since(start);

  const int runs = 7;
  // Starting values in seconds, far above a real run, so the first round replaces them.
  double cat_best = 1e9, compile_best = 1e9, decompile_best = 1e9, read_best = 1e9, print_best = 1e9;
  std::size_t bcs_size = 0, printed_size = 0;
  for (int r = 0; r < runs; ++r) {
    cat_best = std::min(cat_best, cat_seconds(baf_file));

    start = clock_type::now();
    Bcs::script s = compile(baf_file);
    std::string bcs;
    Bcs::save_bcs(game, Bcs::output_target::ToBuffer(bcs), s);
    compile_best = std::min(compile_best, seconds_since(start));
    bcs_size = bcs.size();

    start = clock_type::now();
    Bcs::script back = Util::parse_file(true, Util::String("bench.bcs", bcs), "parsing .bcs files",
                                        [](Lexbuf& lb) { return Bcsparser::bcs_file(Bcslexer::initial, lb); });
    read_best = std::min(read_best, seconds_since(start));
    auto print_start = clock_type::now();
    std::string printed;
    Bcs::print_script_text(game, Bcs::output_target::ToBuffer(printed), Bcs::Script{back}, false);
    print_best = std::min(print_best, seconds_since(print_start));
    // Still counts from the start taken before the BCS was read, so it covers reading and
    // printing. Each minimum is taken separately, so the read and print figures may come from
    // different rounds and need not add up to this one.
    decompile_best = std::min(decompile_best, seconds_since(start));
    printed_size = printed.size();
    // Compared after the clocks are read, so the check costs nothing in the figures.
    if (printed != source) {
      std::fprintf(stderr, "script_bench: the printed script differs from its source\n");
      return 1;
    }
  }
  std::filesystem::remove_all(dir);

  // Millions of bytes of BAF, the base for both rates: 0.6 MB in 0.006 s gives 100 MB/s.
  const double mb = static_cast<double>(source.size()) / 1e6;
  std::printf("script_bench: %zu bytes of BAF, %zu blocks, %zu bytes of BCS (best of %d runs)\n", source.size(),
              first.size(), bcs_size, runs);
  std::printf("  cat of the BAF file:     %8.2f ms\n", cat_best * 1e3);
  std::printf("  first compile (+IDS):    %8.2f ms\n", first_compile * 1e3);
  std::printf("  compile BAF -> BCS:      %8.2f ms  %6.1f MB/s  %5.1fx cat\n", compile_best * 1e3, mb / compile_best,
              compile_best / cat_best);
  std::printf("  decompile BCS -> BAF:    %8.2f ms  %6.1f MB/s  %5.1fx cat  (%zu bytes printed)\n",
              decompile_best * 1e3, mb / decompile_best, decompile_best / cat_best, printed_size);
  std::printf("    of which reading BCS:  %8.2f ms, printing BAF: %8.2f ms\n", read_best * 1e3, print_best * 1e3);
  return 0;
}
