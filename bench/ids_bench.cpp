// Parses an IDS text of 10,000 entries (ACTION.IDS-like lines with formal
// arguments, every tenth line a plain symbol) and prints the time per
// parse and the entries per second.

#include <chrono>
#include <cstdio>
#include <string>

#include "core/util_parse.h"
#include "scripts/idslexer.h"
#include "scripts/idsparser.h"

int main() {
  std::string text = "IDS V1.0\r\n";
  for (int i = 0; i < 10000; i++) {
    if (i % 10 == 0)
      text += Util::sprintf("%d PLAIN_SYMBOL_%d\r\n", i, i);
    else
      text += Util::sprintf("%d ActionNumber%d(O:Target*,I:Amount*Stats,S:Area*,P:Where*)\r\n", i, i);
  }
  const int runs = 20;
  std::size_t entries = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < runs; r++) {
    auto v = Util::parse_file(true, Util::String("bench.ids", text), "parsing .ids files",
                              [](Lexbuf& lb) { return Idsparser::ids_file(Idslexer::initial, lb); });
    entries += v.size();
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ids_bench: %zu bytes, 10000 entries: %.2f ms per parse, %.0f entries/s (%zu parsed)\n",
              text.size(), secs / runs * 1000, static_cast<double>(entries) / secs, entries);
  return 0;
}
