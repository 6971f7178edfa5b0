// The D emitter's switches and run-wide state at their start values, before
// and after a test.
#pragma once

#include "scripts/dlg.h"

namespace Test {

struct Emit_state {
  Emit_state() { reset(); }
  ~Emit_state() { reset(); }
  static void reset() {
    Dlg::emit_from = true;
    Dlg::emit_comments = true;
    Dlg::emit_text = false;
    Dlg::emit_selected_states = false;
    Dlg::states_to_emit.clear();
    Dlg::emit_tra_refs = false;
    Dlg::reset_tra_numbering();
    Dlg::reached_from.clear();
  }
};

}  // namespace Test
