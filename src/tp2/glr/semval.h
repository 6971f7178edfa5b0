// Semval: the semantic values that the GLR engine carries for its grammar.
//
// A value is the unit value, a 64-bit integer or a shared, immutable object
// of any type. Copying a value copies a pointer and counts a reference; an
// object is destroyed with its last value. Nothing can change an object
// through a value, which is what lets the engine hand one value to two
// readings of an ambiguous input: a semantic action reads its operands and
// builds a new object, it never edits or moves out of one.
//
//   Semval::value v = Semval::value::make<Tp::action>(...);   // one allocation
//   const Tp::action& a = v.get<Tp::action>();               // checked type
//   Semval::value n = Semval::value::of_int(5);              // no allocation
//
// Persistent lists (cons, for_each, length) share their tails, so a list
// rule adds one cell per element, and a list of any length is destroyed
// without recursion. Single-threaded: reference counts are plain integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <typeinfo>
#include <utility>

namespace Semval {

class value {
 public:
  value() noexcept = default;  // the unit value
  value(const value& o) noexcept : kind_(o.kind_), u_(o.u_) {
    if (kind_ == object) ++u_.obj->refs;
  }
  value(value&& o) noexcept : kind_(o.kind_), u_(o.u_) { o.kind_ = unit; }
  value& operator=(const value& o) noexcept {
    value(o).swap(*this);
    return *this;
  }
  value& operator=(value&& o) noexcept {
    value(std::move(o)).swap(*this);
    return *this;
  }
  ~value() {
    if (kind_ == object && --u_.obj->refs == 0) delete u_.obj;
  }
  void swap(value& o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(u_, o.u_);
  }

  static value of_int(std::int64_t i) noexcept {
    value v;
    v.kind_ = integer;
    v.u_.i = i;
    return v;
  }
  // A new shared object of type T made from `args`.
  template <class T, class... A>
  static value make(A&&... args) {
    value v;
    v.u_.obj = new holder<T>(std::forward<A>(args)...);
    v.kind_ = object;
    return v;
  }

  bool is_unit() const noexcept { return kind_ == unit; }
  bool is_int() const noexcept { return kind_ == integer; }
  template <class T>
  bool holds() const noexcept {
    return kind_ == object && u_.obj->type() == typeid(T);
  }
  // The integer; any other value is a program fault (Failure).
  std::int64_t as_int() const {
    if (kind_ != integer) wrong_type(typeid(std::int64_t));
    return u_.i;
  }
  // The object of type T; any other value is a program fault (Failure).
  template <class T>
  const T& get() const {
    if (!holds<T>()) wrong_type(typeid(T));
    return static_cast<const holder<T>*>(u_.obj)->item;
  }
  // Whether two values are the same value: the same integer, both unit, or
  // the very same object.
  bool same(const value& o) const noexcept {
    if (kind_ != o.kind_) return false;
    if (kind_ == integer) return u_.i == o.u_.i;
    return kind_ == unit || u_.obj == o.u_.obj;
  }
  // References to the object (0 for the unit value and integers).
  long use_count() const noexcept { return kind_ == object ? u_.obj->refs : 0; }
  // The name of the held type, for messages.
  const char* type_name() const noexcept;

 private:
  struct holder_base {
    long refs = 1;
    virtual ~holder_base() = default;
    virtual const std::type_info& type() const noexcept = 0;
  };
  template <class T>
  struct holder final : holder_base {
    template <class... A>
    explicit holder(A&&... a) : item(std::forward<A>(a)...) {}
    const std::type_info& type() const noexcept override { return typeid(T); }
    T item;  // only ever handed out as const
  };
  friend struct cons_cell;

  [[noreturn]] void wrong_type(const std::type_info& wanted) const;

  enum kind_t : std::uint8_t { unit, integer, object };
  kind_t kind_ = unit;
  union {
    std::int64_t i;
    holder_base* obj;
  } u_{};
};

// ---------------------------------------------------------------------------
// Persistent lists: the unit value is the empty list; cons puts an element in
// front of a list without copying it.

struct cons_cell {
  value head;
  value tail;
  cons_cell(value h, value t) noexcept : head(std::move(h)), tail(std::move(t)) {}
  cons_cell(const cons_cell&) = delete;
  cons_cell& operator=(const cons_cell&) = delete;
  // Unlinks the cells that only this one keeps, one after the other.
  ~cons_cell();
};

value cons(value head, value tail);
// Whether `v` is a list cell (false for the empty list).
inline bool is_cons(const value& v) noexcept { return v.holds<cons_cell>(); }
// The elements from the front; `list` must be a list.
template <class F>
void for_each(const value& list, F&& f) {
  const value* p = &list;
  while (!p->is_unit()) {
    const cons_cell& c = p->get<cons_cell>();
    f(c.head);
    p = &c.tail;
  }
}
std::size_t length(const value& list);

}  // namespace Semval
