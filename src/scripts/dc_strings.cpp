// Translation frames, the resolution of string references against a game,
// the queue of new strings, and the changes of existing string-table
// entries.

#include <algorithm>
#include <unordered_set>

#include "core/modder.h"
#include "core/stats.h"
#include "scripts/dc.h"
#include "scripts/dparser.h"

namespace Dc {

// ---------------------------------------------------------------------------
// New strings: each queued literal is kept once, by index, and found again
// by its whole value through a table of pointers to those records (the
// records of an unordered_map never move).

namespace {

struct lse_ptr_hash {
  std::size_t operator()(const Tlk::lse* s) const noexcept { return Tlk::lse_hash()(*s); }
};
struct lse_ptr_eq {
  bool operator()(const Tlk::lse* a, const Tlk::lse* b) const noexcept { return *a == *b; }
};

struct New_strings {
  std::unordered_map<int, Tlk::lse> by_index;
  std::unordered_map<const Tlk::lse*, int, lse_ptr_hash, lse_ptr_eq> by_text;
  New_strings() {
    by_index.reserve(255);
    by_text.reserve(65535);
  }
};

New_strings& new_strings() {
  static New_strings n;
  return n;
}

}  // namespace

const Tlk::lse* new_string_by_index(int index) {
  auto& n = new_strings();
  auto it = n.by_index.find(index);
  return it == n.by_index.end() ? nullptr : &it->second;
}

int index_of_new_string(const Tlk::lse& s) {
  auto& n = new_strings();
  auto it = n.by_text.find(&s);
  return it == n.by_text.end() ? -1 : it->second;
}

void clear_new_strings() {
  auto& n = new_strings();
  n.by_text.clear();
  n.by_index.clear();
}

new_strings_mark mark_new_strings() { return {strings_to_add.size(), next_strref}; }

void forget_new_strings_since(const new_strings_mark& m) {
  auto& n = new_strings();
  // The queue holds each text once (resolution looks it up before queuing
  // it), and the strings after the mark have the indices from its
  // next_strref on, in order.
  for (std::size_t i = m.count; i < strings_to_add.size(); i++) {
    const int index = m.next_strref + static_cast<int>(i - m.count);
    auto it = n.by_index.find(index);
    if (it == n.by_index.end()) continue;
    n.by_text.erase(&it->second);
    n.by_index.erase(it);
  }
  if (strings_to_add.size() > m.count) strings_to_add.resize(m.count);
  next_strref = m.next_strref;
}

namespace {

int queue_new_string(const Tlk::lse& s) {
  auto& n = new_strings();
  const int index = next_strref;
  strings_to_add.push_back(s);
  auto [it, fresh] = n.by_index.insert_or_assign(index, s);
  (void)fresh;
  n.by_text[&it->second] = index;
  ++next_strref;
  return index;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames

const tra_frame::entry* tra_frame::find(int number) const {
  auto it = where_.find(number);
  return it == where_.end() ? nullptr : &entries_[it->second].second;
}

void tra_frame::add(int number, Dlg::tlk_string text, bool defined) {
  auto [it, fresh] = where_.try_emplace(number, entries_.size());
  if (fresh)
    entries_.emplace_back(number, entry{std::move(text), defined});
  else
    entries_[it->second].second = entry{std::move(text), defined};
}

void tra_frame::mark_inherited() {
  for (auto& [n, e] : entries_) e.defined = false;
}

namespace {

tra_frame copy_of_top() { return tra_stack.empty() ? tra_frame() : tra_stack.back(); }

}  // namespace

void push_trans() {
  if (Util::debug_mode) Util::log_and_print("Push_Trans()\n");
  tra_stack.emplace_back();
}

void push_copy_trans() {
  if (Util::debug_mode) Util::log_and_print("Push_Copy_Trans()\n");
  tra_stack.push_back(copy_of_top());
}

void push_copy_trans_modder() {
  if (Util::debug_mode) Util::log_and_print("Push_Copy_Trans_Modder(): ");
  switch (Modder::get("SETUP_TRA")) {
    case Modder::level::FAIL:
      push_trans();
      break;
    case Modder::level::WARN: {
      if (Util::debug_mode) Util::log_and_print("Modder algorithm.\n");
      tra_frame f = copy_of_top();
      f.mark_inherited();
      tra_stack.push_back(std::move(f));
      break;
    }
    case Modder::level::NONE:
      push_copy_trans();
      break;
  }
}

void pop_trans() {
  if (Util::debug_mode) Util::log_and_print("Pop_Trans()\n");
  if (tra_stack.empty()) throw Failure("no translation table to pop");
  tra_stack.pop_back();
}

tra_frame& top_frame() {
  if (tra_stack.empty()) throw Failure("no translation table");
  return tra_stack.back();
}

void add_trans_strings(const std::vector<Dparser::tra_entry>& entries) {
  tra_frame& f = top_frame();
  for (const auto& e : entries) f.add(e.number, e.text, true);
}

// ---------------------------------------------------------------------------
// Following @N references
//
// An entry may itself be an @-reference, looked up in the same top frame.
// The walk remembers the numbers it went through, so that a reference that
// comes back to itself (@1 = @2, @2 = @1) fails instead of going round for
// ever, and so that a missing translation at the end of a chain is reported
// for every reference of the chain, innermost first.

namespace {

class Ref_chain {
 public:
  // Adds n; fails naming it when the chain went through it already.
  void enter(int n) {
    if (seen_.count(n)) throw Failure(loop_message(n));
    seen_.insert(n);
    numbers_.push_back(n);
  }
  // "ERROR: No translation provided for @N" for every reference followed,
  // innermost first.
  void report_missing() const {
    for (auto it = numbers_.rbegin(); it != numbers_.rend(); ++it)
      Util::log_and_print("ERROR: No translation provided for @%d\n", *it);
  }

 private:
  std::string loop_message(int n) const {
    std::string through;
    auto first = std::find(numbers_.begin(), numbers_.end(), n);
    for (auto it = first + 1; it != numbers_.end(); ++it) through += Util::sprintf(" @%d", *it);
    if (through.empty()) return Util::sprintf("translation reference @%d refers to itself", n);
    return Util::sprintf("translation reference @%d refers to itself through%s", n, through);
  }
  std::vector<int> numbers_;
  std::unordered_set<int> seen_;
};

// Follows @-references from `s` through the top frame to the first
// reference that is not one. `on_entry` sees each entry found. A missing
// number reports the chain and fails with Not_found.
template <class F>
const Dlg::tlk_string& follow(const Dlg::tlk_string& s, Ref_chain& chain, bool report, F&& on_entry) {
  const Dlg::tlk_string* cur = &s;
  while (const auto* t = std::get_if<Dlg::TransRef>(cur)) {
    chain.enter(t->number);
    const tra_frame::entry* e = top_frame().find(t->number);
    if (!e) {
      if (report) chain.report_missing();
      throw Not_found();
    }
    on_entry(t->number, *e);
    cur = &e->text;
  }
  return *cur;
}

// Runs `f` on the end of the chain; its Not_found reports the chain first.
template <class F>
auto at_end_of(Ref_chain& chain, bool report, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Not_found&) {
    if (report) chain.report_missing();
    throw;
  }
}

Dlg::tlk_string resolve_literal(bool may_add, const Load::game& g, const Tlk::lse& s) {
  return Stats::time("find local string", [&]() -> Dlg::tlk_string {
    // New texts are the common case here: no exception for a miss.
    if (const int i = Tlk::find_string_index(s, g.dialog, g.female(), g.dialog_search); i >= 0)
      return Dlg::TlkIndex{i};
    return Stats::time("strings to add", [&]() -> Dlg::tlk_string {
      const int queued = index_of_new_string(s);
      if (queued >= 0) return Dlg::TlkIndex{queued};
      if (!may_add) throw Not_found();
      return Dlg::TlkIndex{queue_new_string(s)};
    });
  });
}

Dlg::tlk_string resolve_plain(bool may_add, const Load::game& g, const Dlg::tlk_string& s) {
  if (const auto* ls = std::get_if<Dlg::LocalString>(&s)) return resolve_literal(may_add, g, ls->text);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resolving

Dlg::tlk_string resolve_tlk_string_internal(bool may_add, bool report_missing, const Load::game& g,
                                            const Dlg::tlk_string& s) {
  if (!std::holds_alternative<Dlg::TransRef>(s)) return resolve_plain(may_add, g, s);
  Ref_chain chain;
  const Dlg::tlk_string& end = follow(s, chain, report_missing, [](int n, const tra_frame::entry& e) {
    if (!e.defined && Modder::get("SETUP_TRA") == Modder::level::WARN) {
      Util::set_errors_here();
      Util::log_and_print("WARNING: @%i taken from setup.tra.\n", n);
    }
  });
  return at_end_of(chain, report_missing, [&] { return resolve_plain(may_add, g, end); });
}

Dlg::tlk_string resolve_tlk_string(const Load::game& g, const Dlg::tlk_string& s) {
  return resolve_tlk_string_internal(true, true, g, s);
}

std::optional<Dlg::tlk_string> resolve_tlk_string_opt(const Load::game& g,
                                                      const std::optional<Dlg::tlk_string>& s) {
  if (!s) return std::nullopt;
  return resolve_tlk_string(g, *s);
}

Dlg::tlk_string resolve_string_while_loading(const Dlg::tlk_string& s) {
  if (!game_while_loading) return s;
  return resolve_tlk_string(*game_while_loading, s);
}

// ---------------------------------------------------------------------------
// Printing

namespace {

std::string print_plain(const Load::game& g, const Dlg::tlk_string& s) {
  if (const auto* i = std::get_if<Dlg::TlkIndex>(&s)) return Tlk::pretty_print_q(g.dialog, i->index, true);
  return std::get<Dlg::LocalString>(s).text.lse_male;
}

}  // namespace

std::string single_string_of_tlk_string(const Load::game& g, const Dlg::tlk_string& s) {
  Ref_chain chain;
  const Dlg::tlk_string& end = follow(s, chain, true, [](int, const tra_frame::entry&) {});
  return at_end_of(chain, true, [&] { return print_plain(g, end); });
}

std::string single_string_of_tlk_string_safe(const Load::game& g, const Dlg::tlk_string& s) {
  const auto* t = std::get_if<Dlg::TransRef>(&s);
  if (!t) return single_string_of_tlk_string(g, s);
  const tra_frame::entry* e = top_frame().find(t->number);
  try {
    if (!e) throw Not_found();
    // The entry prints as any reference does, so a missing inner reference
    // reports itself first (and a loop fails there).
    return single_string_of_tlk_string(g, e->text);
  } catch (const Not_found&) {
    Util::log_and_print("ERROR: No translation provided for @%d\n", t->number);
    Util::log_and_print("Continuing despite error.\n");
    Util::set_errors_here();
    return "UNDEFINED STRING:   @" + std::to_string(t->number);
  }
}

std::string pretty_print_no_quote(const Tlk::tlk& t, std::int64_t i) {
  if (i < static_cast<std::int64_t>(t.size())) return Tlk::pretty_print_q(t, i, false);
  if (i <= INT32_MAX)
    if (const Tlk::lse* s = new_string_by_index(static_cast<int>(i))) return s->lse_male;
  return Tlk::pretty_print_q(t, i, false);
}

void test_trans(const std::function<void(const std::string&)>& out, const Load::game& g) {
  const std::int64_t length = static_cast<std::int64_t>(g.dialog.size());
  // Resolving never changes the frames, so the entries can be walked in place.
  for (const auto& [number, e] : top_frame().entries()) {
    const int i = Dlg::tlk_ify(resolve_tlk_string(g, e.text));
    if (i < length) out(Util::sprintf("@%d is #%d\n", number, i));
  }
}

// ---------------------------------------------------------------------------
// Changing entries

namespace {

// Entry i of a table that must hold it (the female table may be shorter
// than the male one in a damaged game).
const Tlk::tlk_entry& entry_at(const Tlk::tlk& t, std::int64_t i) {
  if (i < 0 || i >= static_cast<std::int64_t>(t.size())) throw Invalid_argument("index out of bounds");
  return t[static_cast<std::size_t>(i)];
}

std::pair<Tlk::tlk_entry, Tlk::tlk_entry> process_plain(const Load::game& g, const Dlg::tlk_string& s,
                                                        strref_operand strrefs) {
  if (const auto* ls = std::get_if<Dlg::LocalString>(&s)) return Tlk::lse_to_tlk_string(ls->text);
  const int m = std::get<Dlg::TlkIndex>(s).index;
  if (strrefs == strref_operand::refuse) throw Failure("SET_STRING does not allow #strrefs");
  const std::int64_t n = static_cast<std::int64_t>(g.dialog.size());
  if (m < 0 || m >= n) {
    Util::log_and_print("SET_STRING %d out of range 0 -- %d\n", m, n);
    throw Invalid_argument("index out of bounds");
  }
  const Tlk::tlk_entry& male = g.dialog[static_cast<std::size_t>(m)];
  return {male, g.dialogf ? entry_at(*g.dialogf, m) : male};
}

}  // namespace

std::pair<Tlk::tlk_entry, Tlk::tlk_entry> process(const Load::game& g, const Dlg::tlk_string& s,
                                                  strref_operand strrefs) {
  Ref_chain chain;
  const Dlg::tlk_string& end = follow(s, chain, true, [](int, const tra_frame::entry&) {});
  return at_end_of(chain, true, [&] { return process_plain(g, end, strrefs); });
}

void set_string(Load::game& g, int index, const Dlg::tlk_string& s, strref_operand strrefs) {
  auto [male, female] = process(g, s, strrefs);
  const std::int64_t n = static_cast<std::int64_t>(g.dialog.size());
  if (index < 0 || index >= n) {
    Util::log_and_print("SET_STRING %d out of range 0 -- %d\n", index, n);
    throw Failure("SET_STRING out of range");
  }
  const Tlk::tlk_entry& old_male = g.dialog[static_cast<std::size_t>(index)];
  const Tlk::tlk_entry& old_female = g.dialogf ? entry_at(*g.dialogf, index) : old_male;
  g.str_sets.push_front(Load::str_set{index, old_male, old_female});
  if (g.dialogf) {
    (*g.dialogf)[static_cast<std::size_t>(index)] = std::move(female);
    g.dialogf_mod = true;
  }
  g.dialog[static_cast<std::size_t>(index)] = std::move(male);
  g.dialog_mod = true;
}

void set_string_while_loading(int index, const Dlg::tlk_string& s) {
  if (!game_while_loading) throw Failure("cannot set strings at this point: no game loaded");
  set_string(*game_while_loading, index, s, strref_operand::copy_entry);
}

}  // namespace Dc
