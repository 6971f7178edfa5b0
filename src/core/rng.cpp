// The PCG32 generator (O'Neill's XSH-RR output over a 64-bit LCG).

#include "core/rng.h"

#include <sys/time.h>
#include <unistd.h>

namespace Rng {

namespace {

// Keeps one 64-bit state for the whole process and advances it by a multiply and an add that wrap
// at 2^64. Each draw makes its 32 bits from the state as it was before the advance. Both ways of
// seeding restart this state, and the bounded draw takes its bits from the plain one, so all
// callers share a single sequence.
constexpr std::uint64_t multiplier = 6364136223846793005ULL;
constexpr std::uint64_t increment = 1442695040888963407ULL;  // odd

struct State {
  std::uint64_t s = 0;
  State() { start(0); }
  void start(std::uint64_t v) {
    s = 0;
    step();
    s += v;
    step();
  }
  void step() { s = s * multiplier + increment; }
};

State& state() {
  static State st;
  return st;
}

}  // namespace

void seed(std::uint32_t value) { state().start(value); }

void seed_from_clock() {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  std::uint64_t v = static_cast<std::uint64_t>(tv.tv_sec) * 1000003u ^ static_cast<std::uint64_t>(tv.tv_usec);
  v ^= static_cast<std::uint64_t>(::getpid()) << 32;
  v ^= static_cast<std::uint64_t>(::getppid()) << 16;
  state().start(v);
}

std::uint32_t next() {
  State& st = state();
  const std::uint64_t old = st.s;
  st.step();
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  // The mask turns a shift by 32, undefined when rot is 0, into a shift by 0.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

std::uint32_t below(std::uint64_t n) {
  if (n <= 1) return 0;
  if (n > (std::uint64_t{1} << 32)) n = std::uint64_t{1} << 32;
  if (n == (std::uint64_t{1} << 32)) return next();
  const auto m = static_cast<std::uint32_t>(n);
  // Values below `threshold` would favour the low results: draw again.
  const std::uint32_t threshold = static_cast<std::uint32_t>(-m) % m;
  // -m wraps to 2^32 - m, so the threshold is 2^32 mod m: 6 for m = 10.
  while (true) {
    const std::uint32_t r = next();
    if (r >= threshold) return r % m;
  }
}

}  // namespace Rng
