// What each D action does to the dialogues the compiler holds (phase 5),
// except chains and interjections (dc_chain.cpp).
//
// States are named by label (resolve_label), transitions by their number
// within the state. Transitions are shared records: a change through one
// state shows in every state that holds the same transition.

#include <algorithm>

#include "core/key.h"
#include "core/regexp.h"
#include "core/util_parse.h"
#include "scripts/dc.h"

namespace Dc {

namespace {

[[noreturn]] void out_of_range() { throw Invalid_argument("index out of bounds"); }

// Throws Not_found when the name is not in loaded_dlgs, so the dialogue must be loaded before an
// action reaches it. The reference returned is to the held dialogue itself, so edits made through
// it stay.
Dlg::dlg& registered(const std::string& name) {
  Dlg::dlg* d = loaded_dlgs.find(name);
  if (!d) throw Not_found();
  return *d;
}

// The strict way to a state: a bad index throws and ends the action. extend() and replace() check
// the range themselves instead, because they warn and go on with the next state.
Dlg::state& state_at(Dlg::dlg& d, int s) {
  if (s < 0 || static_cast<std::size_t>(s) >= d.dialogue_states.size()) out_of_range();
  return *d.dialogue_states[s];
}

int state_count(const Dlg::dlg& d) { return static_cast<int>(d.dialogue_states.size()); }

// The transitions a number list selects: all of them when the list is
// empty, else each listed number in order, skipping those the state does
// not have.
std::vector<Dlg::trans_ptr> selected(const Dlg::state& s, const std::vector<int>& numbers) {
  // The copied list still points at the state's own transitions, so callers edit the dialogue and
  // not a copy.
  if (numbers.empty()) return s.state_transitions;
  std::vector<Dlg::trans_ptr> out;
  // A number listed twice is taken twice. For a state with 3 transitions, the list 0, 0, 7 gives
  // transition 0 two times and drops 7.
  for (int n : numbers)
    if (n >= 0 && static_cast<std::size_t>(n) < s.state_transitions.size()) out.push_back(s.state_transitions[n]);
  return out;
}

// The added text goes first and the old follows on a new line: "A" before "B" gives "A\r\nB". With
// no old text the result is "A" alone, but an old text that is present and empty still gets the
// line break.
std::string joined_before(const std::string& added, const std::optional<std::string>& old) {
  return old ? added + "\r\n" + *old : added;
}

// A transition number written as a word; outside any parse, so the parse
// error is told here rather than with a position.
int transition_number(const std::string& word) {
  if (auto n = Util::int_of_string_opt(word)) return *n;
  Util::log_and_print("ERROR: ADD_TRANS_TRIGGER transition number [%s]: Not An Integer\n", word);
  throw Parsing::Parse_error();
}

// The FLAGS value of ALTER_TRANS. Text that is not an integer throws instead of falling back to a
// default.
int flags_value(const std::string& value) {
  if (auto n = Util::int_of_string_opt(value)) return *n;
  throw Failure("int_of_string");
}

// ---------------------------------------------------------------------------

template <class Extend>
void extend(Load::game& g, Extend& a, bool top) {
  // Inserts the new transitions as one block, in their given order, into each listed state. Labels
  // are resolved one by one, so a state out of range costs a warning while the others are still
  // extended.
  const char* kind = top ? "EXTEND_TOP" : "EXTEND_BOTTOM";
  Dlg::dlg& d = registered(a.target_dlg);
  for (const auto& label : a.state_labels) {
    const int s = resolve_label(a.target_dlg, label, g);
    if (s < 0 || s >= state_count(d)) {
      Util::log_or_print("WARNING: %s state #%d out of range 0-%d, SKIPPED\n", kind, s, state_count(d));
      continue;
    }
    auto& ts = d.dialogue_states[s]->state_transitions;
    const int n = static_cast<int>(ts.size());
    int at = top ? 0 : n;
    // The position counts from the end named by the action. With 3 transitions, position 1 inserts
    // at index 1 for EXTEND_TOP and at 3 - 1 = 2 for EXTEND_BOTTOM. Position 5 is first cut to 2,
    // which gives index 2 at the top and 1 at the bottom.
    if (a.position) {
      int p = *a.position;
      if (p < 0) throw Failure(Util::sprintf("%s #position must be non-negative", kind));
      if (p >= n) {
        Util::log_or_print("WARNING: %s #position %d out of range 0-%d\n", kind, p, n);
        p = n - 1;
      }
      // Reached with -1 when the state has no transitions: any position is then too large and is
      // cut to n - 1. Without a position, an empty state is extended normally.
      if (p < 0) out_of_range();
      at = top ? p : n - p;
    }
    // Pointers are inserted, not copies, so all the listed states now hold the same new
    // transitions and a later change through one shows in the others.
    ts.insert(ts.begin() + at, a.new_transitions.begin(), a.new_transitions.end());
  }
}

void replace(Load::game& g, Replace& a) {
  Dlg::dlg& d = registered(a.target_dlg);
  // The dialogue's weights are trivial when every state with a trigger is
  // weighted by its place among those states.
  int deviations = 0, triggered = 0;
  // Counted before any state is replaced, so one verdict holds for the whole action. Weights 0, 1,
  // 2 give no deviation; 0, 2, 1 give two. A state with a trigger but no weight takes a place
  // without counting as a deviation.
  for (const auto& s : d.dialogue_states) {
    if (s->entry_trigger.empty()) continue;
    if (s->trigger_weight && *s->trigger_weight != triggered) ++deviations;
    ++triggered;
  }
  for (const auto& ns : a.new_states) {
    const int s = resolve_label(a.target_dlg, ns->state_label, g);
    if (s < 0 || s >= state_count(d)) {
      Util::log_or_print("WARNING: REPLACE %d out of range 0-%d\n", s, state_count(d));
      continue;
    }
    // Read before put_state changes what this index holds; the value is needed afterwards for the
    // new state.
    const std::optional<int> old = d.dialogue_states[s]->trigger_weight;
    const std::optional<int> wanted = ns->trigger_weight;
    // The weights only decide which warning is told. With trivial weights, any weight given in the
    // replacement is reported as ignored; otherwise a missing or different one is reported, and an
    // equal one passes silently.
    if (deviations == 0) {
      if (old && wanted)
        Util::log_or_print(
            "WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  DLG has trivial weights, using weight "
            "from DLG (%d).  Use SET_WEIGHT if you want to change state weights.\n",
            s, *wanted, *old);
    } else if (old) {
      if (!wanted)
        Util::log_or_print(
            "WARNING: REPLACE specifies no WEIGHT for state %d and DLG uses non-trivial weights.  Using weight from "
            "DLG (%d). [%d]\n",
            s, *old, deviations);
      else if (*wanted != *old)
        Util::log_or_print(
            "WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  Using weight from DLG (%d).  Use "
            "SET_WEIGHT if you want to change state weights. [%d]\n",
            s, *wanted, *old, deviations);
    }
    put_state(a.target_dlg, s, ns);
    // The old weight is carried over in both cases, so that replacing a state leaves the order of
    // weights as it was. SET_WEIGHT is the action that changes it.
    ns->trigger_weight = old;
  }
}

void alter(Load::game& g, const AlterTrans& a) {
  Dlg::dlg& d = registered(a.target_dlg);
  for (const auto& label : a.state_labels) {
    Dlg::state& s = state_at(d, resolve_label(a.target_dlg, label, g));
    for (const auto& t : selected(s, a.transition_numbers)) {
      // Alterations apply in order, so the last one to write a field wins; the three journal names
      // share one field. An unknown name throws when it is reached, and the alterations before it
      // remain applied.
      for (const auto& [name, value] : a.alterations) {
        const std::string key = Util::uppercase(name);
        if (key == "TRIGGER") t->transition_trigger = value;
        else if (key == "ACTION") t->transition_action = value;
        else if (key == "REPLY") t->reply_text = get_lse(value);
        else if (key == "JOURNAL") t->journal_entry = std::pair{Dlg::journal_kind::Journal, get_lse(value)};
        else if (key == "SOLVED_JOURNAL") t->journal_entry = std::pair{Dlg::journal_kind::SolvedJournal, get_lse(value)};
        else if (key == "UNSOLVED_JOURNAL")
          t->journal_entry = std::pair{Dlg::journal_kind::UnsolvedJournal, get_lse(value)};
        else if (key == "FLAGS") t->transition_flags = flags_value(value);
        else if (key == "EPILOGUE") t->next_target = get_next(value, a.target_dlg);
        else throw Failure(Util::sprintf("DCUnknown ALTER_TRANS command: %s", name));
      }
    }
  }
}

void replace_in_action(const Regexp::regexp& re, const std::string& by, Dlg::trans& t) {
  // An absent action stays absent, even for a pattern that could match empty text.
  if (!t.transition_action) return;
  if (Util::debug_mode) Util::log_and_print("~%s~\n", *t.transition_action);
  t.transition_action = Regexp::global_replace(re, by, *t.transition_action);
}

// The game's dialogues whose names one of the patterns matches from their
// first character, without regard to case, in the reverse order of the
// resource index; each is loaded. Dialogues found only in override folders
// are not listed in the index, so not found.
std::vector<std::string> dialogues_matching(Load::game& g, const char* who, const std::vector<std::string>& patterns) {
  std::vector<Regexp::regexp> res;
  for (const auto& p : patterns) res.push_back(Regexp::compile_case_fold(p));
  std::vector<std::string> found;
  for (const std::string& file : Key::list_of_key_resources(g.key)) {
    auto [name, ext] = Util::split(Util::uppercase(file));
    if (ext != "DLG") continue;
    if (std::none_of(res.begin(), res.end(), [&](const Regexp::regexp& re) { return Regexp::string_match(re, name).has_value(); }))
      continue;
    // Callers pass each returned name to registered(), which needs the dialogue to be loaded
    // already.
    make_available(who, g, name, false);
    found.push_back(name);
  }
  std::reverse(found.begin(), found.end());
  return found;
}

void replace_action_text(Load::game& g, const ReplaceActionText& a) {
  const Regexp::regexp re = Regexp::compile(a.old_text);
  // Without use_regexp the targets are plain names and nothing is loaded here, so one that is not
  // loaded makes registered() throw.
  const std::vector<std::string> names =
      a.use_regexp ? dialogues_matching(g, "REPLACE_ACTION_TEXT", a.target_dlgs) : a.target_dlgs;
  for (const auto& name : names)
    for (const auto& s : registered(name).dialogue_states)
      for (const auto& t : s->state_transitions) replace_in_action(re, a.new_text, *t);
}

void replace_trigger_text(Load::game& g, const ReplaceTriggerText& a) {
  const Regexp::regexp re = Regexp::compile(a.old_text);
  const std::vector<std::string> names =
      a.use_regexp ? dialogues_matching(g, "REPLACE_TRIGGER_TEXT", {a.target_dlg}) : std::vector{a.target_dlg};
  for (const auto& name : names) {
    for (const auto& s : registered(name).dialogue_states) {
      if (Util::debug_mode) Util::log_and_print("~%s~\n", s->entry_trigger);
      // The entry trigger is a plain string, so the replacement runs even on an empty one. A
      // transition's trigger is optional and is skipped below when absent.
      s->entry_trigger = Regexp::global_replace(re, a.new_text, s->entry_trigger);
      for (const auto& t : s->state_transitions) {
        if (!t->transition_trigger) continue;
        if (Util::debug_mode) Util::log_and_print("~%s~\n", *t->transition_trigger);
        t->transition_trigger = Regexp::global_replace(re, a.new_text, *t->transition_trigger);
      }
    }
  }
}

}  // namespace

void process_action(Load::game& g, d_action& action) {
  // One overload for each kind of action. std::visit must be able to call the visitor with every
  // alternative of d_action, so a new kind needs an overload here before this compiles.
  struct Visit {
    Load::game& g;
    void operator()(Create&) const {}
    void operator()(AppendEarly&) const {}
    void operator()(Append& a) const {
      for (const auto& s : a.new_states) append_state(a.target_dlg, s);
    }
    void operator()(ExtendBottom& a) const { extend(g, a, false); }
    void operator()(ExtendTop& a) const { extend(g, a, true); }
    void operator()(Replace& a) const { replace(g, a); }
    // An index outside the dialogue throws here, as in the other single-state edits that go
    // through state_at.
    void operator()(ReplaceSay& a) const {
      Dlg::dlg& d = registered(a.target_dlg);
      state_at(d, resolve_label(a.target_dlg, a.state_ref, g)).say_text = a.new_say;
    }
    void operator()(AddTransTrigger& a) const {
      Dlg::dlg& d = registered(a.target_dlg);
      for (const auto& label : a.state_labels) {
        Dlg::state& s = state_at(d, resolve_label(a.target_dlg, label, g));
        // All references for a state are checked before any of its transitions changes. Unlike
        // selected(), a number the state does not have throws; states handled earlier in the list
        // keep their new triggers.
        std::vector<Dlg::trans_ptr> picked;
        if (a.trans_refs.empty()) picked = s.state_transitions;
        for (const auto& ref : a.trans_refs) {
          const int n = transition_number(ref);
          if (n < 0 || static_cast<std::size_t>(n) >= s.state_transitions.size()) out_of_range();
          picked.push_back(s.state_transitions[n]);
        }
        for (const auto& t : picked) t->transition_trigger = joined_before(a.trigger_text, t->transition_trigger);
      }
    }
    void operator()(AddTransAction& a) const {
      Dlg::dlg& d = registered(a.target_dlg);
      for (const auto& label : a.state_labels) {
        Dlg::state& s = state_at(d, resolve_label(a.target_dlg, label, g));
        for (const auto& t : selected(s, a.transition_numbers))
          t->transition_action = joined_before(a.action_text, t->transition_action);
      }
    }
    void operator()(AlterTrans& a) const { alter(g, a); }
    void operator()(ReplaceTransAction& a) const {
      const Regexp::regexp re = Regexp::compile(a.old_text);
      Dlg::dlg& d = registered(a.target_dlg);
      for (const auto& label : a.state_labels) {
        Dlg::state& s = state_at(d, resolve_label(a.target_dlg, label, g));
        for (const auto& t : selected(s, a.transition_numbers)) replace_in_action(re, a.new_text, *t);
      }
    }
    void operator()(ReplaceStateTrigger& a) const {
      Dlg::dlg& d = registered(a.target_dlg);
      for (const auto& label : a.state_labels) state_at(d, resolve_label(a.target_dlg, label, g)).entry_trigger = a.trigger_text;
    }
    void operator()(AddStateTrigger& a) const {
      Dlg::dlg& d = registered(a.target_dlg);
      for (const auto& label : a.state_labels) {
        Dlg::state& s = state_at(d, resolve_label(a.target_dlg, label, g));
        // Unlike joined_before, this adds the line break even when the state had no trigger, since
        // an empty string stands for none.
        s.entry_trigger = a.trigger_text + "\r\n" + s.entry_trigger;
      }
    }
    void operator()(SetWeight& a) const {
      Dlg::dlg& d = registered(a.target_dlg);
      state_at(d, resolve_label(a.target_dlg, a.state_ref, g)).trigger_weight = a.new_weight;
    }
    void operator()(Chain& a) const { process_chain(a.spec); }
    void operator()(ReplaceActionText& a) const { replace_action_text(g, a); }
    void operator()(ReplaceTriggerText& a) const { replace_trigger_text(g, a); }
    // With an interjection variable, process_chain3 comes back into process_action with an
    // ExtendBottom, so this function must stay re-entrant.
    void operator()(Chain3& a) const { process_chain3(g, a.spec); }
  };
  std::visit(Visit{g}, action);
}

// ---------------------------------------------------------------------------
// ALTER_TRANS values

Dlg::tlk_string get_lse(const std::string& value) {
  // "#12" becomes TlkIndex 12 and "@12" becomes TransRef 12. When no integer follows the sign, as
  // in "#abc", the whole value, sign included, is taken as literal text.
  if (!value.empty() && (value[0] == '#' || value[0] == '@')) {
    if (auto n = Util::int_of_string_opt(std::string_view(value).substr(1))) {
      if (value[0] == '#') return Dlg::TlkIndex{*n};
      return Dlg::TransRef{*n};
    }
  }
  return Dlg::local_string(value);
}

std::vector<std::string> split_at_blanks(const std::string& value) {
  std::vector<std::string> words;
  // One leading blank is dropped; after that each blank ends a word. So " a b" gives "a", "b",
  // while two blanks in a row give an empty word between them. A trailing blank adds nothing, and
  // an empty value gives no words.
  std::size_t from = value.empty() || value[0] != ' ' ? 0 : 1;
  while (from < value.size()) {
    const std::size_t blank = value.find(' ', from);
    if (blank == std::string::npos) {
      words.push_back(value.substr(from));
      break;
    }
    words.push_back(value.substr(from, blank - from));
    from = blank + 1;
  }
  return words;
}

Dlg::trans_next get_next(const std::string& value, const std::string& dlg_name) {
  // The number of words alone picks the target; the first word is not looked at. With dlg_name
  // "foo", "GOTO s1" leads to state s1 of FOO and "EXTERN bar s1" to s1 of BAR. Dialogue names are
  // uppercased, labels kept as written.
  const std::vector<std::string> w = split_at_blanks(value);
  switch (w.size()) {
    case 1: return Dlg::Exit{};
    case 2: return Dlg::Symbolic{Util::uppercase(dlg_name), w[1], false};
    case 3: return Dlg::Symbolic{Util::uppercase(w[1]), w[2], false};
    default: throw Failure("unknown transition in ALTER_STRING");
  }
}

}  // namespace Dc
