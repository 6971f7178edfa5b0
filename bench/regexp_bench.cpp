// Replaces every match of a short pattern in a 10 MB text with the
// regular-expression engine, and the same literal work with a plain
// std::string::find loop, and prints the times (best of five runs).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>

#include "core/regexp.h"
#include "replace_loop.h"

namespace {

double best_of(int runs, const std::function<std::size_t()>& f, std::size_t& result) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    result = f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const std::string text = Bench::script_like_text(10u << 20);
  std::printf("text: %zu bytes\n", text.size());

  std::size_t n_find = 0;
  double t_find = best_of(5, [&] { return Bench::find_replace_all(text, "GOLD", "SILVER").size(); }, n_find);
  std::printf("%-44s %8.1f ms  (result %zu bytes)\n", "std::string::find loop, GOLD -> SILVER", t_find * 1e3,
              n_find);

  struct Case {
    const char* label;
    Regexp::regexp re;
    const char* templ;
  };
  const Case cases[] = {
      {"regexp GOLD -> SILVER", Regexp::compile("GOLD"), "SILVER"},
      {"regexp case-folded gold -> SILVER", Regexp::compile_case_fold("gold"), "SILVER"},
      {"regexp G\\(OL\\)D -> S\\1", Regexp::compile("G\\(OL\\)D"), "S\\1"},
      {"regexp %[^%]+% -> X", Regexp::compile("%[^%]+%"), "X"},
      {"regexp ^END -> FIN (line starts)", Regexp::compile("^END"), "FIN"},
      {"regexp [0-9]+ -> N", Regexp::compile("[0-9]+"), "N"},
  };
  for (const auto& c : cases) {
    std::size_t n = 0;
    double t = best_of(5, [&] { return Regexp::global_replace(c.re, c.templ, text).size(); }, n);
    std::printf("%-44s %8.1f ms  (result %zu bytes)\n", c.label, t * 1e3, n);
  }

  // Patterns that backtrack over every way of cutting the text (quadratic
  // or exponential when each failed state is tried again), each timed as
  // one search beside one std::string::find scan of the same text.
  auto letters = [](std::size_t size, char first) {
    std::string t;
    t.reserve(size + 8);
    for (std::size_t i = 0; i < size; ++i) t += i % 61 == 60 ? '\n' : static_cast<char>(first + i % 23);
    return t;
  };
  struct Worst {
    const char* pattern;
    std::string text;
    const char* label;
  };
  const Worst worst[] = {
      {"\\(.\\|\n\\)*QQQ", letters(1u << 20, 'a'), "\\(.\\|\\n\\)*QQQ, 1 MB, no match"},
      {"\\(A*\\)*B", std::string(10000, 'A'), "\\(A*\\)*B, 10,000 A"},
      {"BEGIN\\(\\(.\\|\n\\)*\\)END", "BEGIN" + letters(10u << 20, 'a') + "END", "BEGIN\\(\\(.\\|\\n\\)*\\)END, 10 MB"},
      {"BEGIN\\(\\(.\\|\n\\)*\\)END", "BEGIN" + letters(10u << 20, 'A') + "ENX", "the same, no END"},
      {"\\([^~]*\\)QQQ", letters(8u << 20, 'a'), "\\([^~]*\\)QQQ, 8 MB, no match"},
      {"BEGIN\\(\\(.\\|\n\\)*\\)END", "BEGIN" + std::string(10u << 20, 'E') + "END", "BEGIN...END over 10 MB of E"},
      {"\\(.\\|\n\\)*", letters(10u << 20, 'a'), "\\(.\\|\\n\\)*, 10 MB, all of it"},
  };
  for (const auto& w : worst) {
    Regexp::regexp re = Regexp::compile(w.pattern);
    std::size_t found = 0, scanned = 0;
    double t = best_of(3, [&] {
      auto m = Regexp::search_forward(re, w.text);
      return m ? m->end() : std::size_t{0};
    }, found);
    double t_scan = best_of(3, [&] { return w.text.find("QQQ"); }, scanned);
    std::printf("%-44s %8.1f ms  (find scan %.2f ms, ratio %.0f; match end %zu)\n", w.label, t * 1e3,
                t_scan * 1e3, t / std::max(t_scan, 1e-9), found);
  }
  return 0;
}
