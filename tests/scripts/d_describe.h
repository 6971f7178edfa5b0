// A readable one-line form of D actions, states, transitions and string
// references, so that parser tests can compare whole results.
#pragma once

#include <string>
#include <vector>

#include "core/util.h"
#include "scripts/dc.h"
#include "scripts/dlg.h"

namespace Test {

inline std::string describe(const Dlg::tlk_string& s) {
  struct V {
    std::string operator()(const Dlg::TlkIndex& i) const { return "#" + std::to_string(i.index); }
    std::string operator()(const Dlg::TransRef& r) const { return "@" + std::to_string(r.number); }
    std::string operator()(const Dlg::LocalString& l) const {
      const Tlk::lse& t = l.text;
      std::string m = "~" + t.lse_male + "~" + (t.lse_male_sound.empty() ? "" : "[" + t.lse_male_sound + "]");
      std::string f = "~" + t.lse_female + "~" + (t.lse_female_sound.empty() ? "" : "[" + t.lse_female_sound + "]");
      return m == f ? m : m + "/" + f;
    }
  };
  return std::visit(V{}, s);
}

inline std::string describe(const Dlg::trans_next& n) {
  struct V {
    std::string operator()(const Dlg::Exit&) const { return "EXIT"; }
    std::string operator()(const Dlg::Absolute& a) const { return "Abs(" + a.dlg + "," + std::to_string(a.state) + ")"; }
    std::string operator()(const Dlg::Symbolic& s) const {
      return "Sym(" + s.dlg + "," + s.label + (s.if_file_exists ? ",ife" : "") + ")";
    }
    std::string operator()(const Dlg::CopyTrans& c) const { return "CopyTrans(" + c.dlg + "," + c.label + ")"; }
    std::string operator()(const Dlg::CopyTransLate& c) const {
      return "CopyTransLate(" + c.dlg + "," + c.label + ")";
    }
  };
  return std::visit(V{}, n);
}

inline std::string describe(const Dlg::trans& t) {
  std::string s = "[";
  if (t.transition_flags) s += "flags=" + std::to_string(t.transition_flags) + " ";
  if (t.reply_text) s += "reply=" + describe(*t.reply_text) + " ";
  if (t.journal_entry) {
    const char* k = t.journal_entry->first == Dlg::journal_kind::Journal         ? "journal"
                    : t.journal_entry->first == Dlg::journal_kind::SolvedJournal ? "solved"
                                                                                 : "unsolved";
    s += std::string(k) + "=" + describe(t.journal_entry->second) + " ";
  }
  if (t.transition_trigger) s += "if=~" + *t.transition_trigger + "~ ";
  if (t.transition_action) s += "do=~" + *t.transition_action + "~ ";
  return s + describe(t.next_target) + "]";
}

inline std::string describe(const std::vector<Dlg::trans_ptr>& ts) {
  std::string s;
  for (const auto& t : ts) s += describe(*t);
  return s;
}

inline std::string describe(const Dlg::state& st) {
  std::string s = "{" + st.state_label;
  if (st.trigger_weight) s += " w=" + std::to_string(*st.trigger_weight);
  if (!st.entry_trigger.empty()) s += " if=~" + st.entry_trigger + "~";
  return s + " say=" + describe(st.say_text) + " " + describe(st.state_transitions) + "}";
}

inline std::string describe(const std::vector<Dlg::state_ptr>& ss) {
  std::string s;
  for (const auto& st : ss) s += describe(*st);
  return s;
}

inline std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
  return "(" + s + ")";
}
inline std::string join(const std::vector<int>& v) {
  std::vector<std::string> w;
  for (int x : v) w.push_back(std::to_string(x));
  return join(w);
}

inline std::string describe(const Dc::chain_line& l) {
  std::string s = "<" + l.speaker + (l.speaker_if_file_exists ? "(ife)" : "") + " " + std::to_string(l.line_number);
  if (l.line_condition) s += " if=~" + *l.line_condition + "~";
  s += " " + describe(l.line_text);
  if (l.line_action) s += " do=~" + *l.line_action + "~";
  return s + ">";
}

inline std::string describe(const Dc::d_action& a) {
  struct V {
    std::string operator()(const Dc::Create& c) const {
      return "CREATE " + c.dlg.dialogue_name + " flags=" + std::to_string(c.dlg.dialogue_flags) + " " +
             describe(c.dlg.dialogue_states);
    }
    std::string operator()(const Dc::Append& c) const {
      return "APPEND " + c.target_dlg + (c.if_file_exists ? " ife " : " ") + describe(c.new_states);
    }
    std::string operator()(const Dc::AppendEarly& c) const {
      return "APPEND_EARLY " + c.target_dlg + (c.if_file_exists ? " ife " : " ") + describe(c.new_states);
    }
    std::string operator()(const Dc::ExtendBottom& c) const {
      return "EXTEND_BOTTOM " + c.target_dlg + " " + join(c.state_labels) + " " + (c.position ? std::to_string(*c.position) : "-") + " " +
             describe(c.new_transitions);
    }
    std::string operator()(const Dc::ExtendTop& c) const {
      return "EXTEND_TOP " + c.target_dlg + " " + join(c.state_labels) + " " + (c.position ? std::to_string(*c.position) : "-") + " " +
             describe(c.new_transitions);
    }
    std::string operator()(const Dc::Replace& c) const { return "REPLACE " + c.target_dlg + " " + describe(c.new_states); }
    std::string operator()(const Dc::ReplaceSay& c) const {
      return "REPLACE_SAY " + c.target_dlg + " " + c.state_ref + " " + describe(c.new_say);
    }
    std::string operator()(const Dc::AddTransTrigger& c) const {
      return "ADD_TRANS_TRIGGER " + c.target_dlg + " " + join(c.state_labels) + " ~" + c.trigger_text + "~ " +
             join(c.trans_refs);
    }
    std::string operator()(const Dc::AddTransAction& c) const {
      return "ADD_TRANS_ACTION " + c.target_dlg + " " + join(c.state_labels) + " " + join(c.transition_numbers) +
             " ~" + c.action_text + "~";
    }
    std::string operator()(const Dc::AlterTrans& c) const {
      std::vector<std::string> kv;
      for (const auto& [k, v] : c.alterations) kv.push_back(k + "=" + v);
      return "ALTER_TRANS " + c.target_dlg + " " + join(c.state_labels) + " " + join(c.transition_numbers) + " " +
             join(kv);
    }
    std::string operator()(const Dc::ReplaceTransAction& c) const {
      return "REPLACE_TRANS_ACTION " + c.target_dlg + " " + join(c.state_labels) + " " + join(c.transition_numbers) +
             " ~" + c.old_text + "~ ~" + c.new_text + "~";
    }
    std::string operator()(const Dc::ReplaceStateTrigger& c) const {
      return "REPLACE_STATE_TRIGGER " + c.target_dlg + " " + join(c.state_labels) + " ~" + c.trigger_text + "~";
    }
    std::string operator()(const Dc::AddStateTrigger& c) const {
      return "ADD_STATE_TRIGGER " + c.target_dlg + " " + join(c.state_labels) + " ~" + c.trigger_text + "~";
    }
    std::string operator()(const Dc::SetWeight& c) const {
      return "SET_WEIGHT " + c.target_dlg + " " + c.state_ref + " " + std::to_string(c.new_weight);
    }
    std::string operator()(const Dc::Chain& c) const {
      std::string s = "CHAIN " + c.spec.first_dlg + " " + c.spec.entry_label;
      for (const auto& [who, text] : c.spec.lines) s += " <" + who + " " + describe(text) + ">";
      return s + " -> " + c.spec.exit_dlg + " " + c.spec.exit_label;
    }
    std::string operator()(const Dc::ReplaceActionText& c) const {
      return "REPLACE_ACTION_TEXT " + join(c.target_dlgs) + " ~" + c.old_text + "~ ~" + c.new_text + "~" +
             (c.use_regexp ? " regexp" : "");
    }
    std::string operator()(const Dc::ReplaceTriggerText& c) const {
      return "REPLACE_TRIGGER_TEXT " + c.target_dlg + " ~" + c.old_text + "~ ~" + c.new_text + "~" +
             (c.use_regexp ? " regexp" : "");
    }
    std::string operator()(const Dc::Chain3& c) const {
      const Dc::chain3_spec& s = c.spec;
      std::string out = "CHAIN3";
      if (s.chain_weight) out += " w=" + std::to_string(*s.chain_weight);
      if (s.chain_trigger) out += " if=~" + *s.chain_trigger + "~";
      out += " " + s.first_dlg + (s.if_file_exists ? "(ife)" : "") + " " + s.entry_label;
      if (s.ict_variable) out += " var=" + *s.ict_variable;
      if (s.ict2) out += " ict2";
      if (s.ict3) out += " ict3";
      for (const auto& l : s.chain_lines) out += " " + describe(l);
      return out + " " + describe(s.epilogue);
    }
  };
  return std::visit(V{}, a);
}

inline std::string describe(const std::vector<Dc::d_action>& as) {
  std::string s;
  for (const auto& a : as) s += (s.empty() ? "" : "\n") + describe(a);
  return s;
}

}  // namespace Test
