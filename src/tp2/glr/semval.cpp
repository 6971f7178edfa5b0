#include "tp2/glr/semval.h"

#include <string>

#include "core/errors.h"

namespace Semval {

const char* value::type_name() const noexcept {
  switch (kind_) {
    case unit:
      return "unit";
    case integer:
      return "integer";
    case object:
      return u_.obj->type().name();
  }
  return "?";
}

void value::wrong_type(const std::type_info& wanted) const {
  throw Failure(std::string("semantic value holds ") + type_name() + ", not " + wanted.name());
}

cons_cell::~cons_cell() {
  // A cell that only this list keeps is emptied before it dies, so its own
  // destructor finds nothing behind it: the chain goes without recursion.
  value rest = std::move(tail);
  while (rest.kind_ == value::object && rest.u_.obj->refs == 1 && rest.holds<cons_cell>()) {
    auto* next = static_cast<value::holder<cons_cell>*>(rest.u_.obj);
    value after = std::move(next->item.tail);
    rest = std::move(after);
  }
}

value cons(value head, value tail) {
  if (!tail.is_unit() && !is_cons(tail)) throw Failure("cons onto a value that is no list");
  return value::make<cons_cell>(std::move(head), std::move(tail));
}

std::size_t length(const value& list) {
  std::size_t n = 0;
  for_each(list, [&n](const value&) { n++; });
  return n;
}

}  // namespace Semval
