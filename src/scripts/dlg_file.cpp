// Reading and writing "DLG V1.0" files.
//
// A file is a 52-byte header (48 in old files, without the flags word),
// a table of 16-byte states, a table of 32-byte transitions, three tables
// of 8-byte (offset, length) text references (state triggers, transition
// triggers, actions) and the texts. The reader checks every entry against
// the file before using it; a file it cannot decode fails, naming the file,
// so that a dialogue built from damaged bytes is never written back over
// the game's own.

#include <algorithm>
#include <cctype>

#include "core/stats.h"
#include "core/util_file.h"
#include "scripts/dlg.h"

namespace Dlg {

namespace {

constexpr std::string_view signature = "DLG V1.0";
constexpr int header_size = 52;

// Transition flag bits.
constexpr int has_reply = 1, has_trigger = 2, has_action = 4, ends_dialogue = 8, has_journal = 16,
              unsolved_bit = 64, solved_bit = 256;

struct Header {
  std::int32_t states, state_off, trans_off, strig_off, ttrig_off, action_off, flags;
};

class Reader {
 public:
  Reader(std::string name, std::string_view b) : name_(std::move(name)), b_(b) {
    // Entries may share texts and transitions, and each use decodes its own
    // copy. A damaged file whose entries all claim one long text could take
    // gigabytes; what a dialogue may decode is bounded by a generous
    // multiple of the largest file the program writes.
    budget_ = 2 * Util::max_file_size;
  }

  Header header() const {
    Header h{};
    h.states = Util::int32_of_str_off(b_, 8);
    h.state_off = Util::int32_of_str_off(b_, 12);
    h.trans_off = Util::int32_of_str_off(b_, 20);
    h.strig_off = Util::int32_of_str_off(b_, 24);
    h.ttrig_off = Util::int32_of_str_off(b_, 32);
    h.action_off = Util::int32_of_str_off(b_, 40);
    h.flags = h.state_off == 48 ? 0 : Util::int32_of_str_off(b_, 48);
    return h;
  }

  state_ptr read_state(const Header& h, int i) {
    const std::int64_t at = h.state_off + 16ll * i;
    const int say = Util::int32_of_str_off(b_, at);
    const std::int64_t first = Util::int32_of_str_off(b_, at + 4);
    const std::int64_t count = Util::int32_of_str_off(b_, at + 8);
    const int trigger_index = Util::int32_of_str_off(b_, at + 12);
    auto s = std::make_shared<state>();
    s->say_text = TlkIndex{say};
    s->state_label = std::to_string(i);
    s->entry_trigger = text(h.strig_off, trigger_index);
    if (!s->entry_trigger.empty()) s->trigger_weight = trigger_index;
    spend(16);
    for (std::int64_t j = 0; j < count; ++j)
      s->state_transitions.push_back(read_trans(h, h.trans_off + 32 * (first + j), i, static_cast<int>(j)));
    return s;
  }

 private:
  trans_ptr read_trans(const Header& h, std::int64_t at, int state_no, int index) {
    int f = Util::int32_of_str_off(b_, at);
    const int reply = Util::int32_of_str_off(b_, at + 4);
    const int journal = Util::int32_of_str_off(b_, at + 8);
    const int trigger = Util::int32_of_str_off(b_, at + 12);
    const int action = Util::int32_of_str_off(b_, at + 16);
    const std::string next_dlg = Util::uppercase(Util::resref_of_str_off(b_, at + 20));
    const int next_state = Util::int32_of_str_off(b_, at + 28);
    journal_kind kind = journal_kind::Journal;
    if (f & unsolved_bit) {
      kind = journal_kind::UnsolvedJournal;
      f &= ~unsolved_bit;
    } else if (f & solved_bit) {
      kind = journal_kind::SolvedJournal;
      f &= ~solved_bit;
    }
    auto t = std::make_shared<trans>();
    if (f & ends_dialogue) {
      t->next_target = Exit{};
    } else {
      t->next_target = Absolute{next_dlg, next_state};
      if (emit_from) reached.emplace_back(reached_from_key{next_dlg, next_state}, reached_from_value{name_, state_no, index});
    }
    if (f & has_action) t->transition_action = text(h.action_off, action);
    if (f & has_trigger) t->transition_trigger = text(h.ttrig_off, trigger);
    if (f & has_journal) t->journal_entry = std::pair{kind, tlk_string(TlkIndex{journal})};
    if (f & has_reply) t->reply_text = TlkIndex{reply};
    t->transition_flags = f & ~(has_reply | has_trigger | has_action | ends_dialogue | has_journal);
    spend(32);
    return t;
  }

  // The text of entry `index` of the table at `table`; a negative index is
  // the empty text. A text outside the file is the empty text, after a
  // warning (game dialogues have such entries); a table entry outside the
  // file is a failure of the state.
  std::string text(std::int64_t table, int index) {
    if (index < 0) return {};
    const std::int64_t at = table + 8ll * index;
    const std::int64_t off = Util::int32_of_str_off(b_, at);
    const std::int64_t len = Util::int32_of_str_off(b_, at + 4);
    if (!Util::range_ok(off, len, static_cast<std::int64_t>(b_.size()))) {
      Util::log_or_print("WARNING: %s has an invalid trigger/action (%d), defaulting to \"\"\n", name_, index);
      return {};
    }
    spend(len);
    return Util::collapse_cr(b_.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len)));
  }

  void spend(std::int64_t n) {
    budget_ -= n;
    if (budget_ < 0) throw Failure("its entries share more text than a dialogue can hold");
  }

 public:
  // Where the targets of the transitions read are reached from; recorded in
  // Dlg::reached_from once the whole file has been read.
  std::vector<std::pair<reached_from_key, reached_from_value>> reached;

 private:
  std::string name_;  // upper case
  std::string_view b_;
  std::int64_t budget_;
};

dlg decode(const std::string& upper, std::string_view b) {
  const std::string file = upper + ".DLG";
  if (b.empty()) return dlg{upper, {}, 0};
  if (b.size() < signature.size() || b.substr(0, signature.size()) != signature)
    throw Failure(file + " is not a valid DLG file (wrong sig)");
  if (b.size() < header_size) {
    Util::Out_channel::std_out().printf("WARNING: %s is not a valid DLG file (too small)\n", upper);
    Util::Out_channel::std_out().flush();
    throw Failure(file + " is not a valid DLG file (too small)");
  }
  Reader r(upper, b);
  const Header h = r.header();
  dlg d{upper, {}, h.flags};
  // Every state takes 16 bytes of the file: a count beyond them fails at
  // the first state outside it, before anything is reserved for it.
  d.dialogue_states.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(h.states, 0, b.size() / 16)));
  for (int i = 0; i < h.states; ++i) {
    try {
      d.dialogue_states.push_back(r.read_state(h, i));
    } catch (const Varnu_error& e) {
      Util::log_and_print("ERROR: problem loading state %d: %s\n", i, e.printed());
      throw Failure(Util::sprintf("%s is not a valid DLG file (problem loading state %d)", file, i));
    }
  }
  for (auto& [k, v] : r.reached) reached_from[std::move(k)].push_back(std::move(v));
  return d;
}

}  // namespace

dlg load_dlg(const std::string& name, std::string_view bytes) {
  const std::string upper = Util::uppercase(name);
  dlg d = Stats::time("unmarshal DLG", [&] { return decode(upper, bytes); });
  Util::log_or_print("[%s.DLG] loaded\n", name);
  return d;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

bool has_letter_or_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The state-trigger order: weighted states by weight, then the other states
// with a trigger in state order, then the rest (a stable sort keeps equals
// in state order).
std::pair<int, std::int64_t> trigger_order(const state& s, std::size_t number) {
  if (s.trigger_weight) return {0, *s.trigger_weight};
  if (!s.entry_trigger.empty()) return {1, static_cast<std::int64_t>(number)};
  return {2, 0};
}

// The text area of a file, or a part of it, starting at `base`.
struct Text_area {
  std::int64_t base;
  std::string bytes;
};

// A table of (offset, length) entries pointing into a text area.
struct Text_table {
  std::string entries;
  int count = 0;
  // Appends a text in its stored form to the area and its entry here.
  void add(std::string_view text, Text_area& area) {
    const std::string stored = convert_raw_text(text);
    const std::int64_t off = area.base + static_cast<std::int64_t>(area.bytes.size());
    if (off > INT32_MAX || static_cast<std::int64_t>(stored.size()) > INT32_MAX - off)
      throw Failure("dialogue too large for the DLG format");
    Util::add_int(entries, off);
    Util::add_int(entries, static_cast<std::int64_t>(stored.size()));
    area.bytes += stored;
    ++count;
  }
};

void add_target(std::string& out, const trans_next& next) {
  struct Visit {
    std::string& out;
    void operator()(const Exit&) const { out.append(12, '\0'); }
    void operator()(const Absolute& a) const {
      Util::add_resref(out, a.dlg);
      Util::add_int(out, a.state);
    }
    void operator()(const Symbolic&) const { throw Failure("emit_dlg symbolic transition"); }
    void operator()(const CopyTrans&) const { throw Failure("unresolved COPY_TRANS"); }
    void operator()(const CopyTransLate&) const { throw Failure("unresolved COPY_TRANS"); }
  };
  std::visit(Visit{out}, next);
}

void encode(dlg& d, std::string& out) {
  const std::int64_t s_count = static_cast<std::int64_t>(d.dialogue_states.size());
  std::int64_t t_count = 0, st_count = 0, tt_count = 0, a_count = 0;
  for (const auto& s : d.dialogue_states) {
    if (!s->entry_trigger.empty()) ++st_count;
    for (const auto& t : s->state_transitions) {
      ++t_count;
      if (t->transition_trigger) ++tt_count;
      if (t->transition_action) ++a_count;
    }
  }
  const std::int64_t trans_off = header_size + 16 * s_count;
  const std::int64_t strig_off = trans_off + 32 * t_count;
  const std::int64_t ttrig_off = strig_off + 8 * st_count;
  const std::int64_t action_off = ttrig_off + 8 * tt_count;
  const std::int64_t text_off = action_off + 8 * a_count;
  if (text_off > INT32_MAX) throw Failure("dialogue too large for the DLG format");

  for (std::size_t i = 0; i < d.dialogue_states.size(); ++i) d.dialogue_states[i]->state_label = std::to_string(i);

  // State triggers, in their evaluation order.
  std::vector<std::size_t> order(d.dialogue_states.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return trigger_order(*d.dialogue_states[a], a) < trigger_order(*d.dialogue_states[b], b);
  });
  std::vector<int> trigger_index(order.size(), -1);
  Text_table strig;
  Text_area strig_texts{text_off, {}};
  for (std::size_t i : order) {
    const state& s = *d.dialogue_states[i];
    if (s.entry_trigger.empty()) continue;
    trigger_index[i] = strig.count;
    strig.add(s.entry_trigger, strig_texts);
  }

  std::string states, transitions;
  Text_table ttrig, actions;
  // Each transition's trigger, then its action, after the state triggers.
  Text_area trans_texts{text_off + static_cast<std::int64_t>(strig_texts.bytes.size()), {}};
  int written = 0;
  for (std::size_t i = 0; i < d.dialogue_states.size(); ++i) {
    const state& s = *d.dialogue_states[i];
    Util::add_int(states, tlk_ify(s.say_text));
    Util::add_int(states, written);
    Util::add_int(states, static_cast<std::int64_t>(s.state_transitions.size()));
    Util::add_int(states, trigger_index[i]);
    for (const auto& tp : s.state_transitions) {
      const trans& t = *tp;
      int f = t.transition_flags;
      if (t.reply_text) f |= has_reply;
      if (t.transition_trigger) f |= has_trigger;
      if (t.transition_action && has_letter_or_digit(*t.transition_action)) f |= has_action;
      if (std::holds_alternative<Exit>(t.next_target)) f |= ends_dialogue;
      if (t.journal_entry) {
        f |= has_journal;
        if (t.journal_entry->first == journal_kind::SolvedJournal) f |= solved_bit;
        if (t.journal_entry->first == journal_kind::UnsolvedJournal) f |= unsolved_bit;
      }
      Util::add_int(transitions, f);
      Util::add_int(transitions, t.reply_text ? tlk_ify(*t.reply_text) : -1);
      Util::add_int(transitions, t.journal_entry ? tlk_ify(t.journal_entry->second) : 0);
      if (t.transition_trigger) {
        Util::add_int(transitions, ttrig.count);
        ttrig.add(*t.transition_trigger, trans_texts);
      } else {
        Util::add_int(transitions, 0);
      }
      if (t.transition_action) {
        Util::add_int(transitions, actions.count);
        actions.add(*t.transition_action, trans_texts);
      } else {
        Util::add_int(transitions, 0);
      }
      add_target(transitions, t.next_target);
      ++written;
    }
  }

  std::string header(signature);
  for (std::int64_t v : {s_count, std::int64_t{header_size}, std::int64_t{written}, trans_off, strig_off,
                         std::int64_t{strig.count}, ttrig_off, std::int64_t{ttrig.count}, action_off,
                         std::int64_t{actions.count}, std::int64_t{d.dialogue_flags}})
    Util::add_int(header, v);
  if (t_count != written) throw Failure("trans count mismatch");
  if (st_count != strig.count) throw Failure("strig count mismatch");
  if (tt_count != ttrig.count) throw Failure("ttrig count mismatch");
  if (a_count != actions.count) throw Failure("action count mismatch");

  out.reserve(out.size() + static_cast<std::size_t>(text_off) + strig_texts.bytes.size() + trans_texts.bytes.size());
  out += header;
  out += states;
  out += transitions;
  out += strig.entries;
  out += ttrig.entries;
  out += actions.entries;
  out += strig_texts.bytes;
  out += trans_texts.bytes;
  Util::log_or_print("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n", d.dialogue_name,
                     s_count, written, strig.count, ttrig.count, actions.count);
}

}  // namespace

void save_dlg(dlg& d, std::string& out) {
  Stats::time("marshal DLG", [&] { encode(d, out); });
}

void save_dlg_file(dlg& d, const std::string& target) {
  std::string bytes;
  save_dlg(d, bytes);
  Util::Atomic_file f(target);
  f.channel().write(bytes);
  f.commit();
}

}  // namespace Dlg
