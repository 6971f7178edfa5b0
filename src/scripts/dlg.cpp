// The dialogue model's constructors and text forms, resolved references,
// and the collection of literal texts.

#include "scripts/dlg.h"

#include <deque>
#include <functional>
#include <unordered_set>

#include "core/var.h"

namespace Dlg {

// Holds the plain operations on the dialogue model: resolving references, comparing by contents,
// building records and normalising script text. Literal texts pass through one process-wide
// collection: start_collecting empties and opens it, collect_string adds to it, and
// stop_collecting hands the values over and closes it, so literals offered outside that span are
// dropped. The constructors build on one another, make_state wrapping a single symbolic transition
// and passing it to make_state_trans.
int tlk_ify(const tlk_string& s) {
  if (const auto* i = std::get_if<TlkIndex>(&s)) return i->index;
  if (std::holds_alternative<LocalString>(s)) throw Failure("tlk_ify: ls");
  throw Failure("tlk_ify: ts");
}

// ---------------------------------------------------------------------------
// Collected literals: a list newest first with a hash of what it holds, so
// that collecting every text of a large file stays linear.

namespace {

struct Collection {
  bool on = false;
  std::deque<tlk_string> newest_first;
  std::unordered_set<Tlk::lse, Tlk::lse_hash> seen;
};

Collection& collection() {
  static Collection c;
  return c;
}

}  // namespace

void start_collecting() {
  Collection& c = collection();
  c.on = true;
  c.newest_first.clear();
  c.seen.clear();
}

bool collecting() { return collection().on; }

void collect_string(const tlk_string& s) {
  Collection& c = collection();
  if (!c.on) return;
  const auto* ls = std::get_if<LocalString>(&s);
  // The insert both tests and records: its second result is false for a value already seen, so a
  // repeat keeps its first position in the list.
  if (!ls || !c.seen.insert(ls->text).second) return;
  c.newest_first.push_front(s);
}

std::vector<tlk_string> stop_collecting() {
  Collection& c = collection();
  // Copied out before the clearing below; a second stop without a new start therefore returns an
  // empty list.
  std::vector<tlk_string> out(c.newest_first.begin(), c.newest_first.end());
  c.on = false;
  c.newest_first.clear();
  c.seen.clear();
  return out;
}

// ---------------------------------------------------------------------------
// Comparisons by contents

bool same_state(const state& a, const state& b) {
  // The equal transition counts checked here keep the indexing of b in the loop below within
  // bounds.
  if (!(a.say_text == b.say_text && a.entry_trigger == b.entry_trigger && a.trigger_weight == b.trigger_weight &&
        a.state_label == b.state_label && a.state_transitions.size() == b.state_transitions.size()))
    return false;
  // Both pointers are dereferenced unchecked, so no state may hold a null transition.
  for (std::size_t i = 0; i < a.state_transitions.size(); ++i)
    if (!(*a.state_transitions[i] == *b.state_transitions[i])) return false;
  return true;
}

bool same_dlg(const dlg& a, const dlg& b) {
  if (a.dialogue_name != b.dialogue_name || a.dialogue_flags != b.dialogue_flags ||
      a.dialogue_states.size() != b.dialogue_states.size())
    return false;
  for (std::size_t i = 0; i < a.dialogue_states.size(); ++i)
    if (!same_state(*a.dialogue_states[i], *b.dialogue_states[i])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Constructors

trans_ptr duplicate_trans(const trans& t) { return std::make_shared<trans>(t); }

trans_ptr make_trans_of_next(trans_next next) {
  auto t = std::make_shared<trans>();
  t->next_target = std::move(next);
  return t;
}

state_ptr make_state(tlk_string say, std::string label, std::string dlg_name, std::string target) {
  return make_state_trans(std::move(say), std::move(label),
                          {make_trans_of_next(Symbolic{std::move(dlg_name), std::move(target), false})});
}

state_ptr make_state_trans(tlk_string say, std::string label, std::vector<trans_ptr> transitions) {
  auto s = std::make_shared<state>();
  s->say_text = std::move(say);
  s->state_transitions = std::move(transitions);
  s->state_label = std::move(label);
  return s;
}

// ---------------------------------------------------------------------------
// Text forms

namespace {

bool is_blank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// With line end LF, "A()  B()\n\tC" becomes "A()\nB()\nC": even a single blank after ")" turns
// into a line break. A ")" that ends the text or meets a non-blank, as the first in "))", gains
// nothing.
std::string close_lines(std::string_view text, std::string_view line_end) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i++];
    out += c;
    if (c != ')' || i >= text.size() || !is_blank(text[i])) continue;
    while (i < text.size() && is_blank(text[i])) ++i;
    out += line_end;
  }
  return out;
}

}  // namespace

std::string convert_raw_text(std::string_view text) { return close_lines(text, "\r\n"); }

// Substituting first means that parentheses brought in by variable values are normalised too.
std::string convert_raw_text_out(std::string_view text) { return close_lines(Var::get_string(text), "\n"); }

// ---------------------------------------------------------------------------

std::size_t reached_from_key_hash::operator()(const reached_from_key& k) const noexcept {
  // A negative state wraps to a large unsigned value, which is well defined and still gives equal
  // keys equal hashes.
  return std::hash<std::string>()(k.dlg) * 31u + static_cast<std::size_t>(k.state);
}

}  // namespace Dlg
