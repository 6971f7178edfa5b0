// The parse-time effects of TP2 sources on the program's state.

#include "core/modder.h"
#include "tp2/tp_build.h"

namespace Tp {

Dlg::tlk_string Program_effects::translation(int number) { return Dlg::TransRef{number}; }

void Program_effects::force_string(int, const Dlg::tlk_string&) {
  throw Failure("cannot set strings at this point: no game loaded");
}

void Program_effects::literal(const Dlg::tlk_string&) {}

void Program_effects::modder(const list<std::pair<std::string, std::string>>& levels) {
  // set_modder gives every option its default level before it applies the
  // pairs, so a file's checks do not depend on a MODDER flag read earlier.
  Modder::set_modder(levels.to_vector());
}

}  // namespace Tp
