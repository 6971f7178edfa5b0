// Dlg: game dialogues in memory and in their file format "DLG V1.0", and
// the string reference that every source language (D, TRA, BAF, TP2)
// writes for a text.
//
// The D parser builds states and transitions of this model directly, the D
// compiler changes them in place, and the reader and writer here convert a
// whole dialogue from and to the file's bytes. The records are shared, not
// copied: a state handed to the compiler is the state the dialogue holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/tlk.h"

namespace Dlg {

// ---------------------------------------------------------------------------
// String references

// #N: entry N of dialog.tlk (also what every reference becomes once
// resolved).
struct TlkIndex {
  int index = 0;
  bool operator==(const TlkIndex&) const = default;
};
// A literal text (male and female, each with a sound), looked up in or
// added to the string table when resolved.
struct LocalString {
  Tlk::lse text;
  bool operator==(const LocalString&) const = default;
};
// @N: entry N of the translation table on top of the translation stack.
struct TransRef {
  int number = 0;
  bool operator==(const TransRef&) const = default;
};

using tlk_string = std::variant<TlkIndex, LocalString, TransRef>;

// A literal with the same text and sound for both tables.
inline tlk_string local_string(std::string text, std::string sound = {}) {
  return LocalString{Tlk::lse{text, sound, text, sound}};
}

// The string-table index of a resolved reference. A literal fails with
// "tlk_ify: ls", a translation reference with "tlk_ify: ts".
int tlk_ify(const tlk_string& s);

// ---------------------------------------------------------------------------
// Literal texts collected for conversion to translation files
//
// While collection is on, the D, TRA, BAF and TP2 parsers hand every literal
// text they read to collect_string; each distinct value is kept once.

void start_collecting();
bool collecting();
// Adds a literal (other references are ignored) unless an equal value is
// already collected; nothing while collection is off.
void collect_string(const tlk_string& s);
// The collected values, newest first; collection goes off.
std::vector<tlk_string> stop_collecting();

// ---------------------------------------------------------------------------
// The dialogue model

enum class journal_kind { Journal, SolvedJournal, UnsolvedJournal };

// Where a transition leads.
struct Exit {
  bool operator==(const Exit&) const = default;
};
// A resolved target, the only form besides Exit a file can hold.
struct Absolute {
  std::string dlg;  // upper case
  int state = 0;
  bool operator==(const Absolute&) const = default;
};
// A target by label, resolved by the D compiler; if_file_exists marks
// targets written EXTERN IF_FILE_EXISTS.
struct Symbolic {
  std::string dlg;
  std::string label;
  bool if_file_exists = false;
  bool operator==(const Symbolic&) const = default;
};
// Stands for the transitions of another state (COPY_TRANS), and the same
// expanded in a later phase (COPY_TRANS_LATE).
struct CopyTrans {
  std::string dlg;
  std::string label;
  bool operator==(const CopyTrans&) const = default;
};
struct CopyTransLate {
  std::string dlg;
  std::string label;
  bool operator==(const CopyTransLate&) const = default;
};
using trans_next = std::variant<Exit, Absolute, Symbolic, CopyTrans, CopyTransLate>;

struct trans {
  // The flag bits no other field carries: 32 and above, less the bit the
  // journal kind was read from.
  int transition_flags = 0;
  std::optional<tlk_string> reply_text;
  std::optional<std::pair<journal_kind, tlk_string>> journal_entry;
  std::optional<std::string> transition_trigger;
  std::optional<std::string> transition_action;
  trans_next next_target = Exit{};
  bool operator==(const trans&) const = default;
};
using trans_ptr = std::shared_ptr<trans>;

struct state {
  tlk_string say_text = TlkIndex{0};
  std::vector<trans_ptr> state_transitions;
  std::string entry_trigger;  // empty: none
  // The order in which the game evaluates this state's trigger; for a
  // loaded state, its index in the file's state-trigger table.
  std::optional<int> trigger_weight;
  std::string state_label;  // loaded states: the state number in decimal
};
using state_ptr = std::shared_ptr<state>;

struct dlg {
  std::string dialogue_name;  // upper case
  std::vector<state_ptr> dialogue_states;  // the index is the state number
  int dialogue_flags = 0;
};

// Two states or dialogues with equal contents (transitions compared by
// value, not by identity).
bool same_state(const state& a, const state& b);
bool same_dlg(const dlg& a, const dlg& b);

// ---------------------------------------------------------------------------
// Constructors for the D parser and the D compiler

// A new record with the same six field values.
trans_ptr duplicate_trans(const trans& t);
// A transition with flags 0, no texts, trigger or action, and that target.
trans_ptr make_trans_of_next(trans_next next);
// A state saying `say` with that label, no trigger or weight, and one plain
// transition to the label `target` of DLG `dlg_name`.
state_ptr make_state(tlk_string say, std::string label, std::string dlg_name, std::string target);
// A state with those fields, no trigger and no weight.
state_ptr make_state_trans(tlk_string say, std::string label, std::vector<trans_ptr> transitions);

// Every ")" followed by a run of CR, LF, tab and space becomes ")" CR LF
// (the form stored in files).
std::string convert_raw_text(std::string_view text);
// Variables substituted (Var::get_string), then every ")" followed by such
// a run becomes ")" LF (the form printed in D output).
std::string convert_raw_text_out(std::string_view text);

// ---------------------------------------------------------------------------
// Reading and writing

// While set, the reader records where each state targeted by a transition
// is reached from.
inline bool emit_from = true;

struct reached_from_key {
  std::string dlg;  // upper case
  int state = 0;
  bool operator==(const reached_from_key&) const = default;
};
struct reached_from_key_hash {
  std::size_t operator()(const reached_from_key& k) const noexcept;
};
struct reached_from_value {
  std::string dlg;  // upper case
  int state = 0;
  int transition = 0;  // index within the source state
  bool operator==(const reached_from_value&) const = default;
};
// (target DLG, state) to every (source DLG, state, transition) read so far
// this run, in the order they were read; only ever added to.
inline std::unordered_map<reached_from_key, std::vector<reached_from_value>, reached_from_key_hash> reached_from;

// Decodes the file's bytes; `name` is the resource name (without
// extension). Empty bytes are the empty dialogue. A file that cannot be
// decoded fails (naming the file) after its message, so that nothing built
// from it is ever written back in its place.
dlg load_dlg(const std::string& name, std::string_view bytes);

// Appends the file's bytes to `out`, relabelling every state with its
// number. Fails, appending nothing, when a text is not resolved to a
// string-table index or a target is not resolved.
void save_dlg(dlg& d, std::string& out);

// Writes the dialogue to `target` through a temporary file beside it that
// is renamed into place only when complete.
void save_dlg_file(dlg& d, const std::string& target);

// ---------------------------------------------------------------------------
// Dialogues written back as D source (dlg_emit.cpp)
//
// The emitter writes a dialogue as the D text that recreates it with BEGIN,
// optionally with a coupled translation file that receives every text. Its
// switches are set by the driver's options.

// Comments in the output: texts next to numbers, the flags note, the
// weight banner and notes, the "// from:" lists, the translation file's
// first line, the comment marks around states of other dialogues.
inline bool emit_comments = true;
// Without translation output, texts are written as text with the number in
// a comment instead of the number with the text in a comment.
inline bool emit_text = false;
// Only the states in states_to_emit are written.
inline bool emit_selected_states = false;
inline std::unordered_set<int> states_to_emit;
// Each translation entry gives the string number of its text, with the
// text in a comment.
inline bool emit_tra_refs = false;

// Run-wide numbering of translation entries: the last number handed out,
// and the number of each text (quoted male text with its sound). Every
// text gets one number for the whole run, and a text numbered for one
// dialogue is not written to a later translation file again.
inline int tra_counter = 0;
inline std::unordered_map<std::string, int> tra_numbers;
// Forgets the numbering (a new emission of the same dialogues numbers
// their texts as the first did).
void reset_tra_numbering();

// The emitter's text for a string-table index inside a re-printed action.
using strref_text = std::function<std::string(std::int32_t)>;
// Prints an action text back, writing its string references through the
// given function.
using action_reprinter = std::function<std::string(const std::string& action, const strref_text& strrefs)>;
// The re-printer that leaves action texts as stored.
std::string action_as_stored(const std::string& action, const strref_text& strrefs);

// Appends the D text of `d` to `out`. `output_name` is named in the closing
// message. With `tra`, every text goes into the translation file's text
// appended to *tra and the D text refers to it as @N, and action texts are
// re-printed by `reprint`. With `single_state`, only that state is written,
// without header or closing message. `transitive` also writes (commented)
// the states of other dialogues that EXTERN transitions lead to;
// `top_level_only` writes only states with a trigger. A failure ends the
// emission after its ERROR lines on standard output; *out keeps what was
// written before.
void emit_d(const dlg& d, const std::string& output_name, const Tlk::tlk& dialog, const Tlk::tlk* dialogf,
            std::string& out, std::string* tra, std::optional<int> single_state, const action_reprinter& reprint,
            bool transitive, bool top_level_only);

// Appends to `out` a REPLACE block for `first`'s name holding every state of
// `second` that differs from the state of the same number in `first`.
// Fails with "different number of states", writing nothing, when their
// state counts differ.
void dlg_compare(std::string& out, const dlg& first, const dlg& second, const Tlk::tlk& dialog,
                 const Tlk::tlk* dialogf, const action_reprinter& reprint);

}  // namespace Dlg
