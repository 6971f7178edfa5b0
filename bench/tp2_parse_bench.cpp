// Parses a generated TPA file of 50,000 lines that the LALR grammar reads,
// and one of 50,000 lines that needs the GLR grammar, through the TP2 parse
// driver, beside `wc -l` of the same files in the same run. The peak memory
// of the GLR parse is measured in child processes for 50,000 and 100,000
// lines (each in a fresh process). Prints the figures; not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/util_file.h"
#include "core/util_parse.h"
#include "tp2/toldparser.h"
#include "tp2/tparser.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Blocks of actions in the style of mods, 25 lines each. With `newer`, each
// block also uses what only the GLR grammar reads (no THEN, a bare ELSE
// chain, an apostrophe in a word, ABS) and ambiguous places that resolve by
// themselves (a name list followed by an assignment).
std::string tpa_text(int lines, bool newer) {
  std::string s;
  s.reserve(static_cast<std::size_t>(lines) * 40);
  int n = 0;
  for (int i = 0; n < lines; ++i) {
    const std::string k = std::to_string(i);
    s += "// block " + k + "\n";
    s += "COPY_EXISTING ~sw1h" + k + ".itm~ ~override~\n";
    s += "  READ_LONG 0x64 abil_off\n";
    s += "  READ_SHORT 0x68 abil_count\n";
    s += "  FOR (i = 0; i < abil_count; i += 1) BEGIN\n";
    s += "    READ_SHORT (abil_off + i * 0x38 + 0x16) damage\n";
    s += "    PATCH_IF damage < 8 AND damage > 0 THEN BEGIN\n";
    s += "      WRITE_SHORT (abil_off + i * 0x38 + 0x16) (damage + 1)\n";
    s += "    END\n";
    s += "  END\n";
    s += "  SAY 0x54 ~A finely balanced blade, number " + k + ".~\n";
    if (newer) {
      s += "  PATCH_INCLUDE ~lib/extra.tpp~ x = ABS (damage - 3)\n";
    } else {
      s += "  PATCH_INCLUDE ~lib/extra.tpp~ SET x = damage - 3\n";
    }
    s += "BUT_ONLY_IF_IT_CHANGES\n";
    if (newer) {
      s += "ACTION_IF FILE_EXISTS_IN_GAME ~shld" + k + ".itm~ BEGIN\n";
    } else {
      s += "ACTION_IF FILE_EXISTS_IN_GAME ~shld" + k + ".itm~ THEN BEGIN\n";
    }
    s += "  OUTER_SET shields = shields + 1\n";
    s += "  OUTER_SPRINT name ~shield " + k + "~\n";
    if (newer) {
      s += "END ELSE ACTION_IF GAME_IS ~bg2 tob~ BEGIN\n";
      s += "  PRINT ~This doesn't apply here~\n";
    } else {
      s += "END ELSE BEGIN\n";
      s += "  PRINT ~This does not apply here~\n";
    }
    s += "END\n";
    s += "APPEND ~spell.ids~ ~" + k + " SPWI_BENCH_" + k + "~ UNLESS ~SPWI_BENCH_" + k + "~\n";
    s += "STRING_SET ~" + k + "~ @" + k + "\n";
    s += "OUTER_FOR (j = 0; j < 3; j += 1) BEGIN\n";
    s += "  OUTER_SET total = total + j * 2\n";
    s += "END\n";
    s += "INCLUDE ~lib/a" + k + ".tpa~ ~lib/b.tpa~\n";
    s += "LAUNCH_ACTION_MACRO ~bench_macro~\n";
    n += 25;
  }
  return s;
}

double wc_seconds(const std::string& file) {
  const std::string cmd = "wc -l '" + file + "' > /dev/null";
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "wc failed\n");
  return seconds_since(t0);
}

std::size_t parse_with_driver(const std::string& file) {
  return Tparser::parse_tpa_file(Util::File(file)).size();
}

std::size_t parse_with_lalr(const std::string& file) {
  return Util::parse_file(false, Util::File(file), "Parsing TPA files", Toldparser::tph_file).size();
}

// The peak resident size (VmHWM), in kilobytes, of this process so far.
long own_peak_kb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

// The peak of a fresh process (this program run again) that only parses
// `file` with the driver, as that process reports it.
long peak_kb_of_parse(const std::string& self, const std::string& file) {
  const std::string cmd = "'" + self + "' --parse '" + file + "'";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  long kb = -1;
  if (std::fscanf(p, "%ld", &kb) != 1) kb = -1;
  ::pclose(p);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  Util::silent = true;
  if (argc == 3 && std::string(argv[1]) == "--parse") {
    parse_with_driver(argv[2]);
    std::printf("%ld\n", own_peak_kb());
    return 0;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe");
  const std::string dir = std::filesystem::temp_directory_path() / "varnu_tp2_parse_bench";
  std::filesystem::create_directories(dir);
  const std::string old_file = dir + "/old.tpa";
  const std::string new_file = dir + "/new.tpa";
  const std::string new_big = dir + "/new100k.tpa";
  Util::write_file(old_file, tpa_text(50000, false));
  Util::write_file(new_file, tpa_text(50000, true));
  Util::write_file(new_big, tpa_text(100000, true));

  double wc_old = 1e9, wc_new = 1e9, t_old = 1e9, t_new = 1e9, t_lalr = 1e9;
  std::size_t actions_old = 0, actions_new = 0;
  bool lalr_refuses_new = false;
  try {
    parse_with_lalr(new_file);
  } catch (...) {
    lalr_refuses_new = true;
  }
  for (int round = 0; round < 5; ++round) {
    wc_old = std::min(wc_old, wc_seconds(old_file));
    auto t0 = std::chrono::steady_clock::now();
    actions_old = parse_with_driver(old_file);
    t_old = std::min(t_old, seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    parse_with_lalr(old_file);
    t_lalr = std::min(t_lalr, seconds_since(t0));

    wc_new = std::min(wc_new, wc_seconds(new_file));
    t0 = std::chrono::steady_clock::now();
    actions_new = parse_with_driver(new_file);
    t_new = std::min(t_new, seconds_since(t0));
  }
  const std::string empty = dir + "/empty.tpa";
  Util::write_file(empty, "");
  const long base_kb = peak_kb_of_parse(self, empty);
  const long kb50 = peak_kb_of_parse(self, new_file);
  const long kb100 = peak_kb_of_parse(self, new_big);

  std::printf("LALR-readable TPA: %lld bytes, 50,000 lines, %zu actions\n",
              static_cast<long long>(Util::file_size(old_file)), actions_old);
  std::printf("  wc -l of the file:          %8.3f ms\n", wc_old * 1e3);
  std::printf("  parse (driver, LALR):       %8.3f ms\n", t_old * 1e3);
  std::printf("  ratio parse / wc -l:        %8.2f\n", t_old / wc_old);
  std::printf("GLR-only TPA: %lld bytes, 50,000 lines, %zu actions (LALR %s)\n",
              static_cast<long long>(Util::file_size(new_file)), actions_new,
              lalr_refuses_new ? "refuses it" : "READS IT");
  std::printf("  wc -l of the file:          %8.3f ms\n", wc_new * 1e3);
  std::printf("  parse (driver: LALR fails, then GLR): %8.3f ms\n", t_new * 1e3);
  std::printf("  ratio parse / wc -l:        %8.2f\n", t_new / wc_new);
  std::printf("  ratio GLR file / LALR file: %8.2f\n", t_new / t_lalr);
  std::printf("Peak memory of the GLR parse (a fresh process, less the %ld KB of one parsing an empty file):\n",
              base_kb);
  std::printf("  50,000 lines:               %8ld KB\n", kb50 - base_kb);
  std::printf("  100,000 lines:              %8ld KB\n", kb100 - base_kb);
  std::printf("  ratio 100k / 50k:           %8.2f\n",
              static_cast<double>(kb100 - base_kb) / static_cast<double>(std::max(1L, kb50 - base_kb)));
  std::filesystem::remove_all(dir);
  return 0;
}
