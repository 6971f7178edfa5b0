// Smutil: small checks and option helpers of the GLR engine's support code.
#pragma once

#include <optional>

#include "core/errors.h"

namespace Smutil {

// The content of an option; Failure "getSome applied to None" when empty.
template <class T>
const T& getSome(const std::optional<T>& o) {
  if (!o) throw Failure("getSome applied to None");
  return *o;
}

// Failure "assertion failure" when `b` is false.
void xassert(bool b);
// Failure "(db) assertion failure" when `b` is false.
void xassertdb(bool b);

template <class L>
bool isEmpty(const L& list) {
  return list.empty();
}
template <class L>
bool isNotEmpty(const L& list) {
  return !list.empty();
}
template <class T>
bool isNone(const std::optional<T>& o) {
  return !o.has_value();
}
template <class T>
bool isSome(const std::optional<T>& o) {
  return o.has_value();
}
// Whether the option holds exactly this object (identity, not equality).
template <class T>
bool someEquals(const std::optional<T*>& o, const T* v) {
  return o.has_value() && *o == v;
}

}  // namespace Smutil
