// The text and the plain replace loop that the benchmarks of regular
// expressions and of text patches measure themselves against.
#pragma once

#include <cstdint>
#include <string>

namespace Bench {

// A deterministic text of script-like words and lines, with the word GOLD
// here and there and %NAME% references now and then.
inline std::string script_like_text(std::size_t size) {
  static const char* words[] = {"IF",     "THEN",   "RESPONSE", "#100",  "Global(\"x\",\"GLOBAL\",1)",
                                "END",    "ActionOverride", "GOLD", "Player1", "%tutu_var%", "sw1h01",
                                "dialog", "~Hello there~",  "0x4000", "\t"};
  std::string s;
  s.reserve(size + 64);
  std::uint32_t x = 12345;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    unsigned k = (x >> 16) % (sizeof words / sizeof *words);
    // Make GOLD rarer than the other words.
    if (k == 7 && ((x >> 8) & 3) != 0) k = 5;
    s += words[k];
    s += ((x >> 4) & 7) == 0 ? "\r\n" : " ";
  }
  s.resize(size);
  return s;
}

// Every occurrence of `from` replaced by `to`, with std::string::find.
inline std::string find_replace_all(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    std::size_t p = text.find(from, start);
    if (p == std::string::npos) break;
    out.append(text, start, p - start);
    out += to;
    start = p + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

}  // namespace Bench
