// Dc: the D compiler's program-wide state, and the one way every text of a
// mod becomes a string-table index.
//
// Every source language (D, TRA, BAF, TP2) writes its texts as string
// references (Dlg::tlk_string). Here they are resolved against the game:
// @N through the stack of translation tables (frames) whose top answers
// every lookup, literals by finding an equal entry of dialog.tlk or an
// equal string queued earlier in the run, or else by queuing them under the
// next free index. The queue is appended to the string tables once, at the
// end of the run, by the driver. Existing entries are overwritten in place
// by set_string (STRING_SET and the forced references !N), which records
// the old entries in the game record so that an uninstall can put them back.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/load.h"
#include "core/tlk.h"
#include "scripts/dlg.h"

namespace Dparser {
struct tra_entry;
}

namespace Dc {

// ---------------------------------------------------------------------------
// New strings

// New strings that received string-table indices during the run, in index
// order.
inline std::deque<Tlk::lse> strings_to_add;

// The index the next new string receives; the driver sets it to the number
// of dialog.tlk entries once the game is loaded.
inline int next_strref = 0;

// The string queued under `index` in this run, or nullptr.
const Tlk::lse* new_string_by_index(int index);
// The index a string equal to `s` (all four fields) was queued under, or -1.
int index_of_new_string(const Tlk::lse& s);
// Forgets every queued string and its index (for tests; a run never does).
void clear_new_strings();

// How far the queue has come, to go back to with forget_new_strings_since.
struct new_strings_mark {
  std::size_t count = 0;  // strings_to_add.size()
  int next_strref = 0;
};
new_strings_mark mark_new_strings();
// Forgets the strings queued since `m` was taken, in the queue and in the
// lookups, and gives their indices out again (a parse that failed must not
// leave its strings behind).
void forget_new_strings_since(const new_strings_mark& m);

// ---------------------------------------------------------------------------
// Translation frames

// One translation table: @N to a string reference. An entry is `defined`
// when a TRA file read in this scope gave it, and not when the frame
// inherited it from the language's own files (the modder copy). Adding a
// number the frame holds makes the new entry the one lookups see; the
// listing order stays that of each number's first addition.
class tra_frame {
 public:
  struct entry {
    Dlg::tlk_string text;
    bool defined = true;
  };
  tra_frame() = default;

  // The entry lookups see for `number`, or nullptr.
  const entry* find(int number) const;
  void add(int number, Dlg::tlk_string text, bool defined);
  std::size_t size() const { return entries_.size(); }
  // (number, entry) pairs, in the order the numbers were first added.
  const std::vector<std::pair<int, entry>>& entries() const { return entries_; }
  // Marks every entry as inherited.
  void mark_inherited();

 private:
  std::vector<std::pair<int, entry>> entries_;
  std::unordered_map<int, std::size_t> where_;  // number -> position in entries_
};

// The frames, top last; the top answers every @N lookup. It starts with one
// empty frame.
inline std::vector<tra_frame> tra_stack(1);

void push_trans();
// Pushes a copy of the top frame (an empty frame on an empty stack).
void push_copy_trans();
// Pushes the frame the modder option SETUP_TRA chooses: at FAIL an empty
// one, at WARN a copy whose entries are all marked inherited, otherwise a
// plain copy.
void push_copy_trans_modder();
// Removes the top frame; fails on an empty stack.
void pop_trans();
// The top frame; fails on an empty stack.
tra_frame& top_frame();
// Adds the entries, in order, to the top frame, each marked defined.
void add_trans_strings(const std::vector<Dparser::tra_entry>& entries);

// ---------------------------------------------------------------------------
// Resolving string references

// The game the parsers resolve strings against while they read D, BAF, TP2
// and TRA files; nullptr while sources are read as written.
inline Load::game* game_while_loading = nullptr;
// Lets the BAF compiler turn a string it cannot resolve into 0.
inline bool allow_unresolved_strings = false;
// Set when a job's translations come from the language's own files only.
inline bool strings_from_setup_tra = false;

// The reference as a string-table index (TlkIndex). #N stays; a literal is
// found in dialog.tlk (with dialogf.tlk), else among the strings queued in
// this run, else (with may_add) queued under next_strref; @N is looked up in
// the top frame and its entry resolved in turn. Not_found when it cannot be
// resolved ("ERROR: No translation provided for @N" first, for a missing
// @N, when report_missing). A reference that reaches itself through other
// references fails, naming it.
Dlg::tlk_string resolve_tlk_string_internal(bool may_add, bool report_missing, const Load::game& g,
                                            const Dlg::tlk_string& s);
Dlg::tlk_string resolve_tlk_string(const Load::game& g, const Dlg::tlk_string& s);
std::optional<Dlg::tlk_string> resolve_tlk_string_opt(const Load::game& g,
                                                      const std::optional<Dlg::tlk_string>& s);
// resolve_tlk_string against game_while_loading, or `s` itself without one.
Dlg::tlk_string resolve_string_while_loading(const Dlg::tlk_string& s);

// The reference as a readable text: #N quoted with its sound, a literal's
// male text, @N as its entry prints. A missing @N prints its ERROR line and
// fails with Not_found.
std::string single_string_of_tlk_string(const Load::game& g, const Dlg::tlk_string& s);
// The same, but a missing @N also prints "Continuing despite error.",
// counts a warning and gives "UNDEFINED STRING:   @N".
std::string single_string_of_tlk_string_safe(const Load::game& g, const Dlg::tlk_string& s);
// Entry i's text without quotes or sound; past the table's end, the male
// text of the string queued under i; otherwise "<Invalid Strref i>".
std::string pretty_print_no_quote(const Tlk::tlk& t, std::int64_t i);

// Resolves every entry of the top frame (in its listing order) and writes
// "@N is #I\n" for those that are entries of dialog.tlk already.
void test_trans(const std::function<void(const std::string&)>& out, const Load::game& g);

// ---------------------------------------------------------------------------
// Changing entries of the string tables

// What a new text written #M does: copy entry M (flags, sound, volume,
// pitch, text; the female table's entry M too), or be refused with
// "SET_STRING does not allow #strrefs".
enum class strref_operand { copy_entry, refuse };

// The new text as (male entry, female entry).
std::pair<Tlk::tlk_entry, Tlk::tlk_entry> process(const Load::game& g, const Dlg::tlk_string& s,
                                                  strref_operand strrefs);
// Overwrites entry `index` of dialog.tlk (and dialogf.tlk) with the new
// text, after recording (index, old entries) in front of g.str_sets.
// Nothing changes when the text cannot be converted or the index is out of
// range ("SET_STRING out of range").
void set_string(Load::game& g, int index, const Dlg::tlk_string& s, strref_operand strrefs);
// A forced reference (!N text) while a file is read: set_string on
// game_while_loading, #M copying entry M; without a game, the failure
// "cannot set strings at this point: no game loaded".
void set_string_while_loading(int index, const Dlg::tlk_string& s);

// ---------------------------------------------------------------------------
// D actions: what a D file asks of the game's dialogues. Each kind is named
// after the action the compiler prints.

// A line of a chain: who says what, under which condition, doing what.
struct chain_line {
  std::string speaker;  // DLG name, upper case
  std::optional<std::string> line_condition;
  std::optional<std::string> line_action;
  Dlg::tlk_string line_text;
  int line_number = 0;  // from get_c3du_counter
  bool speaker_if_file_exists = false;
};

// CHAIN2: texts alternating between two speakers, from an entry label to an
// exit label.
struct chain2_spec {
  std::string first_dlg;  // upper case
  std::string entry_label;
  std::vector<std::pair<std::string, Dlg::tlk_string>> lines;  // (speaker, text)
  std::string exit_dlg;  // upper case
  std::string exit_label;
};

// CHAIN3, INTERJECT and the INTERJECT_COPY_TRANS family.
struct chain3_spec {
  std::optional<std::string> chain_trigger;
  std::optional<int> chain_weight;
  std::string first_dlg;  // upper case
  bool if_file_exists = false;
  std::string entry_label;
  std::vector<chain_line> chain_lines;
  std::vector<Dlg::trans_ptr> epilogue;
  std::optional<std::string> ict_variable;  // none for CHAIN3
  bool ict2 = false;
  bool ict3 = false;
};

using state_list = std::vector<Dlg::state_ptr>;
using trans_list = std::vector<Dlg::trans_ptr>;

struct Create {
  Dlg::dlg dlg;
};
struct Append {
  std::string target_dlg;
  bool if_file_exists = false;
  state_list new_states;
};
struct AppendEarly {
  std::string target_dlg;
  bool if_file_exists = false;
  state_list new_states;
};
struct ExtendBottom {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  int position = 0;
  trans_list new_transitions;
};
struct ExtendTop {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  int position = 0;
  trans_list new_transitions;
};
struct Replace {
  std::string target_dlg;
  state_list new_states;
};
struct ReplaceSay {
  std::string target_dlg;  // as written
  std::string state_ref;
  Dlg::tlk_string new_say;
};
struct AddTransTrigger {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::string trigger_text;
  std::vector<std::string> trans_refs;
};
struct AddTransAction {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::vector<int> transition_numbers;
  std::string action_text;
};
struct AlterTrans {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::vector<int> transition_numbers;
  std::vector<std::pair<std::string, std::string>> alterations;  // (key as written, value)
};
struct ReplaceTransAction {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::vector<int> transition_numbers;
  std::string old_text;
  std::string new_text;
};
struct ReplaceStateTrigger {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::string trigger_text;
};
struct AddStateTrigger {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::string trigger_text;
};
struct SetWeight {
  std::string target_dlg;  // as written
  std::string state_ref;
  int new_weight = 0;
};
struct Chain {
  chain2_spec spec;
};
struct ReplaceActionText {
  std::vector<std::string> target_dlgs;
  std::string old_text;
  std::string new_text;
  bool use_regexp = false;
};
struct ReplaceTriggerText {
  std::string target_dlg;
  std::string old_text;
  std::string new_text;
  bool use_regexp = false;
};
struct Chain3 {
  chain3_spec spec;
};

using d_action = std::variant<Create, Append, AppendEarly, ExtendBottom, ExtendTop, Replace, ReplaceSay,
                              AddTransTrigger, AddTransAction, AlterTrans, ReplaceTransAction, ReplaceStateTrigger,
                              AddStateTrigger, SetWeight, Chain, ReplaceActionText, ReplaceTriggerText, Chain3>;

// "CREATE", "APPEND", ... "CHAIN3": the action's name.
const char* action_name(const d_action& a);

// A fresh label for the generated states of chains and multi-text states:
// "!chain_1", "!chain_2", ... (never reset in a run).
std::string chain_label();
// The next chain-line number: 0, 1, 2, ... (never reset in a run).
int get_c3du_counter();

}  // namespace Dc
