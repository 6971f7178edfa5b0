// The text and 2DA patches through the patch interpreter, each beside a
// plain C++ loop doing the same work in the same run (best of five):
//   - REPLACE_TEXTUALLY and COUNT_REGEXP_INSTANCES of a literal-prefixed
//     pattern over a 10 MB text, against a std::string::find replace loop;
//   - REPLACE_EVALUATE of 100,000 matches whose patches only SET a
//     variable, against a find loop that computes the same replacements;
//   - a 2DA of 50,000 rows: READ_2DA_ENTRIES_NOW, then SET_2DA_ENTRIES_NOW
//     of 50,000 queued cells, against one C++ split and rebuild.
// Each prints the ratio to its baseline.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/load.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "replace_loop.h"
#include "tp2/tp.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of `runs` of f, which gets a fresh copy of `start` each time (the
// copy is not timed); the last result is left in `out`.
double best_of(int runs, const std::string& start, std::string& out, const std::function<void(std::string&)>& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    std::string b = start;
    auto t0 = Clock::now();
    f(b);
    auto t1 = Clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    out = std::move(b);
  }
  return best;
}

// The same size of text with `matches` numbers written x<digits>.
std::string make_numbered_text(std::size_t size, int matches) {
  std::string s;
  s.reserve(size + 64);
  const std::size_t gap = size / static_cast<std::size_t>(matches);
  for (int i = 0; i < matches; ++i) {
    std::string item = "x" + std::to_string(i);
    s += item;
    s.append(gap - item.size() - 1, '.');
    s += '\n';
  }
  return s;
}

// x<digits> replaced by x<digits + 1>.
std::string find_increment_all(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  for (;;) {
    std::size_t p = text.find('x', start);
    if (p == std::string::npos) break;
    std::size_t e = p + 1;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    if (e == p + 1) {
      out.append(text, start, e - start);
      start = e;
      continue;
    }
    out.append(text, start, p - start);
    out += 'x';
    out += std::to_string(std::stol(text.substr(p + 1, e - p - 1)) + 1);
    start = e;
  }
  out.append(text, start, std::string::npos);
  return out;
}

// A 2DA of `rows` rows of five columns.
std::string make_2da(int rows) {
  std::string s = "2DA V1.0\r\n****\r\n         A    B    C    D    E\r\n";
  for (int r = 0; r < rows; ++r) {
    s += "ROW" + std::to_string(r);
    for (int c = 0; c < 5; ++c) s += " " + std::to_string((r * 7 + c * 13) % 1000);
    s += "\r\n";
  }
  return s;
}

// The baseline: the table cut into lines and cells, one cell of each row
// changed, the table written back padded to the widest cell.
std::string split_and_rebuild(const std::string& text) {
  std::vector<std::vector<std::string_view>> lines;
  std::size_t i = 0, n = text.size();
  std::size_t widest = 4;
  while (i < n) {
    while (i < n && (text[i] == '\r' || text[i] == '\n')) ++i;
    if (i == n) break;
    std::vector<std::string_view>& cells = lines.emplace_back();
    while (i < n && text[i] != '\r' && text[i] != '\n') {
      if (text[i] == ' ' || text[i] == '\t') {
        ++i;
        continue;
      }
      std::size_t b = i;
      while (i < n && text[i] != '\r' && text[i] != '\n' && text[i] != ' ' && text[i] != '\t') ++i;
      cells.emplace_back(text.data() + b, i - b);
      widest = std::max(widest, i - b);
    }
  }
  static const std::string changed = "999";
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t row = 0;
  for (auto& cells : lines) {
    const bool is_row = cells.size() >= 6;
    if (is_row) cells[1 + row % 5] = changed;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      out.append(cells[c]);
      if (c + 1 < cells.size()) out.append(widest - std::min(widest, cells[c].size()) + 1, ' ');
    }
    out += '\n';
    if (is_row) ++row;
  }
  return out;
}

Tp::tp_pe N(const std::string& t) { return Tp::get_pe_int(t); }
Tp::tp_pe_str S(const std::string& t) { return Tp::get_pe_string(t); }

void report(const char* label, double t, double base, std::size_t size) {
  std::printf("%-58s %8.1f ms  %5.2fx  (%zu bytes)\n", label, t * 1e3, t / base, size);
}

}  // namespace

int main(int argc, char** argv) {
  // A section's name (text, eval, 2da) runs that section alone.
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const char* section) { return only.empty() || only == section; };
  Load::game g = Load::load_null_game();
  Tpwork::handlers h;
  Tpwork::context c(g, h, Tp::tp_file{});
  auto run = [&](std::string& b, const Tp::tp_patch& p) { c.process_patch2("bench", g, b, p); };

  Tpwork::run_on_interpreter_stack([&] {
    std::string out;
    if (wanted("text")) {
    const std::string text = Bench::script_like_text(10u << 20);
    std::printf("10 MB text: %zu bytes\n", text.size());
    const double base = best_of(5, text, out, [&](std::string& b) { b = Bench::find_replace_all(b, "GOLD", "SILVER"); });
    std::printf("%-58s %8.1f ms  (%zu bytes)\n", "baseline: std::string::find loop, GOLD -> SILVER", base * 1e3,
                out.size());
    const std::string expected = out;

    struct Case {
      const char* label;
      Tp::tp_patch patch;
    };
    const Case cases[] = {
        {"REPLACE_TEXTUALLY CASE_SENSITIVE ~GOLD~ ~SILVER~",
         Tp::patch::REPLACE_TEXTUALLY{true, std::nullopt, "GOLD", "SILVER", std::nullopt}},
        {"REPLACE_TEXTUALLY CASE_SENSITIVE ~GO\\(LD\\)~ ~SILVER~",
         Tp::patch::REPLACE_TEXTUALLY{true, std::nullopt, "GO\\(LD\\)", "SILVER", std::nullopt}},
        {"REPLACE_TEXTUALLY EXACT_MATCH ~GOLD~ ~SILVER~ (case folded)",
         Tp::patch::REPLACE_TEXTUALLY{std::nullopt, true, "GOLD", "SILVER", std::nullopt}},
        {"REPLACE_TEXTUALLY ~GOLD~ ~SILVER~ (case folded)",
         Tp::patch::REPLACE_TEXTUALLY{std::nullopt, std::nullopt, "GOLD", "SILVER", std::nullopt}},
    };
    for (const Case& k : cases) {
      const double t = best_of(5, text, out, [&](std::string& b) { run(b, k.patch); });
      if (out != expected) std::printf("  (result differs from the baseline's!)\n");
      report(k.label, t, base, out.size());
    }
    const Case counts[] = {
        {"COUNT_REGEXP_INSTANCES CASE_SENSITIVE ~GOLD~",
         Tp::patch::COUNT_REGEXP_INSTANCES{true, std::nullopt, "GOLD", S("n")}},
        {"COUNT_REGEXP_INSTANCES ~GOLD~ (case folded)",
         Tp::patch::COUNT_REGEXP_INSTANCES{std::nullopt, std::nullopt, "GOLD", S("n")}},
    };
    for (const Case& k : counts) {
      const double t = best_of(5, text, out, [&](std::string& b) { run(b, k.patch); });
      report(k.label, t, base, static_cast<std::size_t>(Var::get_int32("%n%")));
    }

    }

    // REPLACE_EVALUATE of 100,000 matches.
    if (wanted("eval")) {
    const std::string numbered = make_numbered_text(10u << 20, 100000);
    const double base_eval = best_of(5, numbered, out, [&](std::string& b) { b = find_increment_all(b); });
    const std::string expected_eval = out;
    std::printf("%-58s %8.1f ms  (%zu bytes)\n", "baseline: find loop, x<n> -> x<n + 1>, 100,000 matches",
                base_eval * 1e3, out.size());
    const Tp::tp_patch eval = Tp::patch::REPLACE_EVALUATE{
        std::nullopt,
        "x\\([0-9]+\\)",
        {Tp::patch::SET{S("n"), Tp::pe::PLUS{N("%MATCH1%"), N("1")}}},
        "x%n%"};
    const double t = best_of(5, numbered, out, [&](std::string& b) { run(b, eval); });
    if (out != expected_eval) std::printf("  (result differs from the baseline's!)\n");
    report("REPLACE_EVALUATE ~x\\([0-9]+\\)~ BEGIN SET n = %MATCH1% + 1 END", t, base_eval, out.size());

    }

    // The 2DA.
    if (!wanted("2da")) return;
    const std::string table = make_2da(50000);
    std::printf("2DA of 50,000 rows: %zu bytes\n", table.size());
    const double base_2da = best_of(5, table, out, [&](std::string& b) { b = split_and_rebuild(b); });
    std::printf("%-58s %8.1f ms  (%zu bytes)\n", "baseline: one C++ split and rebuild", base_2da * 1e3, out.size());
    const std::string expected_2da = out;
    const Tp::tp_patch read = Tp::patch::READ_2DA_ENTRIES_NOW{"t", N("6")};
    const Tp::tp_patch set_now = Tp::patch::SET_2DA_ENTRIES_NOW{"q", N("6")};
    double queue_time = 1e9, read_time = 1e9, set_time = 1e9;
    for (int i = 0; i < 5; ++i) {
      std::string b = table;
      auto t0 = Clock::now();
      run(b, read);
      auto t1 = Clock::now();
      // The queue: one cell of each row, built by the patches themselves.
      Var::set_int32("q", 0);
      for (int r = 0; r < 50000; ++r) {
        Var::set_int32("q" + std::to_string(r) + "r", r);
        Var::set_int32("q" + std::to_string(r) + "c", 1 + r % 5);
        Var::set_string("q" + std::to_string(r) + "v", "999");
      }
      Var::set_int32("q", 50000);
      auto t2 = Clock::now();
      run(b, set_now);
      auto t3 = Clock::now();
      read_time = std::min(read_time, std::chrono::duration<double>(t1 - t0).count());
      queue_time = std::min(queue_time, std::chrono::duration<double>(t2 - t1).count());
      set_time = std::min(set_time, std::chrono::duration<double>(t3 - t2).count());
      out = std::move(b);
    }
    if (out != expected_2da) std::printf("  (result differs from the baseline's!)\n");
    report("READ_2DA_ENTRIES_NOW t 6 (300,000 cells)", read_time, base_2da, table.size());
    report("SET_2DA_ENTRIES_NOW q 6 (50,000 queued cells)", set_time, base_2da, out.size());
    report("both", read_time + set_time, base_2da, out.size());
    std::printf("%-58s %8.1f ms\n", "(the queue's 150,000 variables set in C++, not counted)", queue_time * 1e3);
    const Tp::tp_patch later = Tp::patch::SET_2DA_ENTRY_LATER{"p", N("%r%"), N("1"), N("999")};
    auto t0 = Clock::now();
    std::string b = table;
    for (int r = 0; r < 50000; ++r) {
      Var::set_int32("r", r);
      run(b, later);
    }
    auto t1 = Clock::now();
    std::printf("%-58s %8.1f ms\n", "(50,000 SET_2DA_ENTRY_LATER, for comparison)",
                std::chrono::duration<double>(t1 - t0).count() * 1e3);
  });
  return 0;
}
