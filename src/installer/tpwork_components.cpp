// Component numbers of a TP2 file.

#include "installer/tpwork_components.h"

#include <algorithm>

#include "core/errors.h"
#include "core/util.h"

namespace Tpwork {

namespace {

// Numbers the components of a TP2 file and finds them by number. The public functions go through
// walk_numbers, which passes each component and its number to a callback and stops when that
// returns true, so listing and lookup cannot disagree.
int designated_number(const Tp::tp_mod& m, int counted) {
  for (const auto& flag : m.mod_flags)
    if (const auto* d = flag.get_if<Tp::mod_flag::DESIGNATED>()) return d->number;
  return counted;
}

// Calls f(component, number) in file order until it returns true.
template <class F>
const Tp::tp_mod* walk_numbers(const Tp::tp_file& f, F&& each) {
  int next = 0;
  for (const auto& m : f.module_list) {
    const int n = designated_number(m, next);
    if (each(m, n)) return &m;
    // Counting goes on from a designated number, even a lower one: plain, 10, plain, 5, plain
    // gives 0, 10, 11, 5, 6.
    next = n + 1;
  }
  return nullptr;
}

}  // namespace

std::vector<int> component_numbers(const Tp::tp_file& f) {
  std::vector<int> out;
  walk_numbers(f, [&](const Tp::tp_mod&, int n) {
    out.push_back(n);
    return false;
  });
  return out;
}

const Tp::tp_mod* find_nth_module(const Tp::tp_file& f, int n) {
  return walk_numbers(f, [n](const Tp::tp_mod&, int k) { return k == n; });
}

const Tp::tp_mod& get_nth_module(const Tp::tp_file& f, int n, bool report) {
  if (const Tp::tp_mod* m = find_nth_module(f, n)) return *m;
  if (report) Util::log_or_print("%s's %dth component not found.", f.tp_filename, n);
  throw Not_found();
}

int get_last_module_index(const Tp::tp_file& f) {
  int last = 0;
  bool any = false;
  walk_numbers(f, [&](const Tp::tp_mod&, int n) {
    // The first number replaces the initial 0, so a lone component designated -5 gives -5.
    last = any ? std::max(last, n) : n;
    any = true;
    return false;
  });
  return last;
}

}  // namespace Tpwork
