// Lexes a 10 MB TPA text with both TP2 lexers, beside one pass of wc -l
// over the same file in the same run. Prints the figures; not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/util_file.h"
#include "core/util_parse.h"
#include "tp2/tlexer.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Actions in the style mods write them: comments, copies with patches and
// conditions, loops, macros, messages with translation references,
// variables in percent signs, a long string now and then. Every word is
// known to both lexers, so both read the whole text.
std::string tpa_text(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + 4096);
  for (int i = 0; s.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    s += "/* block " + n + ": items and their descriptions */\n";
    s += "COPY_EXISTING ~sw1h" + n + ".itm~ ~override~\n";
    s += "  READ_LONG 0x64 abil_off\n";
    s += "  READ_SHORT 0x68 abil_num ELSE 0\n";
    s += "  WRITE_SHORT 0x1c (%abil_num% + 1)\n";
    s += "  SAY 0x50 @" + n + "\n";
    s += "  PATCH_IF (abil_num > 0) AND NOT VARIABLE_IS_SET ~skip_" + n + "~ THEN BEGIN\n";
    s += "    FOR (i = 0; i < abil_num; i += 1) BEGIN\n";
    s += "      WRITE_BYTE (abil_off + (i * 0x38) + 0x02) 1 // ranged\n";
    s += "    END\n";
    s += "  END ELSE BEGIN\n";
    s += "    SPRINT name ~%SOURCE_RES%_" + n + "~\n";
    s += "    REPLACE_TEXTUALLY CASE_INSENSITIVE ~old text~ ~new text~\n";
    s += "  END\n";
    s += "  BUT_ONLY_IF_IT_CHANGES\n\n";
    s += "ACTION_IF FILE_EXISTS_IN_GAME ~ar" + n + ".are~ THEN BEGIN\n";
    s += "  OUTER_SET count_" + n + " = count_" + n + " + " + n + "\n";
    s += "  OUTER_SPRINT message \"Installed part " + n + " of the mod\"\n";
    s += "  LAUNCH_ACTION_MACRO mymod_update_" + n + "\n";
    s += "  PRINT @" + std::to_string(i + 1000) + "\n";
    s += "END\n";
    if (i % 20 == 0)
      s += "OUTER_TEXT_SPRINT long_text ~~~~~This text spans\nthree lines and uses ~tildes~\n"
           "inside.~~~~~\n";
    s += "\n";
  }
  return s;
}

double wc_seconds(const std::string& file) {
  const std::string cmd = "wc -l '" + file + "' > /dev/null";
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "wc failed\n");
  return seconds_since(t0);
}

// Lexes the whole text; returns the number of tokens.
template <class Lexer>
std::size_t lex_all(const std::string& file, const std::string& text, Lexer lexer) {
  Util::Context_scope scope(Util::lex_init_from_string(file, text));
  std::size_t n = 0;
  while (lexer(scope.lexbuf()).k != Tlexer::kind::EOF_) n++;
  return n;
}

}  // namespace

int main() {
  Util::silent = true;
  const std::string dir = std::filesystem::temp_directory_path() / "varnu_tp2_lexer_bench";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/bench.tpa";
  Util::write_file(file, tpa_text(10 * 1024 * 1024));

  double wc = 1e9, glr = 1e9, lalr = 1e9, glr_file = 1e9;
  std::size_t tokens = 0, lalr_tokens = 0;
  const std::string text = Util::load_file(file);
  for (int round = 0; round < 15; ++round) {
    wc = std::min(wc, wc_seconds(file));
    auto t0 = std::chrono::steady_clock::now();
    tokens = lex_all(file, text, Tlexer::initial);
    glr = std::min(glr, seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    lalr_tokens = lex_all(file, text, Toldlexer::initial);
    lalr = std::min(lalr, seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    lex_all(file, Util::load_file(file), Tlexer::initial);
    glr_file = std::min(glr_file, seconds_since(t0));
  }
  std::printf("TPA: %lld bytes, %zu tokens (LALR lexer: %zu)\n",
              static_cast<long long>(Util::file_size(file)), tokens, lalr_tokens);
  std::printf("  wc -l of the file:          %8.3f ms\n", wc * 1e3);
  std::printf("  GLR lexer:                  %8.3f ms   ratio %.2f\n", glr * 1e3, glr / wc);
  std::printf("  LALR lexer:                 %8.3f ms   ratio %.2f\n", lalr * 1e3, lalr / wc);
  std::printf("  read the file + GLR lexer:  %8.3f ms   ratio %.2f\n", glr_file * 1e3, glr_file / wc);
  std::filesystem::remove_all(dir);
  return 0;
}
