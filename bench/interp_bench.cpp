// The interpreter's two hot paths beside plain C++ doing the same work in
// the same run: EVALUATE_BUFFER of a 10 MB text holding 100,000 variable
// references (against a find-and-lookup loop over a hash map), and an
// OUTER_FOR of 1,000,000 passes (against a loop making the same updates in
// a hash map). Prints the figures; not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/load.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/var.h"
#include "interp/tpwork.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class F>
double best_of(int rounds, F&& f) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

// A text of `bytes` bytes with `refs` references to 1,000 variables spread
// evenly through ordinary prose.
std::string text_with_references(std::size_t bytes, int refs) {
  const std::size_t gap = bytes / static_cast<std::size_t>(refs);
  const std::string prose = "The quick brown fox jumps over the lazy dog; 100% sure. ";
  std::string s;
  s.reserve(bytes + 64);
  for (int r = 0; r < refs; ++r) {
    const std::size_t end = s.size() + gap;
    s += "%var" + std::to_string(r % 1000) + "%";
    while (s.size() < end) s.append(prose, 0, std::min(prose.size(), end - s.size()));
  }
  return s;
}

// The baseline: find each %NAME%, look it up, append its value.
std::string find_and_lookup(const std::string& text, const std::unordered_map<std::string, std::string>& vars) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  std::string key;
  while (true) {
    const std::size_t i = text.find('%', pos);
    if (i == std::string::npos) break;
    const std::size_t j = text.find('%', i + 1);
    if (j == std::string::npos) break;
    if (j == i + 1) {
      out.append(text, pos, j - pos);
      pos = j;
      continue;
    }
    key.assign(text, i, j + 1 - i);
    out.append(text, pos, i - pos);
    auto it = vars.find(key);
    if (it != vars.end())
      out += it->second;
    else
      out += key;
    pos = j + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace

int main() {
  Util::silent = true;
  Load::game g = Load::load_null_game();
  Tpwork::handlers h;
  Tpwork::context c(g, h, Tp::tp_file{});

  // EVALUATE_BUFFER
  const std::string text = text_with_references(10 * 1024 * 1024, 100000);
  std::unordered_map<std::string, std::string> vars;
  for (int i = 0; i < 1000; ++i) {
    const std::string value = "value number " + std::to_string(i);
    Var::set_string("var" + std::to_string(i), value);
    vars["%var" + std::to_string(i) + "%"] = value;
  }
  const Tp::tp_patch evaluate = Tp::patch::EVALUATE_BUFFER{};
  std::string check_a, check_b;
  double interp = 1e9;
  for (int i = 0; i < 5; ++i) {
    std::string buffer = text;  // the copy is not timed: the baseline reads the text in place
    auto t0 = std::chrono::steady_clock::now();
    c.process_patch2("bench", g, buffer, evaluate);
    interp = std::min(interp, seconds_since(t0));
    check_a = std::move(buffer);
  }
  const double base = best_of(5, [&] { check_b = find_and_lookup(text, vars); });
  if (check_a != check_b) std::fprintf(stderr, "EVALUATE_BUFFER and the baseline differ\n");
  std::printf("EVALUATE_BUFFER, 10 MB, 100,000 references: %.1f ms; find-and-lookup loop %.1f ms; ratio %.2f\n",
              interp * 1e3, base * 1e3, interp / base);

  // OUTER_FOR (SET i = 0; i < 1000000; SET i = i + 1) BEGIN OUTER_SET x = x + 1 END
  const int passes = 1000000;
  auto atom = [](const char* s) { return Tp::tp_pe(Tp::pe::Atom{Tp::str::Plain{s}}); };
  const Tp::tp_action loop = Tp::action::OUTER_FOR{
      {Tp::patch::SET{Tp::str::Plain{"i"}, atom("0")}},
      Tp::pe::LT{atom("i"), atom(std::to_string(passes).c_str())},
      {Tp::patch::SET{Tp::str::Plain{"i"}, Tp::pe::PLUS{atom("i"), atom("1")}}},
      {Tp::action::OUTER_SET{Tp::str::Plain{"x"}, Tp::pe::PLUS{atom("x"), atom("1")}}}};
  const double outer_for = best_of(3, [&] {
    Var::set_int32("x", 0);
    c.process_action(loop);
  });
  if (Var::get_int32("%x%") != passes) std::fprintf(stderr, "OUTER_FOR made %d passes\n", Var::get_int32("%x%"));
  volatile std::int32_t sink = 0;
  const double map_loop = best_of(3, [&] {
    std::unordered_map<std::string, std::int32_t> m;
    m["%x%"] = 0;
    for (m["%i%"] = 0; m["%i%"] < passes; m["%i%"] = m["%i%"] + 1) m["%x%"] = m["%x%"] + 1;
    sink = m["%x%"];
  });
  std::printf("OUTER_FOR, 1,000,000 passes: %.1f ms (%.0f ns a pass); hash-map loop %.1f ms; ratio %.1f\n",
              outer_for * 1e3, outer_for * 1e9 / passes, map_loop * 1e3, outer_for / map_loop);
  return 0;
}
