// Objpool: a pool of reusable objects (tObjectPool).
//
// The pool is made with an allocator function and owns every object it
// made. `alloc` hands out the most recently freed object when there is one,
// else a new one from the allocator; `dealloc` takes an object back. Objects
// are reinitialised by their users, not by the pool, and live as long as
// the pool: the GLR engine's stack nodes and reduction paths never go back
// to the system during a parse, so a parse that stays within the depth it
// has reached allocates nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tp2/glr/arraystack.h"

namespace Objpool {

template <class T>
class tObjectPool {
 public:
  using allocator = std::function<std::unique_ptr<T>()>;

  // The free list's filler is one object made by the allocator now.
  explicit tObjectPool(allocator a) : allocator_(std::move(a)), free_(own(allocator_())) {}
  tObjectPool(const tObjectPool&) = delete;
  tObjectPool& operator=(const tObjectPool&) = delete;

  T* alloc() {
    if (free_.isNotEmpty()) return free_.pop();
    return own(allocator_());
  }
  void dealloc(T* obj) { free_.push(obj); }

  // How many objects wait on the free list, and how many the pool made
  // (the filler included).
  std::size_t freeCount() const noexcept { return free_.length(); }
  std::size_t madeCount() const noexcept { return all_.size(); }

  // Applies `f` to every object the pool made except the filler, in order
  // of making.
  template <class F>
  void forEachMade(F&& f) {
    for (std::size_t i = 1; i < all_.size(); i++) f(*all_[i]);
  }
  // Puts every object the pool made back on the free list, in order of
  // making (the newest is handed out first); the objects are not touched.
  void reclaimAll() {
    free_.clear();
    for (std::size_t i = 1; i < all_.size(); i++) free_.push(all_[i].get());
  }

 private:
  T* own(std::unique_ptr<T> p) {
    T* raw = p.get();
    all_.push_back(std::move(p));
    return raw;
  }

  allocator allocator_;
  std::vector<std::unique_ptr<T>> all_;  // declared before free_: the filler goes here first
  Arraystack::tArrayStack<T*> free_;
};

}  // namespace Objpool
