// Counting the bytes a piece of code allocates, for tests that bound the
// memory an algorithm uses by its input instead of by the clock. The count
// comes from the sanitizer's allocation hooks, so it exists only in the
// sanitizer build (the build the test suite runs in); elsewhere available()
// is false and callers skip the check.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace Test::Allocations {

namespace detail {
inline std::atomic<bool> counting{false};
inline std::atomic<std::size_t> total{0};
#if defined(__SANITIZE_ADDRESS__)
inline void on_malloc(const volatile void*, std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) total.fetch_add(n, std::memory_order_relaxed);
}
inline void on_free(const volatile void*) {}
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

// The bytes `f` allocates in all (not the most it holds at once).
inline std::size_t bytes_allocated_by(const std::function<void()>& f) {
  available();
  detail::total.store(0);
  detail::counting.store(true);
  try {
    f();
  } catch (...) {
    detail::counting.store(false);
    throw;
  }
  detail::counting.store(false);
  return detail::total.load();
}

}  // namespace Test::Allocations
