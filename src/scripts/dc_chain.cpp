// Chains and interjections: conversations that run across several
// dialogues. Every line becomes a new state in its speaker's dialogue, the
// states are linked in line order, and an interjection adds a transition
// into the chain, guarded by a global variable, at the bottom of the state
// it interjects into.

#include <algorithm>

#include "core/modder.h"
#include "core/regexp.h"
#include "scripts/dc.h"

namespace Dc {

std::optional<std::string> combine_some(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a && b) return *a + "\n" + *b;
  return a ? a : b;
}

namespace {

std::string without_blanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

const Regexp::regexp& leading_set_global() {
  static const Regexp::regexp re = Regexp::compile("SetGlobal(\"[^\"]*\",\"GLOBAL\",1)");
  return re;
}

}  // namespace

action_comparison action_compare(const std::optional<std::string>& a0, const std::optional<std::string>& b) {
  if (!a0 && !b) return action_comparison::same;
  if (!a0 || !b) return action_comparison::different;
  const std::string plain = without_blanks(*a0);
  if (plain == without_blanks(*b)) return action_comparison::same;
  const std::size_t br = b->find_first_of("\r\n");
  if (br == std::string::npos) return action_comparison::different;
  const std::string_view head = std::string_view(*b).substr(0, br);
  if (Regexp::string_match(leading_set_global(), head, 0) && without_blanks(std::string_view(*b).substr(br)) == plain)
    return action_comparison::explained;
  return action_comparison::different;
}

// ---------------------------------------------------------------------------
// CHAIN2

void process_chain(const chain2_spec& c) {
  const auto& lines = c.lines;
  std::string label = c.entry_label;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string next_dlg = c.exit_dlg, next_label = c.exit_label;
    if (i + 1 < lines.size()) {
      next_label = chain_label();
      next_dlg = lines[i + 1].first;
    }
    append_state(lines[i].first, Dlg::make_state(lines[i].second, label, next_dlg, next_label));
    label = std::move(next_label);
  }
}

// ---------------------------------------------------------------------------
// CHAIN3

namespace {

struct Place {
  std::string dlg;
  std::string label;
};

// The entry state's actions differ: the first one goes with the
// interjection's entry, the others are lost, which the author is told.
void report_first_action(const chain3_spec& c, const std::optional<std::string>& a0, const Dlg::trans& t) {
  const action_comparison how = action_compare(a0, t.transition_action);
  if (how == action_comparison::same) return;
  Modder::handle_msg("ICT2_ACTIONS",
                     Util::sprintf("WARNING: I_C_T2: the interjection point (%s %s) has multiple exit transitions that "
                                   "have different actions!\nFirst Action: ~%s~\nOther Action: ~%s~\n",
                                   c.first_dlg, c.entry_label, a0.value_or(""), t.transition_action.value_or("")));
  if (how == action_comparison::explained) {
    const std::string& b = *t.transition_action;
    const std::size_t open = b.find('"');
    const std::size_t close = b.find('"', open + 1);
    Modder::handle_msg("ICT2_ACTIONS",
                       Util::sprintf("It is possible (but not guaranteed) that the difference is caused by another "
                                     "mod interjecting here with the following ICT variable: ~%s~.\n",
                                     b.substr(open + 1, close - open - 1)));
  } else {
    Modder::handle_deb("ICT2_ACTIONS", "");
  }
}

// One chain over the lines of `c` (one tail, for the suffix variants).
// `reported` is set once the first-action differences of the action have
// been reported, so that the passes of one action report them once.
void chain3_pass(Load::game& g, const chain3_spec& c, bool& reported) {
  std::vector<const chain_line*> lines;
  for (const auto& l : c.chain_lines)
    if (!l.speaker_if_file_exists || d_file_exists(g, l.speaker)) lines.push_back(&l);
  if (lines.empty()) {
    if (c.chain_lines.empty()) throw Failure(Util::sprintf("CHAIN3 %s %s has no lines", c.first_dlg, c.entry_label));
    // Every line is spoken by an optional speaker that is not installed:
    // there is nothing to say, and the rest of the file still applies.
    Util::log_or_print("Skipping the chain at %s %s: the speaker of every line is a missing IF_FILE_EXISTS dialogue\n",
                       c.first_dlg, c.entry_label);
    return;
  }

  std::vector<Place> places;
  places.reserve(lines.size());
  for (const chain_line* l : lines) places.push_back(Place{l->speaker, chain_label()});
  if (!c.ict_variable) places[0] = Place{c.first_dlg, c.entry_label};

  // The final transitions. With "keep first do with first speaker" the
  // first one's action moves to the entry transition and the chain's last
  // states lose them all; each pass works on its own copies, so that every
  // pass of INTERJECT_COPY_TRANS4 carries the first action.
  trans_list ends = c.epilogue;
  std::optional<std::string> a0;
  if (c.ict2) {
    if (ends.empty())
      throw Failure(
          "ERROR: CHAIN3: 'keep first do with first speaker' requires that you have at least one exit transition");
    for (auto& t : ends) t = Dlg::duplicate_trans(*t);
    a0 = ends.front()->transition_action;
    for (const auto& t : ends) {
      if (!reported) report_first_action(c, a0, *t);
      t->transition_action.reset();
    }
    reported = true;
  }

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const chain_line& line = *lines[i];
    // Forward from the next line: each visited line is a way on; the walk
    // stops after a line without condition, and running past the last line
    // leads to the final transitions.
    trans_list to_lines;
    bool past_the_end = true;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      auto t = Dlg::make_trans_of_next(Dlg::Symbolic{places[j].dlg, places[j].label, false});
      t->transition_trigger = lines[j]->line_condition;
      t->transition_action = line.line_action;
      to_lines.push_back(std::move(t));
      if (!lines[j]->line_condition) {
        past_the_end = false;
        break;
      }
    }
    trans_list ts;
    if (past_the_end) {
      for (const auto& e : ends) {
        auto t = Dlg::duplicate_trans(*e);
        t->transition_action = combine_some(e->transition_action, line.line_action);
        ts.push_back(std::move(t));
      }
    }
    ts.insert(ts.end(), std::make_move_iterator(to_lines.rbegin()), std::make_move_iterator(to_lines.rend()));

    Dlg::state_ptr s = Dlg::make_state_trans(line.line_text, places[i].label, std::move(ts));
    if (i == 0 && c.chain_trigger) {
      s->entry_trigger = *c.chain_trigger;
      s->trigger_weight = c.chain_weight;
    }
    append_state(line.speaker, std::move(s));
  }

  if (!c.ict_variable) return;
  const std::string& v = *c.ict_variable;
  auto entry = Dlg::make_trans_of_next(Dlg::Symbolic{places[0].dlg, places[0].label, false});
  const std::optional<std::string>& first_condition = lines[0]->line_condition;
  entry->transition_trigger =
      Util::sprintf("Global(\"%s\",\"GLOBAL\",0)%s", v, first_condition ? " " + *first_condition : std::string());
  entry->transition_action = combine_some(Util::sprintf("SetGlobal(\"%s\",\"GLOBAL\",1)", v), a0);
  d_action extend = ExtendBottom{c.first_dlg, {c.entry_label}, std::nullopt, {std::move(entry)}};
  process_action(g, extend);
}

}  // namespace

void process_chain3(Load::game& g, const chain3_spec& c) {
  bool reported = false;
  if (!c.ict3) {
    chain3_pass(g, c, reported);
    return;
  }
  // One interjection for every tail of the lines, the shortest first.
  const std::size_t n = c.chain_lines.size();
  if (Util::debug_mode)
    for (std::size_t i = 0; i < n; ++i) Util::log_and_print("%d appended has have %d entries\n", n - i - 1, n - i);
  for (std::size_t k = 1; k <= n; ++k) {
    if (Util::debug_mode) Util::log_and_print("Processing the one long %d\n", k);
    chain3_spec tail = c;
    tail.chain_lines.assign(c.chain_lines.end() - static_cast<std::ptrdiff_t>(k), c.chain_lines.end());
    tail.ict3 = false;
    chain3_pass(g, tail, reported);
  }
}

}  // namespace Dc
