// Stats: processor time charged to named labels.
//
// Timed steps nest: a step running inside another is charged to its own
// label only, and the outer label receives just the time spent outside its
// nested steps, so the totals add up to the time actually spent.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Util {
class Out_channel;
}

namespace Stats {

// The processor time spent in user mode so far, in seconds.
double user_time();

// The clock that timing reads; tests install a fake one. nullptr restores
// the user-time clock.
using clock_fn = double (*)();
void set_clock(clock_fn clock);

// Adds `seconds` to the label's total, creating the label at 0.
void update_record(const std::string& label, double seconds);

// The totals so far, in no particular order.
std::vector<std::pair<std::string, double>> totals();
// Forgets every total (for tests; the program never resets them).
void clear_totals();

// Low-level halves of `time`: open a frame, and close the innermost one,
// charging its self time to `label`.
void begin_frame();
void end_frame(const std::string& label) noexcept;

// Runs f and charges its own time to `label`; an exception from f passes
// through unchanged after the charging.
template <class F>
auto time(const std::string& label, F&& f) -> decltype(f()) {
  struct Guard {
    const std::string& label;
    ~Guard() { end_frame(label); }
  };
  begin_frame();
  Guard g{label};
  return std::forward<F>(f)();
}

// Writes `title`, then one "%-30s %7.3f\n" line per label, smallest total
// first, then the same line for "TOTAL" with the sum of all totals.
void print(Util::Out_channel& out, const std::string& title);
// The same text as a string (for Util::log_only_str, which survives a log
// that can no longer be written).
std::string table(const std::string& title);

}  // namespace Stats
