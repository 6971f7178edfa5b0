// Dialogues written back as D source, with the coupled translation file,
// and the REPLACE block that turns one dialogue into another.

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/load.h"
#include "core/stats.h"
#include "core/util.h"
#include "scripts/dlg.h"

namespace Dlg {

void reset_tra_numbering() {
  tra_counter = 0;
  tra_numbers.clear();
}

std::string action_as_stored(const std::string& action, const strref_text&) { return action; }

namespace {

// Sets a switch for the lifetime of the object, then restores it.
class Switch_scope {
 public:
  Switch_scope(bool& sw, bool value) : sw_(sw), old_(sw) { sw_ = value; }
  ~Switch_scope() { sw_ = old_; }
  Switch_scope(const Switch_scope&) = delete;
  Switch_scope& operator=(const Switch_scope&) = delete;

 private:
  bool& sw_;
  bool old_;
};

struct pair_hash {
  std::size_t operator()(const std::pair<std::string, int>& p) const noexcept {
    return std::hash<std::string>()(p.first) * 31u + static_cast<std::size_t>(p.second);
  }
};

// One emission of one dialogue.
class Emitter {
 public:
  Emitter(const dlg& d, const Tlk::tlk& dialog, const Tlk::tlk* dialogf, std::string& out, std::string* tra,
          std::optional<int> single, const action_reprinter& reprint, bool transitive, bool top_level_only)
      : d_(d),
        dialog_(dialog),
        dialogf_(dialogf),
        out_(out),
        tra_(tra),
        single_(single),
        reprint_(reprint),
        transitive_(transitive),
        top_level_only_(top_level_only),
        in_order_(weights_in_order(d)) {}

  void run(const std::string& output_name) {
    if (tra_ && emit_comments) *tra_ += Util::sprintf("// %s translation file\n", d_.dialogue_name);
    if (!single_) header();
    for (std::size_t i = 0; i < d_.dialogue_states.size(); ++i) {
      print_state(d_.dialogue_name, static_cast<int>(i), *d_.dialogue_states[i], "");
      other_dialogues();
    }
    if (!single_) Util::log_or_print("[%s] created from [%s.DLG]\n", output_name, d_.dialogue_name);
  }

  // The states of `d_` that differ from those of `first`.
  void differences(const dlg& first) {
    for (std::size_t i = 0; i < d_.dialogue_states.size(); ++i) {
      if (same_state(*first.dialogue_states[i], *d_.dialogue_states[i])) continue;
      single_ = static_cast<int>(i);
      print_state(d_.dialogue_name, static_cast<int>(i), *d_.dialogue_states[i], "");
    }
  }

 private:
  // Every state's weight, in state order (states without one skipped), is
  // at least the largest weight before it.
  static bool weights_in_order(const dlg& d) {
    int largest = 0;
    for (const auto& s : d.dialogue_states) {
      if (!s->trigger_weight) continue;
      if (*s->trigger_weight < largest) return false;
      largest = *s->trigger_weight;
    }
    return true;
  }

  void header() {
    if (d_.dialogue_flags == 0)
      out_ += Util::sprintf("BEGIN ~%s~\n", d_.dialogue_name);
    else if (emit_comments)
      out_ += Util::sprintf("BEGIN ~%s~ %d // non-zero flags may indicate non-pausing dialogue\n", d_.dialogue_name,
                            d_.dialogue_flags);
    else
      out_ += Util::sprintf("BEGIN ~%s~ %d\n", d_.dialogue_name, d_.dialogue_flags);
    if (emit_comments && !in_order_)
      out_ +=
          "//////////////////////////////////////////////////\n"
          "// WARNING: this file contains non-trivial WEIGHTs\n"
          "//////////////////////////////////////////////////\n";
  }

  // The states of other dialogues that EXTERN transitions lead to, the most
  // recently queued first. A pair that cannot be written is dropped, and
  // what it wrote of itself is taken back, so that a half-written comment
  // never swallows the text after it.
  void other_dialogues() {
    while (!pending_.empty()) {
      std::pair<std::string, int> p = std::move(pending_.back());
      pending_.pop_back();
      const std::size_t mark = out_.size();
      try {
        auto [bytes, path] = Load::load_resource(d_.dialogue_name, Load::the_game(), true, p.first, "DLG");
        const dlg other = load_dlg(p.first, bytes);
        if (p.second < 0 || p.second >= static_cast<int>(other.dialogue_states.size()))
          throw Invalid_argument("index out of bounds");
        print_state(other.dialogue_name, p.second, *other.dialogue_states[p.second], p.first + " ");
      } catch (const std::exception&) {
        out_.resize(mark);
      }
    }
  }

  void print_state(const std::string& name, int i, const Dlg::state& s, const std::string& prefix) {
    if (single_ && *single_ != i) return;
    if (emit_selected_states && !states_to_emit.count(i)) return;
    if (top_level_only_ && s.entry_trigger.empty()) return;
    const bool commented = !prefix.empty() && emit_comments;
    try {
      out_ += "\n";
      if (commented) out_ += "/* ";
      out_ += "IF ";
      if (!in_order_) weight(i, s);
      out_ += Util::sprintf("~%s~ THEN BEGIN %s%d", convert_raw_text_out(s.entry_trigger), prefix, i);
      if (emit_from && emit_comments) from_comment(name, i);
      out_ += Util::sprintf("\n  SAY %s\n", ts(s.say_text));
      for (std::size_t j = 0; j < s.state_transitions.size(); ++j) {
        try {
          transition(*s.state_transitions[j]);
        } catch (...) {
          print_error("ERROR: problem emitting trans %d: %s\n", static_cast<int>(j));
          throw;
        }
      }
      out_ += "END";
      if (commented) out_ += " */";
      out_ += "\n";
    } catch (...) {
      print_error("ERROR: problem emitting state %d: %s\n", i);
      throw;
    }
  }

  static void print_error(const char* format, int n) {
    Util::Out_channel::std_out().printf(format, n, printed_current_error());
    Util::Out_channel::std_out().flush();
  }

  void weight(int i, const Dlg::state& s) {
    if (s.entry_trigger.empty() || !s.trigger_weight) return;
    const int w = *s.trigger_weight;
    out_ += Util::sprintf("WEIGHT #%d ", w);
    if (!emit_comments) return;
    std::vector<int> after;
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < d_.dialogue_states.size(); ++j) {
      const Dlg::state& o = *d_.dialogue_states[j];
      if (o.trigger_weight && *o.trigger_weight < w && !o.entry_trigger.empty()) after.push_back(static_cast<int>(j));
    }
    if (after.empty()) return;
    out_ += "/* Triggers after states #:";
    for (int j : after) out_ += Util::sprintf(" %d", j);
    out_ += " even though they appear after this state */\n";
  }

  // Where the state is reached from, the most recently read source first.
  void from_comment(const std::string& name, int i) {
    out_ += " // from:";
    auto found = reached_from.find(reached_from_key{name, i});
    if (found == reached_from.end()) return;
    std::unordered_set<std::string> seen;
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
      if (!seen.insert(Util::sprintf("%s:%d.%d", it->dlg, it->state, it->transition)).second) continue;
      if (it->dlg == name)
        out_ += Util::sprintf(" %d.%d", it->state, it->transition);
      else
        out_ += Util::sprintf(" %s:%d.%d", it->dlg, it->state, it->transition);
    }
  }

  // The parts are computed in the order target, flags, journal, action,
  // reply, trigger (which decides how translation entries are numbered)
  // and written in the order of the D syntax.
  void transition(const trans& t) {
    const std::string target = target_part(t.next_target);
    const std::string flags = t.transition_flags == 0 ? "" : Util::sprintf(" FLAGS %d", t.transition_flags);
    std::string journal;
    if (t.journal_entry) {
      const char* kw = t.journal_entry->first == journal_kind::SolvedJournal     ? " SOLVED_JOURNAL %s"
                       : t.journal_entry->first == journal_kind::UnsolvedJournal ? " UNSOLVED_JOURNAL %s"
                                                                                 : " JOURNAL %s";
      journal = Util::sprintf(kw, ts(t.journal_entry->second));
    }
    std::string action;
    if (t.transition_action) action = Util::sprintf(" DO ~%s~", action_text(*t.transition_action));
    const std::string reply = t.reply_text ? Util::sprintf(" REPLY %s", ts(*t.reply_text)) : "";
    const std::string trigger = convert_raw_text_out(t.transition_trigger.value_or(""));
    out_ += Util::sprintf("  IF ~%s~ THEN%s%s%s%s%s\n", trigger, reply, action, journal, flags, target);
  }

  std::string action_text(const std::string& action) {
    if (!tra_) return convert_raw_text_out(action);
    // The references inside the action are written as for the say text,
    // but without comments: a comment holding a quoted text cannot stand
    // inside the action's own delimiters.
    Switch_scope quiet(emit_comments, false);
    return reprint_(action, [this](std::int32_t n) { return ts(TlkIndex{n}); });
  }

  std::string target_part(const trans_next& next) {
    if (std::holds_alternative<Exit>(next)) return " EXIT";
    if (const auto* a = std::get_if<Absolute>(&next)) {
      // Also inside the states of other dialogues, a target in the
      // dialogue being emitted is a GOTO.
      if (a->dlg == d_.dialogue_name) return Util::sprintf(" GOTO %d", a->state);
      if (transitive_) {
        std::pair<std::string, int> p{a->dlg, a->state};
        if (queued_.insert(p).second) pending_.push_back(std::move(p));
      }
      return Util::sprintf(" EXTERN ~%s~ %d", a->dlg, a->state);
    }
    if (std::holds_alternative<Symbolic>(next)) throw Failure("emit_d : symbolic next");
    throw Failure("emit_d : unresolved COPY_TRANS");
  }

  // A string reference as the emitter writes it.
  std::string ts(const tlk_string& s) {
    const auto* ix = std::get_if<TlkIndex>(&s);
    if (!ix) throw Failure(std::holds_alternative<LocalString>(s) ? "emit_d:ts: lse" : "emit_d:ts: ts");
    const int n = ix->index;
    const std::string t = Tlk::pretty_print_q(dialog_, n, true);
    const bool in_female = dialogf_ && n >= 0 && n < static_cast<int>(dialogf_->size());
    const std::string f = in_female ? Tlk::pretty_print_q(*dialogf_, n, true) : "";
    // A reference outside dialog.tlk has no text to translate: it stays a
    // number, so that the translation file never holds a line it could not
    // read back.
    const bool in_table = n >= 0 && n < static_cast<int>(dialog_.size());
    if (!tra_ || !in_table) {
      const std::string x = f.empty() || f == t ? t : t + " " + f;
      if (emit_comments)
        return emit_text && !tra_ ? Util::sprintf("%s /* #%d */", x, n) : Util::sprintf("#%d /* %s */", n, x);
      return emit_text && !tra_ ? x : Util::sprintf("#%d", n);
    }
    int number;
    if (auto found = tra_numbers.find(t); found != tra_numbers.end()) {
      number = found->second;
    } else {
      number = ++tra_counter;
      tra_numbers.emplace(t, number);
      std::string& e = *tra_;
      e += Util::sprintf("@%-3d = ", number);
      if (emit_tra_refs) e += Util::sprintf("#%d /* ", n);
      e += t;
      if (!f.empty() && f != t) e += " " + f;
      if (emit_tra_refs) e += " */";
      e += "\n";
    }
    return emit_comments ? Util::sprintf("@%d /* %s #%d */", number, t, n) : Util::sprintf("@%d", number);
  }

  const dlg& d_;
  const Tlk::tlk& dialog_;
  const Tlk::tlk* dialogf_;
  std::string& out_;
  std::string* tra_;
  std::optional<int> single_;
  const action_reprinter& reprint_;
  bool transitive_;
  bool top_level_only_;
  bool in_order_;
  // Other dialogues' states still to write, and every pair ever queued.
  std::vector<std::pair<std::string, int>> pending_;
  std::unordered_set<std::pair<std::string, int>, pair_hash> queued_;
};

}  // namespace

void emit_d(const dlg& d, const std::string& output_name, const Tlk::tlk& dialog, const Tlk::tlk* dialogf,
            std::string& out, std::string* tra, std::optional<int> single_state, const action_reprinter& reprint,
            bool transitive, bool top_level_only) {
  Stats::time("emit D", [&] {
    Emitter(d, dialog, dialogf, out, tra, single_state, reprint, transitive, top_level_only).run(output_name);
  });
}

void dlg_compare(std::string& out, const dlg& first, const dlg& second, const Tlk::tlk& dialog, const Tlk::tlk* dialogf,
                 const action_reprinter& reprint) {
  if (first.dialogue_states.size() != second.dialogue_states.size()) throw Failure("different number of states");
  out += Util::sprintf("REPLACE ~%s~\n\n", first.dialogue_name);
  Stats::time("emit D", [&] {
    Emitter(second, dialog, dialogf, out, nullptr, std::nullopt, reprint, false, false).differences(first);
  });
  out += "\nEND\n";
}

}  // namespace Dlg
