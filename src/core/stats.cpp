// Timing statistics: a frame stack over a user-time clock.

#include "core/stats.h"

#include <sys/resource.h>
#include <time.h>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <array>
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
// a cheap counter; it asks the system again once a millisecond has passed
// since it last asked. It never runs backwards: when the system's figure is
// behind the estimate (the program waited), the clock stands still until
// the figure catches up.
//
// The counter is the processor's time-stamp counter where there is one (a
// few nanoseconds to read, against tens for the monotonic clock), its rate
// measured against the monotonic clock at every asking; elsewhere it is the
// monotonic clock itself.
struct Cheap_clock {
  static std::int64_t mono_ns() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
#if defined(__x86_64__)
  static std::uint64_t ticks() { return __rdtsc(); }
#else
  static std::uint64_t ticks() { return static_cast<std::uint64_t>(mono_ns()); }
#endif

  bool asked = false;
  std::uint64_t asked_at = 0;   // the counter at the last asking
  std::uint64_t ask_every = 1;  // counter ticks between askings
  double base = 0.0;            // the user time read then
  double last = 0.0;            // the last time given out
  double per_tick = 0.0;        // seconds per tick, 0 until measured
  std::uint64_t first_ticks = 0;
  std::int64_t first_ns = 0;

  double now() {
    const std::uint64_t t = ticks();
    // Unsigned: a counter that went back (another processor's) asks at once.
    if (!asked || t - asked_at >= ask_every) {
      const std::int64_t ns = mono_ns();
      if (!asked) {
        asked = true;
        first_ticks = t;
        first_ns = ns;
        // Until the rate is known, the system is asked at every reading.
      } else if (t > first_ticks && ns > first_ns) {
        per_tick = static_cast<double>(ns - first_ns) * 1e-9 / static_cast<double>(t - first_ticks);
        ask_every = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(1e-3 / per_tick));
      }
      asked_at = t;
      base = user_time();
      if (base > last) last = base;
      return last;
    }
    const double e = base + static_cast<double>(t - asked_at) * per_tick;
    if (e > last) last = e;
    return last;
  }
};

// Where the labels met most recently are charged: a few labels found again
// by their text without hashing it (the same few static labels are charged
// at every pass of a loop).
struct Label_cache {
  const std::string* label = nullptr;  // the key inside the totals map
  double* total = nullptr;
};

struct State {
  // The base frame is never popped, so every timed step has a parent.
  std::vector<Frame> frames{Frame{0.0, 0.0}};
  std::unordered_map<std::string, double> totals;
  std::array<Label_cache, 8> recent{};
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

void update_record(const std::string& label, double seconds) {
  State& s = state();
  // The slot follows the label's address, which a static label keeps.
  Label_cache& c = s.recent[(reinterpret_cast<std::uintptr_t>(&label) >> 5) % s.recent.size()];
  if (c.label && *c.label == label) {
    *c.total += seconds;
    return;
  }
  // Elements of the map never move, so the slot may point into it.
  auto it = s.totals.try_emplace(label, 0.0).first;
  it->second += seconds;
  c = Label_cache{&it->first, &it->second};
}

std::vector<std::pair<std::string, double>> totals() {
  const State& s = state();
  return {s.totals.begin(), s.totals.end()};
}

void clear_totals() {
  State& s = state();
  s.recent.fill(Label_cache{});
  s.totals.clear();
}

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
