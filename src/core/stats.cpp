// Timing statistics: a frame stack over a user-time clock.

#include "core/stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <unordered_map>

#include "core/util.h"

namespace Stats {

namespace {

struct Frame {
  double start;
  double nested;  // time charged so far to steps nested in this one
};

struct State {
  // The base frame is never popped, so every timed step has a parent.
  std::vector<Frame> frames{Frame{0.0, 0.0}};
  std::unordered_map<std::string, double> totals;
  clock_fn clock = nullptr;
};

State& state() {
  static State s;
  return s;
}

double now() {
  State& s = state();
  return s.clock ? s.clock() : user_time();
}

}  // namespace

double user_time() {
  struct rusage ru {};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0.0;
  return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
}

void set_clock(clock_fn clock) { state().clock = clock; }

void update_record(const std::string& label, double seconds) { state().totals[label] += seconds; }

std::vector<std::pair<std::string, double>> totals() {
  const State& s = state();
  return {s.totals.begin(), s.totals.end()};
}

void clear_totals() { state().totals.clear(); }

void begin_frame() { state().frames.push_back(Frame{now(), 0.0}); }

void end_frame(const std::string& label) noexcept {
  State& s = state();
  double t1 = now();
  if (s.frames.size() <= 1) return;  // unbalanced: nothing to charge
  Frame f = s.frames.back();
  s.frames.pop_back();
  double self = t1 - (f.start + f.nested);
  s.frames.back().nested += f.nested + self;
  try {
    update_record(label, self);
  } catch (...) {
    // Out of memory while recording a timing: the figure is lost, the work
    // is not.
  }
}

std::string table(const std::string& title) {
  std::vector<std::pair<std::string, double>> rows = totals();
  // Equal totals keep a fixed order (by label) so that the table is stable.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  std::string text = title;
  double sum = 0.0;
  for (const auto& [label, secs] : rows) {
    text += Util::sprintf("%-30s %7.3f\n", label, secs);
    sum += secs;
  }
  text += Util::sprintf("%-30s %7.3f\n", std::string("TOTAL"), sum);
  return text;
}

void print(Util::Out_channel& out, const std::string& title) { out.write(table(title)); }

}  // namespace Stats
