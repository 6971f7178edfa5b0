// Counting what a piece of code allocates, for tests that bound the memory
// an algorithm uses by its input instead of by the clock. The counts come
// from the sanitizer's allocation hooks, so they exist only in the
// sanitizer build (the build the test suite runs in); elsewhere available()
// is false and callers skip the check.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace Test::Allocations {

namespace detail {
inline std::atomic<bool> counting{false};
inline std::atomic<std::size_t> total{0};
inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};
#if defined(__SANITIZE_ADDRESS__)
inline void on_malloc(const volatile void*, std::size_t n) {
  if (!counting.load(std::memory_order_relaxed)) return;
  total.fetch_add(n, std::memory_order_relaxed);
  long long now = live.fetch_add(static_cast<long long>(n), std::memory_order_relaxed) + static_cast<long long>(n);
  long long seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
// Blocks allocated before the count began may be freed during it: the
// live count may go below zero, which only lowers the peak it reports.
inline void on_free(const volatile void* p) {
  if (!counting.load(std::memory_order_relaxed) || !p) return;
  live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)),
                 std::memory_order_relaxed);
}
#endif
}  // namespace detail

inline bool available() {
#if defined(__SANITIZE_ADDRESS__)
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(detail::on_malloc, detail::on_free) != 0;
  return installed;
#else
  return false;
#endif
}

struct Counts {
  std::size_t total = 0;  // every byte allocated, freed again or not
  std::size_t peak = 0;   // the most held at once beyond what was held before
};

inline Counts allocations_of(const std::function<void()>& f) {
  available();
  detail::total.store(0);
  detail::live.store(0);
  detail::peak.store(0);
  detail::counting.store(true);
  try {
    f();
  } catch (...) {
    detail::counting.store(false);
    throw;
  }
  detail::counting.store(false);
  return {detail::total.load(), static_cast<std::size_t>(std::max(0LL, detail::peak.load()))};
}

// The bytes `f` allocates in all (not the most it holds at once).
inline std::size_t bytes_allocated_by(const std::function<void()>& f) { return allocations_of(f).total; }

}  // namespace Test::Allocations
