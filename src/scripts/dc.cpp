// The names of D actions and the run-wide counters of generated chain
// labels and chain lines.

#include "scripts/dc.h"

namespace Dc {

const char* action_name(const d_action& a) {
  static constexpr const char* names[] = {
      "CREATE",           "APPEND",           "APPEND_EARLY",         "EXTEND_BOTTOM",
      "EXTEND_TOP",       "REPLACE",          "REPLACE_SAY",          "ADD_TRANS_TRIGGER",
      "ADD_TRANS_ACTION", "ALTER_TRANS",      "REPLACE_TRANS_ACTION", "REPLACE_STATE_TRIGGER",
      "ADD_STATE_TRIGGER", "SET_WEIGHT",      "CHAIN",                "REPLACE_ACTION_TEXT",
      "REPLACE_TRIGGER_TEXT", "CHAIN3",
  };
  static_assert(std::size(names) == std::variant_size_v<d_action>);
  return names[a.index()];
}

namespace {
int chain_label_counter = 0;
int chain_line_counter = 0;
}  // namespace

std::string chain_label() { return "!chain_" + std::to_string(++chain_label_counter); }

int get_c3du_counter() { return chain_line_counter++; }

}  // namespace Dc
