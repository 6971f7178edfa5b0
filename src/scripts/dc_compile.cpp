// The D compiler's driver: the phases over a list of actions, the table of
// dialogues it builds, loading dialogues from the game, COPY_TRANS
// expansion, and the last phase that resolves labels and texts.
//
// A compile must stay linear in the size of the dialogues: labels are found
// through an index per dialogue, and what is asked of the game (does a
// dialogue exist, its copy for COPY_TRANS) is asked once per compile.

#include <algorithm>

#include "core/modder.h"
#include "core/stats.h"
#include "core/util_parse.h"
#include "scripts/dc.h"

namespace Dc {

// ---------------------------------------------------------------------------
// The table of dialogues

Dlg::dlg* dlg_table::find(std::string_view name) {
  auto it = where_.find(Util::uppercase(name));
  return it == where_.end() ? nullptr : &dlgs_[it->second];
}

const Dlg::dlg* dlg_table::find(std::string_view name) const {
  auto it = where_.find(Util::uppercase(name));
  return it == where_.end() ? nullptr : &dlgs_[it->second];
}

Dlg::dlg& dlg_table::add(Dlg::dlg d) {
  std::string key = Util::uppercase(d.dialogue_name);
  if (where_.count(key)) throw Invalid_argument("dialogue " + key + " registered twice");
  where_.emplace(std::move(key), dlgs_.size());
  dlgs_.push_back(std::move(d));
  return dlgs_.back();
}

void dlg_table::clear() {
  dlgs_.clear();
  where_.clear();
}

namespace {

// ---------------------------------------------------------------------------
// What one compile remembers

// The states of one dialogue by label. Appended states are indexed when the
// index is next used; a state put in place of another goes through
// put_state, which keeps the index true.
struct Label_index {
  std::size_t covered = 0;
  std::unordered_map<std::string, std::vector<int>> by_label;

  void catch_up(const Dlg::dlg& d) {
    if (covered > d.dialogue_states.size()) {
      covered = 0;
      by_label.clear();
    }
    for (; covered < d.dialogue_states.size(); ++covered)
      by_label[d.dialogue_states[covered]->state_label].push_back(static_cast<int>(covered));
  }
};

struct Compile_memory {
  bool active = false;  // inside dc: the game does not change under us
  std::unordered_map<const Dlg::dlg*, Label_index> labels;
  std::unordered_map<std::string, bool> exists;  // upper-cased name: NAME.DLG exists, not empty
  std::unordered_map<std::string, bool> found;   // upper-cased name: NAME.DLG can be read
  std::unordered_map<std::string, Dlg::dlg> copies;  // read for COPY_TRANS, not registered

  void clear() {
    labels.clear();
    exists.clear();
    found.clear();
    copies.clear();
  }
};

Compile_memory& memory() {
  static Compile_memory m;
  return m;
}

struct Compile_scope {
  Compile_scope() {
    memory().clear();
    memory().active = true;
  }
  ~Compile_scope() {
    memory().active = false;
    memory().clear();
  }
};

Dlg::dlg& registered(const std::string& name) {
  Dlg::dlg* d = loaded_dlgs.find(name);
  if (!d) throw Not_found();
  return *d;
}

}  // namespace

void clear_state() {
  pending_d_actions.clear();
  memory().labels.clear();
  loaded_dlgs.clear();
}

// ---------------------------------------------------------------------------
// Dialogues from the game

void make_available(const std::string& who, Load::game& g, const std::string& name, bool may_be_missing) {
  if (loaded_dlgs.contains(name)) return;
  Compile_memory& m = memory();
  const std::string key = Util::uppercase(name);
  if (auto it = m.copies.find(key); m.active && it != m.copies.end()) {
    Dlg::dlg d = std::move(it->second);
    m.copies.erase(it);
    loaded_dlgs.add(std::move(d));
    return;
  }
  try {
    if (may_be_missing) Load::skip_next_load_error = true;
    std::string bytes = Load::load_resource(who, g, true, name, "DLG").first;
    loaded_dlgs.add(Dlg::load_dlg(name, bytes));
  } catch (...) {
    Load::skip_next_load_error = false;
    if (Util::debug_mode) Util::log_and_print("File %s is missing.\n", name);
    if (!may_be_missing) throw;
  }
}

const Dlg::dlg& locate_dlg(Load::game& g, const std::string& name) {
  if (const Dlg::dlg* d = loaded_dlgs.find(name)) return *d;
  Compile_memory& m = memory();
  const std::string key = Util::uppercase(name);
  if (auto it = m.copies.find(key); m.active && it != m.copies.end()) return it->second;
  std::string bytes = Load::load_resource("copy_trans", g, true, name, "DLG").first;
  return m.copies[key] = Dlg::load_dlg(name, bytes);
}

bool d_file_exists(Load::game& g, const std::string& name) {
  Compile_memory& m = memory();
  const std::string key = Util::uppercase(name);
  if (m.active) {
    if (auto it = m.exists.find(key); it != m.exists.end()) return it->second;
  }
  const bool e = Load::file_exists_in_game(g, name + ".DLG");
  if (m.active) m.exists[key] = e;
  return e;
}

void append_state(const std::string& name, Dlg::state_ptr s) {
  registered(name).dialogue_states.push_back(std::move(s));
}

void put_state(const std::string& name, int index, Dlg::state_ptr s) {
  Dlg::dlg& d = registered(name);
  if (index < 0 || static_cast<std::size_t>(index) >= d.dialogue_states.size())
    throw Invalid_argument("index out of bounds");
  Compile_memory& m = memory();
  if (auto it = m.labels.find(&d); it != m.labels.end() && static_cast<std::size_t>(index) < it->second.covered) {
    auto& old = it->second.by_label[d.dialogue_states[index]->state_label];
    old.erase(std::remove(old.begin(), old.end(), index), old.end());
    it->second.by_label[s->state_label].push_back(index);
  }
  d.dialogue_states[index] = std::move(s);
}

// ---------------------------------------------------------------------------
// Labels

namespace {

// (how many states carry the label, the last of them).
std::pair<int, int> count_label(const Dlg::dlg& d, const std::string& name, const std::string& label) {
  Compile_memory& m = memory();
  if (m.active && !Util::debug_mode) {
    Label_index& index = m.labels[&d];
    index.catch_up(d);
    auto it = index.by_label.find(label);
    if (it == index.by_label.end() || it->second.empty()) return {0, -1};
    return {static_cast<int>(it->second.size()), *std::max_element(it->second.begin(), it->second.end())};
  }
  int count = 0, last = -1;
  for (std::size_t i = 0; i < d.dialogue_states.size(); ++i) {
    const std::string& l = d.dialogue_states[i]->state_label;
    if (Util::debug_mode) Util::log_and_print("state: %s %s %d\n", name, l, i);
    if (l == label) {
      ++count;
      last = static_cast<int>(i);
    }
  }
  return {count, last};
}

// Whether NAME.DLG can be read from the game (asked once per compile).
bool can_be_read(Load::game& g, const std::string& name) {
  Compile_memory& m = memory();
  const std::string key = Util::uppercase(name);
  if (m.active) {
    if (auto it = m.found.find(key); it != m.found.end()) return it->second;
    if (m.copies.count(key)) return true;
  }
  bool ok = true;
  try {
    Load::skip_next_load_error = true;
    Load::load_resource("just_a_check", g, true, name, "DLG");
  } catch (...) {
    Load::skip_next_load_error = false;
    ok = false;
  }
  if (m.active) m.found[key] = ok;
  return ok;
}

}  // namespace

int resolve_label(const std::string& name, const std::string& label, Load::game& g) {
  if (Util::debug_mode) Util::log_and_print("resolve_label: %s %s\n", name, label);
  const std::optional<int> number = Util::int_of_string_opt(label);
  if (const Dlg::dlg* d = loaded_dlgs.find(name)) {
    auto [count, last] = count_label(*d, name, label);
    if (count == 1) return last;
    if (count > 1) {
      Util::log_and_print("ERROR: internal label [%s] appears %d times in processed DLG [%s]\n", label, count,
                          name);
      throw Failure("cannot resolve label");
    }
    if (number) {
      Util::log_and_print("WARNING: internal label [%s] not found in processed DLG [%s]\n", label, name);
      Util::set_errors_here();
      return *number;
    }
    std::string known;
    for (const auto& s : d->dialogue_states) known += " " + s->state_label;
    Util::log_and_print("ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:%s\n",
                        label, name, known);
    throw Failure("cannot resolve label");
  }
  // A dialogue no action touched (EXTERN): only a number can name its state.
  if (!can_be_read(g, name))
    Modder::handle_deb("MISSING_EXTERN", Util::sprintf("WARNING: couldn't find the file %s.DLG for EXTERN\n", name));
  if (number) return *number;
  Util::log_and_print("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n", label, name);
  throw Failure("cannot resolve label");
}

// GOTO targets name the dialogue as the D file wrote it; a resolved target
// names its file in upper case, as the game's own dialogues do.
void resolve_symbolic_labels(Dlg::dlg& d, Load::game& g) {
  for (const auto& s : d.dialogue_states)
    for (const auto& t : s->state_transitions)
      if (const auto* sym = std::get_if<Dlg::Symbolic>(&t->next_target))
        t->next_target = Dlg::Absolute{Util::uppercase(sym->dlg), resolve_label(sym->dlg, sym->label, g)};
}

void resolve_strings(Load::game& g, Dlg::dlg& d) {
  for (const auto& s : d.dialogue_states) {
    try {
      s->say_text = resolve_tlk_string(g, s->say_text);
      for (const auto& t : s->state_transitions) {
        if (t->reply_text) t->reply_text = resolve_tlk_string(g, *t->reply_text);
        if (t->journal_entry) t->journal_entry->second = resolve_tlk_string(g, t->journal_entry->second);
      }
    } catch (...) {
      Util::log_and_print("ERROR: cannot resolve strings in %s\n", d.dialogue_name);
      throw;
    }
  }
}

void postprocess_dlg(Load::game& g, const std::string& name, Dlg::dlg& d) {
  (void)name;
  Stats::time("resolve strings", [&] { resolve_strings(g, d); });
  Stats::time("resolve labels", [] {});
  resolve_symbolic_labels(d, g);
}

// ---------------------------------------------------------------------------
// COPY_TRANS

namespace {

bool is_placeholder(bool late, const Dlg::trans_next& n) {
  return late ? std::holds_alternative<Dlg::CopyTransLate>(n) : std::holds_alternative<Dlg::CopyTrans>(n);
}

// Copies of the transitions of state `label` of `name`.
trans_list copies_of(Load::game& g, const std::string& name, const std::string& label) {
  if (Util::debug_mode) Util::log_and_print("pctta: %s %s\n", name, label);
  const Dlg::dlg& d = locate_dlg(g, name);
  const int s = resolve_label(name, label, g);
  if (Util::debug_mode) Util::log_and_print("pctta: %s %s %d\n", name, label, s);
  const int count = static_cast<int>(d.dialogue_states.size());
  if (s < 0 || s >= count) {
    Util::log_and_print("ERROR: COPY_TRANS %s state #%d out of range 0-%d, SKIPPED\n", name, s, count);
    throw Failure("COPY_TRANS out of range");
  }
  trans_list out;
  out.reserve(d.dialogue_states[s]->state_transitions.size());
  for (const auto& t : d.dialogue_states[s]->state_transitions) out.push_back(Dlg::duplicate_trans(*t));
  return out;
}

std::pair<std::string, std::string> placeholder_of(const Dlg::trans_next& n) {
  if (const auto* c = std::get_if<Dlg::CopyTrans>(&n)) return {c->dlg, c->label};
  const auto& c = std::get<Dlg::CopyTransLate>(n);
  return {c.dlg, c.label};
}

void expand_states(bool late, Load::game& g, const state_list& states) {
  for (const auto& s : states) s->state_transitions = pctta(late, g, s->state_transitions);
}

}  // namespace

namespace {

// The list with each placeholder replaced by its copies; with
// `join_actions`, an action the placeholder carries joins each copy's.
trans_list expanded(bool late, Load::game& g, const trans_list& list, bool join_actions) {
  try {
    trans_list out;
    for (const auto& t : list) {
      if (!is_placeholder(late, t->next_target)) {
        out.push_back(t);
        continue;
      }
      auto [name, label] = placeholder_of(t->next_target);
      for (auto& c : copies_of(g, name, label)) {
        if (join_actions && t->transition_action)
          c->transition_action = combine_some(c->transition_action, t->transition_action);
        out.push_back(std::move(c));
      }
    }
    return out;
  } catch (...) {
    Util::log_and_print("ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

bool has_placeholder(bool late, const trans_list& list) {
  return std::any_of(list.begin(), list.end(), [&](const Dlg::trans_ptr& t) { return is_placeholder(late, t->next_target); });
}

}  // namespace

trans_list pctta(bool late, Load::game& g, const trans_list& list) {
  return has_placeholder(late, list) ? expanded(late, g, list, false) : list;
}

namespace {

struct Copy_trans_lists {
  bool late;
  Load::game& g;
  void operator()(Create& c) const {
    // The dialogue as it stands now, with what earlier phases appended.
    Dlg::dlg* d = loaded_dlgs.find(c.dlg.dialogue_name);
    expand_states(late, g, d ? d->dialogue_states : c.dlg.dialogue_states);
  }
  void operator()(Append& c) const { expand_states(late, g, c.new_states); }
  void operator()(ExtendBottom& c) const { c.new_transitions = pctta(late, g, c.new_transitions); }
  void operator()(ExtendTop& c) const { c.new_transitions = pctta(late, g, c.new_transitions); }
  void operator()(Replace& c) const { expand_states(late, g, c.new_states); }
  void operator()(Chain3& c) const { c.spec.epilogue = pctta(late, g, c.spec.epilogue); }
  void operator()(const auto&) const {}
};

}  // namespace

void process_copy_trans(bool late, Load::game& g, d_action& a) { std::visit(Copy_trans_lists{late, g}, a); }

namespace {

// A COPY_TRANS or COPY_TRANS_LATE that the actions' own lists did not hold
// when its phase ran still stands in a dialogue: in the states of an
// APPEND_EARLY to a dialogue of the game, among the transitions an EXTEND
// gave to a state, or in a chain's last states (which copy the chain's
// final transitions). It is expanded there, from the state it names as that
// state stands now, so that the dialogue can be written. A chain line's
// action that the placeholder carries joins every copy's action, as it does
// when the chain copies resolved transitions.
void expand_left_in_dialogues(bool late, Load::game& g, std::string& current) {
  for (Dlg::dlg& d : loaded_dlgs) {
    current = d.dialogue_name;
    for (const auto& s : d.dialogue_states)
      if (has_placeholder(late, s->state_transitions))
        s->state_transitions = expanded(late, g, s->state_transitions, true);
  }
}

// ---------------------------------------------------------------------------
// Phase 1: IF_FILE_EXISTS

void filter_transitions(Load::game& g, trans_list& ts) {
  std::erase_if(ts, [&](const Dlg::trans_ptr& t) {
    const auto* s = std::get_if<Dlg::Symbolic>(&t->next_target);
    return s && s->if_file_exists && !d_file_exists(g, s->dlg);
  });
}

void filter_states(Load::game& g, const state_list& states) {
  for (const auto& s : states) filter_transitions(g, s->state_transitions);
}

// Whether IF_FILE_EXISTS drops the whole action.
bool dropped(Load::game& g, const d_action& a) {
  if (const auto* c = std::get_if<Append>(&a)) return c->if_file_exists && !d_file_exists(g, c->target_dlg);
  if (const auto* c = std::get_if<AppendEarly>(&a)) return c->if_file_exists && !d_file_exists(g, c->target_dlg);
  if (const auto* c = std::get_if<Chain3>(&a))
    return c->spec.if_file_exists && !d_file_exists(g, c->spec.first_dlg);
  return false;
}

struct Ife_filter {
  Load::game& g;
  void operator()(Create& c) const { filter_states(g, c.dlg.dialogue_states); }
  void operator()(Append& c) const { filter_states(g, c.new_states); }
  void operator()(AppendEarly& c) const { filter_states(g, c.new_states); }
  void operator()(ExtendBottom& c) const { filter_transitions(g, c.new_transitions); }
  void operator()(ExtendTop& c) const { filter_transitions(g, c.new_transitions); }
  void operator()(Replace& c) const { filter_states(g, c.new_states); }
  void operator()(Chain3& c) const { filter_transitions(g, c.spec.epilogue); }
  void operator()(const auto&) const {}
};

void preprocess_ife(Load::game& g, d_action& a) {
  try {
    std::visit(Ife_filter{g}, a);
  } catch (...) {
    Util::log_and_print("ERROR: Cannot process IF_FILE_EXISTS\n");
    throw;
  }
}

// ---------------------------------------------------------------------------
// Phases 2 and 3

void preprocess_create(const Create& c) {
  const std::string& name = c.dlg.dialogue_name;
  if (loaded_dlgs.contains(name)) {
    Util::log_and_print("BEGIN %s when %s is already loaded/created\n", name, name);
    Util::log_and_print("(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", name, name);
    throw Failure("invalid D file");
  }
  Util::log_or_print("Adding %s to internal list of available DLGs\n", name);
  // The table shares the states with the action, so what later phases
  // append is seen by the action's COPY_TRANS passes.
  loaded_dlgs.add(c.dlg);
}

// Every dialogue an action names, loaded from the game.
struct Availability {
  Load::game& g;
  const std::string who;
  void need(const std::string& name, bool may_be_missing = false) const { make_available(who, g, name, may_be_missing); }
  void operator()(const Create&) const {}
  void operator()(const Append& c) const { need(c.target_dlg, c.if_file_exists); }
  void operator()(const AppendEarly& c) const { need(c.target_dlg, c.if_file_exists); }
  void operator()(const ExtendBottom& c) const { need(c.target_dlg); }
  void operator()(const ExtendTop& c) const { need(c.target_dlg); }
  void operator()(const Replace& c) const { need(c.target_dlg); }
  void operator()(const ReplaceSay& c) const { need(c.target_dlg); }
  void operator()(const AddTransTrigger& c) const { need(c.target_dlg); }
  void operator()(const AddTransAction& c) const { need(c.target_dlg); }
  void operator()(const ReplaceTransAction& c) const { need(c.target_dlg); }
  void operator()(const ReplaceStateTrigger& c) const { need(c.target_dlg); }
  void operator()(const AddStateTrigger& c) const { need(c.target_dlg); }
  void operator()(const SetWeight& c) const { need(c.target_dlg); }
  void operator()(const AlterTrans& c) const {
    need(c.target_dlg);
    for (const auto& [key, value] : c.alterations) {
      if (Util::uppercase(key) != "EPILOGUE") continue;
      std::vector<std::string> words = split_at_blanks(value);
      if (words.size() == 3 && words[0] == "EXTERN") need(words[1]);
    }
  }
  void operator()(const Chain& c) const {
    need(c.spec.first_dlg);
    for (const auto& line : c.spec.lines) need(line.first);
  }
  void operator()(const ReplaceActionText& c) const {
    if (!c.use_regexp)
      for (const auto& d : c.target_dlgs) need(d);
  }
  void operator()(const ReplaceTriggerText& c) const {
    if (!c.use_regexp) need(c.target_dlg);
  }
  void operator()(const Chain3& c) const {
    need(c.spec.first_dlg, c.spec.if_file_exists);
    for (const auto& line : c.spec.chain_lines) need(line.speaker, line.speaker_if_file_exists);
  }
};

void preprocess_action1(Load::game& g, const d_action& a) { std::visit(Availability{g, action_name(a)}, a); }

}  // namespace

// ---------------------------------------------------------------------------
// The phases

void dc(Load::game& g, std::vector<sourced_action> actions) {
  Compile_scope scope;
  std::string phase, current;
  try {
    phase = "preprocess IF_FILE_EXISTS";
    std::erase_if(actions, [&](const sourced_action& a) {
      current = a.d_file;
      return dropped(g, a.action);
    });
    for (auto& a : actions) {
      current = a.d_file;
      preprocess_ife(g, a.action);
    }

    phase = "preprocessing CREATE";
    for (const auto& a : actions) {
      current = a.d_file;
      if (const auto* c = std::get_if<Create>(&a.action)) preprocess_create(*c);
    }

    phase = "preprocessing APPEND_EARLY";
    for (const auto& a : actions) {
      current = a.d_file;
      if (const auto* c = std::get_if<AppendEarly>(&a.action)) {
        make_available("APPEND_EARLY", g, c->target_dlg, c->if_file_exists);
        for (const auto& s : c->new_states) append_state(c->target_dlg, s);
      }
    }
    for (const auto& a : actions) {
      current = a.d_file;
      preprocess_action1(g, a.action);
    }

    phase = "processing COPY_TRANS";
    for (auto& a : actions) {
      current = a.d_file;
      process_copy_trans(false, g, a.action);
    }
    expand_left_in_dialogues(false, g, current);

    phase = "processing .D actions";
    for (auto& a : actions) {
      current = a.d_file;
      process_action(g, a.action);
    }

    phase = "processing COPY_TRANS_LATE";
    for (auto& a : actions) {
      current = a.d_file;
      process_copy_trans(true, g, a.action);
    }
    expand_left_in_dialogues(true, g, current);

    // The dialogues are visited in the order they were registered, so that
    // one D file always gives its new strings the same indices.
    phase = "postprocessing";
    for (Dlg::dlg& d : loaded_dlgs) {
      current = d.dialogue_name;
      postprocess_dlg(g, d.dialogue_name, d);
    }
  } catch (...) {
    Util::log_and_print("ERROR: %s [%s]: %s\n", phase, current, printed_current_error());
    throw;
  }
}

}  // namespace Dc
