// Modder checks: the level table and the two reporting calls.

#include "core/modder.h"

#include <map>

#include "core/util.h"

namespace Modder {

namespace {

std::map<std::string, level>& table() {
  static std::map<std::string, level> t;
  return t;
}

}  // namespace

const std::vector<std::string>& options() {
  static const std::vector<std::string> o = {"SETUP_TRA", "AREA_VARIABLES", "MISSING_EXTERN",
                                             "MISSING_RESREF", "ICT2_ACTIONS"};
  return o;
}

// Each call starts afresh: options not named in opts go back to WARN, and a pair given later
// overrides an earlier one for the same option. Names and levels are compared in upper case.
void set_modder(const std::vector<std::pair<std::string, std::string>>& opts) {
  Util::modder_mode = true;
  auto& t = table();
  t.clear();
  for (const auto& o : options()) t[o] = level::WARN;
  for (const auto& [option, lvl] : opts) {
    std::string l = Util::uppercase(lvl);
    level v;
    if (l == "FAIL")
      v = level::FAIL;
    else if (l == "NONE")
      v = level::NONE;
    else if (l == "WARN")
      v = level::WARN;
    else
      throw Failure("Unknown MODDER mode: " + lvl);
    std::string name = Util::uppercase(option);
    auto it = t.find(name);
    if (it == t.end()) throw Failure("Unknown MODDER option: " + name);
    it->second = v;
  }
}

// With modder mode off the answer is NONE whatever the table holds, which silences both reporting
// calls. A name not in the table counts as WARN.
level get(const std::string& option) {
  if (!Util::modder_mode) return level::NONE;
  const auto& t = table();
  auto it = t.find(Util::uppercase(option));
  return it == t.end() ? level::WARN : it->second;
}

void handle_deb(const std::string& option, const std::string& message) {
  level l = get(option);
  if (l == level::NONE) return;
  // Logged before the level is acted on, so the message is out even when FAIL throws; WARN records
  // the error and lets the run go on.
  Util::log_and_print("%s", message);
  if (l == level::WARN) Util::set_errors_here();
  if (l == level::FAIL) throw Modder_error(message);
}

// WARN and FAIL are treated alike here: the message is printed, with no error recorded and no
// Modder_error thrown.
void handle_msg(const std::string& option, const std::string& message) {
  if (get(option) != level::NONE) Util::log_and_print("%s", message);
}

}  // namespace Modder
