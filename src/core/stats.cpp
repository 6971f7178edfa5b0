// Timing statistics: a frame stack over a user-time clock.

#include "core/stats.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/util.h"

namespace Stats {

namespace {

struct Frame {
  double start;
  double nested;  // time charged so far to steps nested in this one
};

// The user time, read cheaply. Reading it from the system costs a system
// call (most of a microsecond), and the interpreter opens a frame for every
// action, patch and expression, so a loop of a million passes would spend
// seconds only asking for the time. Between two readings the clock runs on
// the monotonic clock (a few nanoseconds to read); it asks the system again
// once a millisecond has passed since it last asked. It never runs
// backwards: when the system's figure is behind the estimate (the program
// waited), the clock stands still until the figure catches up.
struct Cheap_clock {
  std::int64_t asked_at = -1;  // monotonic nanoseconds of the last reading
  double base = 0.0;           // the user time read then
  double last = 0.0;           // the last time given out

  static std::int64_t mono_ns() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  double now() {
    const std::int64_t m = mono_ns();
    if (asked_at < 0 || m - asked_at >= 1000000) {
      asked_at = m;
      base = user_time();
      if (base > last) last = base;
      return last;
    }
    const double e = base + static_cast<double>(m - asked_at) * 1e-9;
    if (e > last) last = e;
    return last;
  }
};

struct State {
  // The base frame is never popped, so every timed step has a parent.
  std::vector<Frame> frames{Frame{0.0, 0.0}};
  std::unordered_map<std::string, double> totals;
  clock_fn clock = nullptr;
  Cheap_clock cheap;
};

State& state() {
  static State s;
  return s;
}

double now() {
  State& s = state();
  return s.clock ? s.clock() : s.cheap.now();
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
