// Arraystack: a growable array used as a stack (tArrayStack), and the two
// array helpers it grows with.
//
// A stack is made with a filler value that fills the unused part of its
// array; the array starts with 16 entries and doubles when a push finds it
// full. Indexing outside the elements is an index error (Invalid_argument),
// which the GLR engine never causes. Two stacks exchange their contents in
// constant time (swapWith), which the engine does once per token.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace Arraystack {

[[noreturn]] inline void index_error() { throw Invalid_argument("index out of bounds"); }

// A new array of `length` entries holding `fill`, with the elements of
// `array` copied to its start (as many as fit).
template <class T>
std::vector<T> growArray(const std::vector<T>& array, std::size_t length, const T& fill) {
  std::vector<T> out(length, fill);
  std::size_t n = array.size() < length ? array.size() : length;
  for (std::size_t i = 0; i < n; i++) out[i] = array[i];
  return out;
}

// Doubles the array in `cell` until `index` lies within it.
template <class T>
void ensureIndexDoubler(std::vector<T>& cell, std::size_t index, const T& fill) {
  if (index < cell.size()) return;
  std::size_t size = cell.empty() ? 1 : cell.size();
  while (index >= size) size *= 2;
  cell.resize(size, fill);
}

template <class T>
class tArrayStack {
 public:
  explicit tArrayStack(T filler) : filler_(std::move(filler)), arr_(16, filler_) {}

  void push(T v) {
    if (len_ == arr_.size()) grow();
    arr_[len_++] = std::move(v);
  }
  // Removes the last element and returns it.
  T pop() {
    if (len_ == 0) index_error();
    --len_;
    T v = std::move(arr_[len_]);
    arr_[len_] = filler_;
    return v;
  }
  T& top() {
    if (len_ == 0) index_error();
    return arr_[len_ - 1];
  }
  const T& elt(std::size_t i) const {
    if (i >= len_) index_error();
    return arr_[i];
  }
  void setElt(std::size_t i, T v) {
    if (i >= len_) index_error();
    arr_[i] = std::move(v);
  }
  template <class F>
  void iter(F&& f) const {
    for (std::size_t i = 0; i < len_; i++) f(arr_[i]);
  }
  // The first index whose element satisfies `pred`, else -1.
  template <class P>
  long findIndex(P&& pred) const {
    for (std::size_t i = 0; i < len_; i++)
      if (pred(arr_[i])) return static_cast<long>(i);
    return -1;
  }
  template <class P>
  std::optional<T> findOption(P&& pred) const {
    long i = findIndex(pred);
    if (i < 0) return std::nullopt;
    return arr_[static_cast<std::size_t>(i)];
  }
  template <class P>
  bool contains(P&& pred) const {
    return findIndex(pred) >= 0;
  }
  // Exchanges the elements (and arrays) of the two stacks.
  void swapWith(tArrayStack& other) noexcept {
    std::vector<T> mine = std::move(arr_);
    std::size_t mylen = len_;
    arr_ = other.private_getArray();
    len_ = other.length();
    other.private_setArray(std::move(mine));
    other.private_setLength(mylen);
  }
  // Empties the stack, putting the filler back into every used entry.
  void clear() {
    for (std::size_t i = 0; i < len_; i++) arr_[i] = filler_;
    len_ = 0;
  }
  bool isEmpty() const noexcept { return len_ == 0; }
  bool isNotEmpty() const noexcept { return len_ != 0; }
  std::size_t length() const noexcept { return len_; }
  // The number of entries of the array (elements and filler).
  std::size_t capacity() const noexcept { return arr_.size(); }

  std::vector<T>&& private_getArray() noexcept { return std::move(arr_); }
  void private_setArray(std::vector<T>&& a) noexcept { arr_ = std::move(a); }
  void private_setLength(std::size_t n) noexcept { len_ = n; }

 private:
  void grow() { arr_ = growArray(arr_, arr_.empty() ? 16 : arr_.size() * 2, filler_); }

  T filler_;
  std::vector<T> arr_;
  std::size_t len_ = 0;
};

}  // namespace Arraystack
