// Ids: the entries of IDS files, the games' tables of numbers and symbolic
// names; ACTION.IDS and TRIGGER.IDS also give each action's and trigger's
// formal arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ids {

enum class arg_kind { Object, Action, Point, String, Integer };

struct formal_arg {
  arg_kind kind = arg_kind::Object;
  std::string name;      // possibly empty
  std::string ids_file;  // the IDS file (no extension) of its symbols; empty when none
  bool operator==(const formal_arg&) const = default;
};

struct ids_entry {
  std::int32_t number = 0;
  std::string symbol;               // possibly empty
  std::vector<formal_arg> formals;  // in source order
  bool operator==(const ids_entry&) const = default;
};

// "object", "action", "point", "string" or "integer".
const char* print_arg_kind(arg_kind k);

}  // namespace Ids
