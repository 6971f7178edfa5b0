// Dialogues built in memory for the tests of the emitter and the dialogue
// modes: transitions from named fields, states, and whole dialogues whose
// states are labelled with their numbers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scripts/dlg.h"

namespace Test {

struct Tr {
  std::optional<int> reply = std::nullopt;
  std::optional<std::pair<Dlg::journal_kind, int>> journal = std::nullopt;
  std::optional<std::string> trigger = std::nullopt;
  std::optional<std::string> action = std::nullopt;
  Dlg::trans_next next = Dlg::Exit{};
  int flags = 0;
};

inline Dlg::trans_ptr trans(Tr t) {
  auto p = std::make_shared<Dlg::trans>();
  p->transition_flags = t.flags;
  if (t.reply) p->reply_text = Dlg::TlkIndex{*t.reply};
  if (t.journal) p->journal_entry = std::pair{t.journal->first, Dlg::tlk_string(Dlg::TlkIndex{t.journal->second})};
  p->transition_trigger = std::move(t.trigger);
  p->transition_action = std::move(t.action);
  p->next_target = std::move(t.next);
  return p;
}

inline Dlg::state_ptr state(Dlg::tlk_string say, std::string trigger, std::optional<int> weight,
                            std::vector<Dlg::trans_ptr> ts) {
  auto s = Dlg::make_state_trans(std::move(say), "0", std::move(ts));
  s->entry_trigger = std::move(trigger);
  s->trigger_weight = weight;
  return s;
}
inline Dlg::state_ptr state(int say, std::string trigger, std::optional<int> weight,
                            std::vector<Dlg::trans_ptr> ts) {
  return state(Dlg::TlkIndex{say}, std::move(trigger), weight, std::move(ts));
}

inline Dlg::dlg dialogue(std::string name, std::vector<Dlg::state_ptr> states, int flags = 0) {
  Dlg::dlg d;
  d.dialogue_name = std::move(name);
  d.dialogue_states = std::move(states);
  d.dialogue_flags = flags;
  for (std::size_t i = 0; i < d.dialogue_states.size(); ++i) d.dialogue_states[i]->state_label = std::to_string(i);
  return d;
}

// The file's bytes (the dialogue is relabelled by the writer).
inline std::string dlg_bytes(Dlg::dlg d) {
  std::string out;
  Dlg::save_dlg(d, out);
  return out;
}

// The emitter's switches and run-wide state at their start values, before
// and after a test.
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
