// Feeding readers damaged input: every truncation of a valid input, its
// count and offset fields set to the values that break careless readers,
// and a fixed pseudo-random series of further damage. A reader passes when
// each damaged input is either read or refused with one of the program's
// own errors; any other exception or an allocation far beyond the input's
// size is a fault. Nothing is judged by the clock, which a busy machine
// stretches: work without end is stopped by the readers' own limits (the
// regular-expression matcher's step limit, for one), and only a case still
// running after a minute, far beyond any normal case, ends the run as a
// hang. Crashes and sanitizer reports end the process; the case being run
// is printed first.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "core/errors.h"
#include "core/util.h"

#if defined(__SANITIZE_ADDRESS__)
#define VARNU_ROBUST_ASAN 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
extern "C" void __sanitizer_set_death_callback(void (*)(void));
#endif

namespace Test::Robust {

struct Damaged {
  std::string bytes;
  std::string what;  // how it was damaged, for the report
};

struct Options {
  // Fields are overwritten at every offset in [field_start, field_end) that
  // is a multiple of field_step; field_end -1 means the end of the input.
  std::int64_t field_start = 0;
  std::int64_t field_end = -1;
  std::int64_t field_step = 1;
  // Truncations: every length below the input's size, or about this many
  // evenly spread lengths for longer inputs (the first 64 always).
  std::int64_t max_truncations = 2000;
  int random_cases = 1500;
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  // An allocation larger than this is a fault (the fixtures are a few
  // kilobytes; zero-filling a damaged stream may legitimately take 16 MiB).
  std::size_t allocation_limit = std::size_t{64} << 20;
  // Further offsets where fields are overwritten (block headers deep in a
  // file, say).
  std::vector<std::int64_t> field_offsets;
};

// A small deterministic generator (splitmix64): the same cases on every run
// and every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

 private:
  std::uint64_t s_;
};

namespace detail {

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

// The values a count, offset or length field is set to, with their names.
inline std::vector<std::pair<std::uint32_t, std::string>> field_values32(std::int64_t size) {
  return {{0u, "0"},
          {0xffffffffu, "-1"},
          {0x80000000u, "INT32_MIN"},
          {0x7fffffffu, "INT32_MAX"},
          {static_cast<std::uint32_t>(size - 1), "size-1"},
          {static_cast<std::uint32_t>(size), "size"},
          {static_cast<std::uint32_t>(size + 1), "size+1"}};
}
inline std::vector<std::pair<std::uint32_t, std::string>> field_values16(std::int64_t size) {
  return {{0u, "0"},
          {0xffffu, "0xFFFF"},
          {0x8000u, "0x8000"},
          {0x7fffu, "0x7FFF"},
          {static_cast<std::uint32_t>(size - 1) & 0xffff, "size-1"},
          {static_cast<std::uint32_t>(size) & 0xffff, "size"},
          {static_cast<std::uint32_t>(size + 1) & 0xffff, "size+1"}};
}

// The case being run, for the watchdog and the crash report.
inline std::atomic<const Damaged*> current{nullptr};
inline std::atomic<bool> measuring{false};
inline std::atomic<std::size_t> largest{0};

inline void report_current() {
  const Damaged* d = current.load();
  if (d) std::fprintf(stderr, "\n*** robustness case that failed: %s\n", d->what.c_str());
}

#ifdef VARNU_ROBUST_ASAN
inline void on_malloc(const volatile void*, std::size_t n) {
  if (!measuring.load(std::memory_order_relaxed)) return;
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (n > seen && !largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
}
inline void on_free(const volatile void*) {}
#endif

inline void install_hooks() {
  static const bool done = [] {
#ifdef VARNU_ROBUST_ASAN
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    __sanitizer_set_death_callback(report_current);
#endif
    return true;
  }();
  (void)done;
}

// Ends the process with the case's description when one case runs for far
// longer than any sound reader needs on a few kilobytes, however busy the
// machine.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void started(std::uint64_t n) { case_no_.store(n); }

 private:
  void run() {
    std::unique_lock<std::mutex> g(m_);
    std::uint64_t seen = ~0ull;
    auto since = std::chrono::steady_clock::now();
    while (!cv_.wait_for(g, std::chrono::milliseconds(200), [this] { return stop_; })) {
      std::uint64_t now_case = case_no_.load();
      auto now = std::chrono::steady_clock::now();
      if (now_case != seen) {
        seen = now_case;
        since = now;
      } else if (now - since > limit_) {
        std::fprintf(stderr, "\n*** robustness case still running after %lld s (a hang):",
                     static_cast<long long>(limit_.count()));
        report_current();
        std::abort();
      }
    }
  }
  std::chrono::seconds limit_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<std::uint64_t> case_no_{0};
  std::thread thread_;
};

// VARNU_ROBUSTNESS_ROUNDS=n runs n times the random cases, from another
// seed, for a deeper search than the routine run.
inline int rounds() {
  const char* env = std::getenv("VARNU_ROBUSTNESS_ROUNDS");
  return env ? std::max(1, std::atoi(env)) : 1;
}

// Standard output goes nowhere while alive: readers report damaged input
// there, thousands of times. The test's own reports come afterwards.
class Stdout_to_null {
 public:
  Stdout_to_null() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    ::close(null);
  }
  ~Stdout_to_null() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  Stdout_to_null(const Stdout_to_null&) = delete;
  Stdout_to_null& operator=(const Stdout_to_null&) = delete;

 private:
  int saved_;
};

}  // namespace detail

// The damaged forms of `valid`: truncations, fields set to edge values, then
// `o.random_cases` cases of one to four random changes each.
inline std::vector<Damaged> damaged_forms(const std::string& valid, const Options& o = {}) {
  std::vector<Damaged> out;
  const auto size = static_cast<std::int64_t>(valid.size());

  const std::int64_t every = size <= o.max_truncations ? 1 : size / o.max_truncations + 1;
  for (std::int64_t n = 0; n < size; ++n)
    if (n < 64 || n % every == 0 || n == size - 1)
      out.push_back({valid.substr(0, static_cast<std::size_t>(n)), Util::sprintf("truncated to %d bytes", n)});

  const std::int64_t end = o.field_end < 0 ? size : std::min(o.field_end, size);
  std::vector<std::int64_t> offsets;
  for (std::int64_t p = o.field_start; p < end; p += o.field_step) offsets.push_back(p);
  offsets.insert(offsets.end(), o.field_offsets.begin(), o.field_offsets.end());
  for (std::int64_t p : offsets) {
    if (p + 4 <= size)
      for (const auto& [v, name] : detail::field_values32(size)) {
        std::string b = valid;
        detail::put32(b, static_cast<std::size_t>(p), v);
        if (b != valid) out.push_back({std::move(b), Util::sprintf("int32 at %d = %s", p, name)});
      }
    if (p + 2 <= size)
      for (const auto& [v, name] : detail::field_values16(size)) {
        std::string b = valid;
        detail::put16(b, static_cast<std::size_t>(p), v);
        if (b != valid) out.push_back({std::move(b), Util::sprintf("int16 at %d = %s", p, name)});
      }
  }

  const int rounds = detail::rounds();
  Rng rng(o.seed + (rounds > 1 ? static_cast<std::uint64_t>(rounds) * 7919 : 0));
  for (int c = 0; c < o.random_cases * rounds && size > 0; ++c) {
    std::string b = valid;
    std::string what = Util::sprintf("random case %d:", c);
    const int changes = 1 + static_cast<int>(rng.below(4));
    for (int k = 0; k < changes && !b.empty(); ++k) {
      const auto n = static_cast<std::uint64_t>(b.size());
      const std::size_t at = static_cast<std::size_t>(rng.below(n));
      switch (rng.below(6)) {
        case 0: {
          const auto v = static_cast<char>(rng.below(256));
          b[at] = v;
          what += Util::sprintf(" byte %d = 0x%02x;", at, static_cast<unsigned char>(v));
          break;
        }
        case 1: {
          const int bit = static_cast<int>(rng.below(8));
          b[at] = static_cast<char>(b[at] ^ (1 << bit));
          what += Util::sprintf(" bit %d of byte %d flipped;", bit, at);
          break;
        }
        case 2:
        case 3: {
          if (n < 4) break;
          const std::size_t p = static_cast<std::size_t>(rng.below(n - 3));
          const auto values = detail::field_values32(static_cast<std::int64_t>(n));
          const auto& [v, name] = values[rng.below(values.size())];
          detail::put32(b, p, v);
          what += Util::sprintf(" int32 at %d = %s;", p, name);
          break;
        }
        case 4: {
          if (n < 2) break;
          const std::size_t p = static_cast<std::size_t>(rng.below(n - 1));
          const auto values = detail::field_values16(static_cast<std::int64_t>(n));
          const auto& [v, name] = values[rng.below(values.size())];
          detail::put16(b, p, v);
          what += Util::sprintf(" int16 at %d = %s;", p, name);
          break;
        }
        default: {
          b.resize(at);
          what += Util::sprintf(" truncated to %d;", at);
          break;
        }
      }
    }
    out.push_back({std::move(b), std::move(what)});
  }
  return out;
}

// Damaged forms of a source text: pieces of its language inserted and short
// runs removed at random, one to three changes per case.
inline std::vector<Damaged> text_damage(const std::string& valid, const std::vector<std::string>& pieces,
                                        int count, std::uint64_t seed = 0x1d5) {
  std::vector<Damaged> out;
  const int rounds = detail::rounds();
  Rng rng(seed + (rounds > 1 ? static_cast<std::uint64_t>(rounds) * 7919 : 0));
  for (int c = 0; c < count * rounds; ++c) {
    std::string t = valid;
    std::string what = Util::sprintf("text case %d:", c);
    const int changes = 1 + static_cast<int>(rng.below(3));
    for (int k = 0; k < changes; ++k) {
      const std::size_t at = static_cast<std::size_t>(rng.below(t.size() + 1));
      if (rng.below(3) == 0 && at < t.size()) {
        const std::size_t n = 1 + static_cast<std::size_t>(rng.below(8));
        t.erase(at, n);
        what += Util::sprintf(" %d bytes removed at %d;", n, at);
      } else {
        const std::size_t which = static_cast<std::size_t>(rng.below(pieces.size()));
        t.insert(at, pieces[which]);
        what += Util::sprintf(" piece %d inserted at %d;", which, at);
      }
    }
    out.push_back({std::move(t), std::move(what)});
  }
  return out;
}

// Runs `reader` on each case; program errors are the expected outcome of
// damage, anything else is a fault reported with the case that caused it.
inline void expect_robust_on(const std::vector<Damaged>& cases,
                             const std::function<void(const std::string&)>& reader,
                             const Options& o = {}) {
  detail::install_hooks();
  std::vector<std::string> faults;
  {
    detail::Stdout_to_null quiet;
    detail::Watchdog dog(std::chrono::seconds(60));
    std::uint64_t n = 0;
    for (const Damaged& d : cases) {
      dog.started(++n);
      detail::current.store(&d);
      detail::largest.store(0);
      detail::measuring.store(true);
      std::string fault;
      try {
        reader(d.bytes);
      } catch (const Varnu_error&) {
        // A clear refusal of a damaged input.
      } catch (const std::exception& e) {
        fault = Util::sprintf("threw %s (%s)", typeid(e).name(), e.what());
      } catch (...) {
        fault = "threw something that is not an exception";
      }
      detail::measuring.store(false);
      if (fault.empty() && detail::largest.load() > o.allocation_limit)
        fault = Util::sprintf("allocated %d bytes at once for %d bytes of input",
                              static_cast<std::int64_t>(detail::largest.load()),
                              static_cast<std::int64_t>(d.bytes.size()));
      if (!fault.empty()) faults.push_back(d.what + ": " + fault);
    }
    detail::current.store(nullptr);
  }
  if (!faults.empty()) {
    std::string report;
    for (std::size_t i = 0; i < faults.size() && i < 20; ++i) report += faults[i] + "\n";
    ADD_FAILURE() << faults.size() << " faults among " << cases.size() << " damaged inputs:\n" << report;
  }
}

// The whole series for one valid input. The valid input itself must read
// without error: otherwise the damage tells nothing.
inline void expect_robust(const std::string& valid, const std::function<void(const std::string&)>& reader,
                          const Options& o = {}) {
  std::string error;
  {
    detail::Stdout_to_null quiet;
    try {
      reader(valid);
    } catch (const std::exception& e) {
      error = printed_error(e);
    }
  }
  ASSERT_EQ(error, "") << "the undamaged input must read";
  expect_robust_on(damaged_forms(valid, o), reader, o);
}

}  // namespace Test::Robust
