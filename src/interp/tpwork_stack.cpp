// The interpreter's own thread and stack, and the nesting limits.
//
// A TP2 script nests without bound as written: a macro may launch itself,
// a TPA may include itself. The interpreter counts macro launches and
// included files (Nesting, in tpwork_macro.cpp) and stops past
// max_nesting levels with a failure that names the macro or the file. So
// that this limit, and not the end of the stack, is what a deep script
// meets, the frames run on a thread whose stack holds max_nesting levels
// of the hungriest nesting measured; and every frame checks the room left,
// so nesting of any other kind (an action list nested in itself a million
// times by a generated script) also fails cleanly instead of overflowing.

#include <pthread.h>

#include <cstdint>
#include <exception>

#include "core/errors.h"
#include "interp/tpwork.h"

namespace Tpwork {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// The stack one level takes in the hungriest nesting the tests measure (a
// patch macro launching itself through PATCH_IF, an action macro through
// ACTION_IF, a TPA including itself through ACTION_IF), with room to
// spare; tests/interp/nesting_test.cpp checks it against the measured use.
// AddressSanitizer's frames are larger, and it is reckoned at twice that.
constexpr std::size_t measured_per_level = 4 * 1024;
// What a failure at the deepest level needs to be reported and unwound.
constexpr std::size_t headroom = 2 * 1024 * 1024;

thread_local bool on_thread = false;
thread_local std::uintptr_t stack_low = 0;   // the lowest usable address
thread_local std::uintptr_t stack_high = 0;  // where the thread started
std::size_t deepest_use = 0;                 // on any of its threads so far

std::uintptr_t here() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

struct Job {
  const std::function<void()>* f;
  std::exception_ptr failure;
};

void* trampoline(void* p) {
  Job& job = *static_cast<Job*>(p);
  on_thread = true;
  pthread_attr_t attr;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  stack_low = reinterpret_cast<std::uintptr_t>(low);
  stack_high = here();
  try {
    (*job.f)();
  } catch (...) {
    job.failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::size_t stack_per_level() { return measured_per_level * (address_sanitizer ? 2 : 1); }

std::size_t interpreter_stack_size() {
  return static_cast<std::size_t>(max_nesting) * stack_per_level() + 2 * headroom;
}

bool on_interpreter_stack() { return on_thread; }

void run_on_interpreter_stack(const std::function<void()>& f) {
  if (on_thread) {
    f();
    return;
  }
  Job job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, interpreter_stack_size());
  pthread_t t;
  const int err = pthread_create(&t, &attr, trampoline, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) throw sys_error("starting the interpreter's thread", err);
  pthread_join(t, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
}

void check_stack() {
  if (!on_thread || stack_low == 0) return;
  const std::uintptr_t sp = here();
  if (stack_high > sp && stack_high - sp > deepest_use) deepest_use = stack_high - sp;
  if (sp < stack_low + headroom)
    throw Failure("TP2 actions and patches nested too deeply for the interpreter's stack");
}

std::size_t deepest_stack_use() { return deepest_use; }

}  // namespace Tpwork
