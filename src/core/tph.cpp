#include "core/tph.h"

namespace Tph {

// Indents the first column of a 2DA row by the width of the row above's
// leading blanks; the interpreter includes it with qv#pretty_print_indent
// holding the row number.
static const char pretty_print[] =
    "\n"
    "\t\tREAD_2DA_ENTRY qv#pretty_print_indent + 1 0 0 qv#pretty_print_dmp\n"
    "\t\tSET_2DA_ENTRY_LATER qv#pretty_print_dmp2 qv#pretty_print_indent + 1 0 ~%qv#pretty_print_dmp%~\n"
    "\t\tSET_2DA_ENTRIES_NOW qv#pretty_print_dmp2 0\n"
    "\t\tREAD_2DA_ENTRY qv#pretty_print_indent 0 0 ~qv#pretty_print_header~\n"
    "\t\tREPLACE_EVALUATE ~^\\(%qv#pretty_print_header%  *\\)~ BEGIN\n"
    "\t\tSPACES somespace ~%MATCH1%~\n"
    "\t\tEND ~%MATCH1%~\n"
    "\t\tSET_2DA_ENTRY qv#pretty_print_indent 0 0 ~%somespace%%qv#pretty_print_header%~\n"
    "\t";

const std::vector<std::pair<std::string, std::string>>& builtin_files() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"qv#pretty_print.tpp", std::string(pretty_print, sizeof pretty_print - 1)},
  };
  return files;
}

}  // namespace Tph
