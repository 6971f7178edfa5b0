// The parse-time effects of TP2 sources on the program's state.

#include "core/modder.h"
#include "scripts/dc.h"
#include "scripts/dlg.h"
#include "tp2/tp_build.h"

namespace Tp {

Dlg::tlk_string Program_effects::translation(int number) {
  return Dc::resolve_string_while_loading(Dlg::TransRef{number});
}

void Program_effects::force_string(int index, const Dlg::tlk_string& string) {
  if (!Dc::game_while_loading) throw Failure("cannot set strings at this point: no game loaded");
  // A reference to a string queued as new in this run (what @M becomes when
  // its translation is not in dialog.tlk yet) has no entry to copy: the
  // entry takes the queued text itself, which stays queued. Copying would
  // fail as out of range, so !N @M would work or not depending on whether
  // the translation already stood in the table.
  if (const auto* ref = std::get_if<Dlg::TlkIndex>(&string))
    if (const Tlk::lse* queued = Dc::new_string_by_index(ref->index)) {
      Dc::set_string(*Dc::game_while_loading, index, Dlg::LocalString{*queued},
                     Dc::strref_operand::copy_entry);
      return;
    }
  Dc::set_string_while_loading(index, string);
}

void Program_effects::literal(const Dlg::tlk_string& string) { Dlg::collect_string(string); }

void Program_effects::modder(const list<std::pair<std::string, std::string>>& levels) {
  // set_modder gives every option its default level before it applies the
  // pairs, so a file's checks do not depend on a MODDER flag read earlier.
  Modder::set_modder(levels.to_vector());
}

}  // namespace Tp
