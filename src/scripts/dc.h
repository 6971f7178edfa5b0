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
#include <string_view>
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
// `position` (#N): where the transitions go, counted from the top
// (EXTEND_TOP) or the bottom (EXTEND_BOTTOM); none when not written.
struct ExtendBottom {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::optional<int> position;
  trans_list new_transitions;
};
struct ExtendTop {
  std::string target_dlg;
  std::vector<std::string> state_labels;
  std::optional<int> position;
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
inline const char* action_to_str(const d_action& a) { return action_name(a); }

// A fresh label for the generated states of chains and multi-text states:
// "!chain_1", "!chain_2", ... (never reset in a run).
std::string chain_label();
// The next chain-line number: 0, 1, 2, ... (never reset in a run).
int get_c3du_counter();

// ---------------------------------------------------------------------------
// The D compiler
//
// dc applies the actions of one or more D files to the game's dialogues in
// a fixed sequence of phases (each over every action before the next):
//   1 drops what IF_FILE_EXISTS rules out, 2 registers the dialogues that
//   BEGIN creates, 3 appends APPEND_EARLY states and loads every dialogue
//   an action names, 4 expands COPY_TRANS, 5 applies the actions, 6 expands
//   COPY_TRANS_LATE, 7 turns every text into a string-table index and every
//   label into a state number.
// The finished dialogues stay in loaded_dlgs, where the caller writes every
// one of them (also those only read, such as the speakers of a chain) and
// then calls clear_state. Nothing is rolled back after a failure.

// An action with the name of the D file it came from (for messages).
struct sourced_action {
  std::string d_file;
  d_action action;
};

// The dialogues the compiler created or loaded, by DLG name compared
// without regard to case (foo and FOO are one file, so one dialogue), kept
// in the order they were registered.
class dlg_table {
 public:
  // The dialogue registered under `name`, or nullptr.
  Dlg::dlg* find(std::string_view name);
  const Dlg::dlg* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // Registers `d` under its dialogue_name; Invalid_argument when the name is
  // taken.
  Dlg::dlg& add(Dlg::dlg d);
  std::size_t size() const { return dlgs_.size(); }
  bool empty() const { return dlgs_.empty(); }
  void clear();
  // Registration order.
  std::deque<Dlg::dlg>::iterator begin() { return dlgs_.begin(); }
  std::deque<Dlg::dlg>::iterator end() { return dlgs_.end(); }
  std::deque<Dlg::dlg>::const_iterator begin() const { return dlgs_.begin(); }
  std::deque<Dlg::dlg>::const_iterator end() const { return dlgs_.end(); }

 private:
  std::deque<Dlg::dlg> dlgs_;  // a deque: registered dialogues never move
  std::unordered_map<std::string, std::size_t> where_;  // upper-cased name -> position
};

inline dlg_table loaded_dlgs;

// The actions of the D files named on the command line (or compiled by a
// TP2 COMPILE), in file order and action order, waiting for dc.
inline std::vector<sourced_action> pending_d_actions;

// Applies the actions; a failing phase prints "ERROR: PHASE [NAME]: ERROR"
// (NAME: the action's D file, or in the last phase the dialogue) and passes
// the failure on.
void dc(Load::game& g, std::vector<sourced_action> actions);

// Empties pending_d_actions and loaded_dlgs (translation frames and the
// queued new strings stay).
void clear_state();

// Loads NAME.DLG from the game into loaded_dlgs unless it is there. `who`
// names the requester in the loader's messages; with may_be_missing a
// dialogue that cannot be read is silently left out.
void make_available(const std::string& who, Load::game& g, const std::string& name, bool may_be_missing);
// The registered dialogue, or else a copy read from the game that is not
// registered (so not written either).
const Dlg::dlg& locate_dlg(Load::game& g, const std::string& name);
// Whether NAME.DLG exists in the game and is not empty.
bool d_file_exists(Load::game& g, const std::string& name);
// Appends a state to the registered dialogue (Not_found when there is none).
void append_state(const std::string& name, Dlg::state_ptr s);
// Puts a state in place of state `index` of the registered dialogue.
void put_state(const std::string& name, int index, Dlg::state_ptr s);

// The number of the state that `label` names in dialogue `name`: the one
// state carrying that label; else a label that reads as an integer (after a
// warning when the dialogue is registered); else the failure "cannot resolve
// label" after a report. The number is not checked against the dialogue.
int resolve_label(const std::string& name, const std::string& label, Load::game& g);
// Every Symbolic target becomes Absolute.
void resolve_symbolic_labels(Dlg::dlg& d, Load::game& g);
// Every say, reply and journal text becomes a string-table index; new
// strings are numbered state by state in this order.
void resolve_strings(Load::game& g, Dlg::dlg& d);
// resolve_strings, then resolve_symbolic_labels.
void postprocess_dlg(Load::game& g, const std::string& name, Dlg::dlg& d);

// One action of phase 5.
void process_action(Load::game& g, d_action& a);
// The action with its COPY_TRANS (late: COPY_TRANS_LATE) transitions
// replaced by copies of the transitions of the states they name.
void process_copy_trans(bool late, Load::game& g, d_action& a);
trans_list pctta(bool late, Load::game& g, const trans_list& list);

// ALTER_TRANS values: "#N" and "@N" are references, anything else a literal.
Dlg::tlk_string get_lse(const std::string& value);
// An ALTER_TRANS EPILOGUE: EXIT (one word), GOTO label (two words: a label
// of `dlg_name`), EXTERN dlg label (three words).
Dlg::trans_next get_next(const std::string& value, const std::string& dlg_name);
// The words of `value` between single blanks: one blank at the start or at
// the end is ignored, two blanks in a row give an empty word.
std::vector<std::string> split_at_blanks(const std::string& value);

// CHAIN2: one new state per line, each in its speaker's dialogue, linked
// in line order, the last leading to the exit.
void process_chain(const chain2_spec& c);
// CHAIN3, INTERJECT and INTERJECT_COPY_TRANS*: the chain's states, and for
// an interjection the guarded transition into it at the bottom of the
// entry state.
void process_chain3(Load::game& g, const chain3_spec& c);
// Chains: the first action, the second, or both joined by a line feed.
std::optional<std::string> combine_some(const std::optional<std::string>& a, const std::optional<std::string>& b);
enum class action_comparison { same, different, explained };
// The same text up to blanks; or else explained when `b` is a leading
// SetGlobal(..,"GLOBAL",1) line followed by `a0` (another interjection
// here).
action_comparison action_compare(const std::optional<std::string>& a0, const std::optional<std::string>& b);

}  // namespace Dc
