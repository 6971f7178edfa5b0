/*
 * Gives the fixed lowercase word for an argument kind.
 */
#include "scripts/ids.h"

namespace Ids {

const char* print_arg_kind(arg_kind k) {
  switch (k) {
    case arg_kind::Object: return "object";
    case arg_kind::Action: return "action";
    case arg_kind::Point: return "point";
    case arg_kind::String: return "string";
    case arg_kind::Integer: return "integer";
  }
  // Reached only when k matches no enumerator; it then prints as "object".
  return "object";
}

}  // namespace Ids
