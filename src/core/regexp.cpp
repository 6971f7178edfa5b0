// The regular-expression engine: a parser to a small tree, a code
// generator for a backtracking machine, and the machine itself, whose
// choice points live on an explicit stack.

#include "core/regexp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/util.h"

namespace Regexp {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

using Bits = std::array<std::uint64_t, 4>;
inline bool has(const Bits& b, unsigned char c) { return (b[c >> 6] >> (c & 63)) & 1u; }
inline void add(Bits& b, unsigned char c) { b[c >> 6] |= std::uint64_t{1} << (c & 63); }
inline void add_all(Bits& to, const Bits& from) {
  for (int i = 0; i < 4; ++i) to[i] |= from[i];
}
inline Bits complement(const Bits& b) { return {~b[0], ~b[1], ~b[2], ~b[3]}; }
inline int count(const Bits& b) {
  int n = 0;
  for (auto w : b) n += __builtin_popcountll(w);
  return n;
}

struct Fold_table {
  unsigned char t[256];
  Fold_table() {
    for (int c = 0; c < 256; ++c) t[c] = Util::lower_byte(static_cast<unsigned char>(c));
  }
};
const Fold_table fold_table;
inline unsigned char fold(unsigned char c) { return fold_table.t[c]; }

// Bytes of words for \b: letters, digits, underscore and the ISO-8859-1
// letters.
inline bool is_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 192 && c != 215 && c != 247);
}

// ---------------------------------------------------------------------------
// Syntax tree

struct Node {
  enum Kind { EMPTY, CHAR, ANY, SET, SEQ, ALT, REPEAT, GROUP, BOL, EOL, WORDB, BACKREF } kind;
  unsigned char c = 0;  // CHAR (already folded when folding)
  Bits set{};           // SET (already folded and complemented)
  std::vector<std::unique_ptr<Node>> kids;
  int min = 0, max = -1;  // REPEAT; max -1 is unbounded
  int group = 0;          // GROUP, BACKREF

  explicit Node(Kind k) : kind(k) {}
  bool single_byte() const { return kind == CHAR || kind == ANY || kind == SET; }
};
using Node_ptr = std::unique_ptr<Node>;

Node_ptr make(Node::Kind k) { return std::make_unique<Node>(k); }

// The bytes one position of a single-byte node accepts.
Bits accepted(const Node& n, bool folding) {
  Bits b{};
  switch (n.kind) {
    case Node::CHAR:
      if (folding) {
        for (int c = 0; c < 256; ++c)
          if (fold(static_cast<unsigned char>(c)) == n.c) add(b, static_cast<unsigned char>(c));
      } else {
        add(b, n.c);
      }
      break;
    case Node::ANY:
      b = complement(b);
      b['\n' >> 6] &= ~(std::uint64_t{1} << ('\n' & 63));
      break;
    case Node::SET:
      b = n.set;
      break;
    default:
      break;
  }
  return b;
}

bool nullable(const Node& n);

class Parser {
 public:
  Parser(std::string_view p, bool folding) : p_(p), folding_(folding) {}

  Node_ptr parse() {
    Node_ptr n = parse_alt();
    if (i_ < p_.size()) fail("unmatched \\)");
    return n;
  }
  int groups() const { return groups_; }

 private:
  [[noreturn]] void fail(const std::string& why) {
    throw Failure("invalid regular expression [" + std::string(p_) + "]: " + why);
  }
  bool at_escape(char c) const {
    return i_ + 1 < p_.size() && p_[i_] == '\\' && p_[i_ + 1] == c;
  }

  Node_ptr parse_alt() {
    Node_ptr first = parse_seq();
    if (!at_escape('|')) return first;
    Node_ptr alt = make(Node::ALT);
    alt->kids.push_back(std::move(first));
    while (at_escape('|')) {
      i_ += 2;
      alt->kids.push_back(parse_seq());
    }
    return alt;
  }

  Node_ptr parse_seq() {
    Node_ptr seq = make(Node::SEQ);
    while (i_ < p_.size() && !at_escape('|') && !at_escape(')')) {
      Node_ptr atom = parse_atom();
      bool repeatable = atom->kind != Node::BOL && atom->kind != Node::EOL &&
                        atom->kind != Node::WORDB;
      int stacked = 0;
      while (repeatable && i_ < p_.size() &&
             (p_[i_] == '*' || p_[i_] == '+' || p_[i_] == '?')) {
        int min = p_[i_] == '+' ? 1 : 0;
        int max = p_[i_] == '?' ? 1 : -1;
        ++i_;
        if (atom->kind == Node::REPEAT && mergeable(*atom, min)) {
          // A repeat of a repeat is one repeat where it matches the same
          // way: X?? is X?, X++ is X+, any other pair X*. Nested loops would
          // backtrack over every way of cutting a run of bytes.
          atom->min = atom->min == 1 && min == 1 ? 1 : 0;
          atom->max = atom->max == 1 && max == 1 ? 1 : -1;
          continue;
        }
        if (++stacked > 1000) fail("repetitions nested too deeply");
        Node_ptr r = make(Node::REPEAT);
        r->min = min;
        r->max = max;
        r->kids.push_back(std::move(atom));
        atom = std::move(r);
      }
      seq->kids.push_back(std::move(atom));
    }
    if (seq->kids.size() == 1) return std::move(seq->kids[0]);
    if (seq->kids.empty()) return make(Node::EMPTY);
    return seq;
  }

  // Whether the repeat `inner` under one more operator of minimum
  // `outer_min` is one repeat. Always when the body cannot match the empty
  // text. Otherwise a pass that must be made (the first of a +, or of the
  // ? under a +) may match empty and still set its groups for what
  // follows, which the single repeat (whose passes must all advance) would
  // not do: so only a * inside, or a ? under a * or ?.
  static bool mergeable(const Node& inner, int outer_min) {
    if (inner.kids[0]->single_byte() || !nullable(*inner.kids[0])) return true;
    return inner.min == 0 && (inner.max < 0 || outer_min == 0);
  }

  Node_ptr literal(unsigned char c) {
    Node_ptr n = make(Node::CHAR);
    n->c = folding_ ? fold(c) : c;
    return n;
  }

  Node_ptr parse_atom() {
    unsigned char c = static_cast<unsigned char>(p_[i_]);
    switch (c) {
      case '.':
        ++i_;
        return make(Node::ANY);
      case '^':
        ++i_;
        return make(Node::BOL);
      case '$':
        ++i_;
        return make(Node::EOL);
      case '[':
        return parse_set();
      case '\\':
        return parse_escape();
      default:
        // Includes * + ? with nothing before them to repeat.
        ++i_;
        return literal(c);
    }
  }

  Node_ptr parse_escape() {
    if (i_ + 1 >= p_.size()) {  // a final backslash stands for itself
      ++i_;
      return literal('\\');
    }
    unsigned char c = static_cast<unsigned char>(p_[i_ + 1]);
    i_ += 2;
    if (c == '(') {
      if (++depth_ > 1000) fail("groups nested too deeply");
      Node_ptr g = make(Node::GROUP);
      g->group = ++groups_;
      g->kids.push_back(parse_alt());
      if (!at_escape(')')) fail("unmatched \\(");
      i_ += 2;
      --depth_;
      return g;
    }
    if (c == 'b') return make(Node::WORDB);
    if (c >= '1' && c <= '9') {
      Node_ptr r = make(Node::BACKREF);
      r->group = c - '0';
      return r;
    }
    return literal(c);
  }

  Node_ptr parse_set() {
    ++i_;  // '['
    bool negate = false;
    if (i_ < p_.size() && p_[i_] == '^') {
      negate = true;
      ++i_;
    }
    Bits b{};
    bool first = true;
    for (;;) {
      if (i_ >= p_.size()) fail("unmatched [");
      unsigned char c = static_cast<unsigned char>(p_[i_]);
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      if (i_ + 2 < p_.size() && p_[i_ + 1] == '-' && p_[i_ + 2] != ']') {
        unsigned char hi = static_cast<unsigned char>(p_[i_ + 2]);
        for (unsigned v = c; v <= hi; ++v) add(b, static_cast<unsigned char>(v));
        i_ += 3;
      } else {
        add(b, c);
        ++i_;
      }
    }
    if (folding_) {
      // A byte belongs when its folded form is the folded form of a member.
      Bits folded{};
      for (int v = 0; v < 256; ++v)
        if (has(b, static_cast<unsigned char>(v))) add(folded, fold(static_cast<unsigned char>(v)));
      Bits all{};
      for (int v = 0; v < 256; ++v)
        if (has(folded, fold(static_cast<unsigned char>(v)))) add(all, static_cast<unsigned char>(v));
      b = all;
    }
    Node_ptr n = make(Node::SET);
    n->set = negate ? complement(b) : b;
    return n;
  }

  std::string_view p_;
  bool folding_;
  std::size_t i_ = 0;
  int groups_ = 0;
  int depth_ = 0;
};

// Whether the node can match the empty text.
bool nullable(const Node& n) {
  switch (n.kind) {
    case Node::CHAR:
    case Node::ANY:
    case Node::SET:
      return false;
    case Node::SEQ:
      for (const auto& k : n.kids)
        if (!nullable(*k)) return false;
      return true;
    case Node::ALT:
      for (const auto& k : n.kids)
        if (nullable(*k)) return true;
      return false;
    case Node::REPEAT:
      return n.min == 0 || nullable(*n.kids[0]);
    case Node::GROUP:
      return nullable(*n.kids[0]);
    default:
      return true;  // anchors, empty, back references
  }
}

// The bytes a non-empty match of the node can start with.
Bits first_bytes(const Node& n, bool folding) {
  Bits b{};
  switch (n.kind) {
    case Node::CHAR:
    case Node::ANY:
    case Node::SET:
      return accepted(n, folding);
    case Node::SEQ:
      for (const auto& k : n.kids) {
        add_all(b, first_bytes(*k, folding));
        if (!nullable(*k)) break;
      }
      return b;
    case Node::ALT:
      for (const auto& k : n.kids) add_all(b, first_bytes(*k, folding));
      return b;
    case Node::REPEAT:
    case Node::GROUP:
      return first_bytes(*n.kids[0], folding);
    case Node::BACKREF:
      return complement(b);
    default:
      return b;
  }
}

// The literal bytes every match begins with (case-exact patterns only).
void literal_prefix(const Node& n, std::string& out, bool& complete) {
  switch (n.kind) {
    case Node::CHAR:
      out += static_cast<char>(n.c);
      return;
    case Node::SEQ:
      for (const auto& k : n.kids) {
        literal_prefix(*k, out, complete);
        if (!complete) return;
      }
      return;
    case Node::GROUP:
      literal_prefix(*n.kids[0], out, complete);
      return;
    case Node::BOL:
    case Node::EOL:
    case Node::WORDB:
    case Node::EMPTY:
      return;  // they consume nothing: the literal after them still starts the match
    default:
      complete = false;
      return;
  }
}

// Whether every match starts at the start of a line.
bool anchored_bol(const Node& n) {
  switch (n.kind) {
    case Node::BOL:
      return true;
    case Node::SEQ:
      return !n.kids.empty() && anchored_bol(*n.kids[0]);
    case Node::GROUP:
      return anchored_bol(*n.kids[0]);
    case Node::ALT:
      for (const auto& k : n.kids)
        if (!anchored_bol(*k)) return false;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Machine code

enum class Op : std::uint8_t {
  CHAR,         // x: byte
  CHAR_FOLD,    // x: folded byte
  SET,          // x: set index
  STR,          // x: string index (exact bytes)
  STR_FOLD,     // x: string index (folded bytes)
  SPLIT,        // try x, on failure y
  JMP,          // x
  SAVE,         // x: slot
  MARK,         // x: register; remembers the position
  CHECK,        // x: register; fails when the position has not moved
  REPEAT,       // x: set index, y: min, z: max (-1 unbounded); greedy run
  BOL,
  EOL,
  WORDB,
  BACKREF,      // x: group
  BACKREF_FOLD, // x: group
  MATCH,
};

struct Inst {
  Op op;
  int x = 0, y = 0, z = 0;
  // SPLIT: index into program::firsts of what its two ways can begin with;
  // REPEAT: that of what follows the run. -1 when not known.
  int f = -1;
};

// What a way through the code can begin with: the bytes it may consume
// first, and whether it may reach the end without consuming any (a way
// whose set lacks the next byte and that cannot end empty fails at once).
struct First {
  Bits bytes{};
  bool empty_ok = false;
  // The way has no choices left: its bytes and assertions, then the end.
  bool straight = false;
  bool admits(const unsigned char* s, std::size_t pos, std::size_t n) const {
    return empty_ok || (pos < n && has(bytes, s[pos]));
  }
};

}  // namespace

struct program {
  std::string source;
  bool folding = false;
  int groups = 0;
  int registers = 0;
  std::vector<Inst> code;
  std::vector<Bits> sets;
  std::vector<std::string> strings;
  // Search acceleration.
  bool can_be_empty = true;
  bool bol = false;
  // When the expression begins with an unbounded repeat of one set of
  // bytes (as in .*x), the index of that set, else -1: a failed attempt at
  // one position then also fails everywhere inside the run of such bytes
  // that follows it.
  int lead_run = -1;
  std::string prefix;  // every match starts with these bytes (may be empty)
  Bits first{};
  int first_count = 256;
  unsigned char first_list[2] = {0, 0};  // the members when there are at most two
  std::array<bool, 256> first_table{};   // the same set, for a quick scan
  // The matcher's shortcuts: for a SPLIT its two ways, for a REPEAT what
  // follows it (see Inst::f).
  std::vector<First> firsts;
  // Without back references, whether the rest of a match succeeds depends
  // only on the instruction and the position, so a matcher may remember
  // the pairs that failed. Each SPLIT, JMP and REPEAT has a row of such
  // marks (a REPEAT two: its start and what follows its run); `rows` of
  // them, `row` by instruction (-1 for the others).
  bool has_backrefs = false;
  int rows = 0;
  std::vector<int> row;
};

namespace {

constexpr std::size_t max_code = std::size_t{1} << 20;

class Generator {
 public:
  explicit Generator(program& p) : p_(p) {}

  void gen(const Node& n) {
    switch (n.kind) {
      case Node::EMPTY:
        return;
      case Node::CHAR:
        emit({p_.folding ? Op::CHAR_FOLD : Op::CHAR, n.c});
        return;
      case Node::ANY:
      case Node::SET:
        emit({Op::SET, add_set(accepted(n, p_.folding))});
        return;
      case Node::BOL:
        emit({Op::BOL});
        return;
      case Node::EOL:
        emit({Op::EOL});
        return;
      case Node::WORDB:
        emit({Op::WORDB});
        return;
      case Node::BACKREF:
        emit({p_.folding ? Op::BACKREF_FOLD : Op::BACKREF, n.group});
        return;
      case Node::GROUP:
        emit({Op::SAVE, 2 * n.group});
        gen(*n.kids[0]);
        emit({Op::SAVE, 2 * n.group + 1});
        return;
      case Node::SEQ:
        gen_seq(n);
        return;
      case Node::ALT: {
        std::vector<std::size_t> jumps;
        for (std::size_t k = 0; k < n.kids.size(); ++k) {
          if (k + 1 < n.kids.size()) {
            std::size_t split = emit({Op::SPLIT});
            p_.code[split].x = here();
            gen(*n.kids[k]);
            jumps.push_back(emit({Op::JMP}));
            p_.code[split].y = here();
          } else {
            gen(*n.kids[k]);
          }
        }
        for (auto j : jumps) p_.code[j].x = here();
        return;
      }
      case Node::REPEAT:
        gen_repeat(n);
        return;
    }
  }

 private:
  std::size_t emit(Inst i) {
    // Each + around a group compiles the group twice, so nested ones double
    // the code; a pattern that grows this far is refused, not built.
    if (p_.code.size() >= max_code)
      throw Failure("invalid regular expression [" + p_.source + "]: too large");
    p_.code.push_back(i);
    return p_.code.size() - 1;
  }
  int here() const { return static_cast<int>(p_.code.size()); }
  int add_set(const Bits& b) {
    p_.sets.push_back(b);
    return static_cast<int>(p_.sets.size() - 1);
  }

  void gen_seq(const Node& n) {
    std::size_t k = 0;
    while (k < n.kids.size()) {
      // Runs of literal bytes become one string comparison.
      std::size_t e = k;
      while (e < n.kids.size() && n.kids[e]->kind == Node::CHAR) ++e;
      if (e - k >= 2) {
        std::string s;
        for (std::size_t j = k; j < e; ++j) s += static_cast<char>(n.kids[j]->c);
        p_.strings.push_back(std::move(s));
        emit({p_.folding ? Op::STR_FOLD : Op::STR, static_cast<int>(p_.strings.size() - 1)});
        k = e;
      } else {
        gen(*n.kids[k]);
        ++k;
      }
    }
  }

  void gen_repeat(const Node& n) {
    const Node& body = *n.kids[0];
    if (body.single_byte()) {
      emit({Op::REPEAT, add_set(accepted(body, p_.folding)), n.min, n.max});
      return;
    }
    if (n.max == 1) {  // optional
      std::size_t split = emit({Op::SPLIT});
      p_.code[split].x = here();
      gen(body);
      p_.code[split].y = here();
      return;
    }
    if (n.min == 1) gen(body);
    // Zero or more; an iteration that consumed nothing ends the loop, so a
    // body that can match empty cannot spin.
    bool guard = nullable(body);
    int reg = guard ? p_.registers++ : 0;
    int loop = here();
    std::size_t split = emit({Op::SPLIT});
    p_.code[split].x = here();
    if (guard) emit({Op::MARK, reg});
    gen(body);
    if (guard) emit({Op::CHECK, reg});
    emit({Op::JMP, loop});
    p_.code[split].y = here();
  }

  program& p_;
};

void number_rows(program& p) {
  p.row.assign(p.code.size(), -1);
  for (std::size_t pc = 0; pc < p.code.size(); ++pc) {
    const Op op = p.code[pc].op;
    if (op == Op::BACKREF || op == Op::BACKREF_FOLD) p.has_backrefs = true;
    if (op == Op::SPLIT || op == Op::JMP) p.row[pc] = p.rows++;
    if (op == Op::REPEAT) {
      p.row[pc] = p.rows;
      p.rows += 2;
    }
  }
}

// The First of every instruction, as the least solution of its equations
// (loops make the code a cyclic graph): a few passes from the end, since
// only the jumps back to a loop's start point backwards. Large programs
// and programs that do not settle quickly go without the shortcuts.
void compute_firsts(program& p) {
  constexpr std::size_t max_code_for_firsts = std::size_t{1} << 16;
  constexpr int max_passes = 64;
  const std::size_t n = p.code.size();
  if (n > max_code_for_firsts) return;
  std::vector<First> f(n + 1);
  auto join = [](First& into, const First& from) {
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
      std::uint64_t w = into.bytes[i] | from.bytes[i];
      changed |= w != into.bytes[i];
      into.bytes[i] = w;
    }
    if (from.empty_ok && !into.empty_ok) into.empty_ok = changed = true;
    return changed;
  };
  auto single = [&](unsigned char c) {
    First r;
    add(r.bytes, c);
    return r;
  };
  auto folded = [&](unsigned char c) {
    First r;
    for (int b = 0; b < 256; ++b)
      if (fold(static_cast<unsigned char>(b)) == c) add(r.bytes, static_cast<unsigned char>(b));
    return r;
  };
  bool settled = false;
  for (int pass = 0; pass < max_passes && !settled; ++pass) {
    settled = true;
    for (std::size_t k = n; k-- > 0;) {
      const Inst& in = p.code[k];
      First r;
      switch (in.op) {
        case Op::CHAR: r = single(static_cast<unsigned char>(in.x)); break;
        case Op::CHAR_FOLD: r = folded(static_cast<unsigned char>(in.x)); break;
        case Op::SET: r.bytes = p.sets[in.x]; break;
        case Op::STR: r = single(static_cast<unsigned char>(p.strings[in.x][0])); break;
        case Op::STR_FOLD: r = folded(static_cast<unsigned char>(p.strings[in.x][0])); break;
        case Op::SPLIT:
          join(r, f[in.x]);
          join(r, f[in.y]);
          break;
        case Op::JMP: r = f[in.x]; break;
        case Op::REPEAT:
          r.bytes = p.sets[in.x];
          if (in.y == 0) join(r, f[k + 1]);
          break;
        case Op::BACKREF:
        case Op::BACKREF_FOLD:
          r.bytes = complement(r.bytes);
          r.empty_ok = true;
          break;
        case Op::MATCH: r.empty_ok = true; break;
        default: r = f[k + 1]; break;  // SAVE, MARK, CHECK and the assertions consume nothing
      }
      if (join(f[k], r)) settled = false;
    }
  }
  if (!settled) return;
  // Whether the way from `pc` runs to the end without a choice (forward
  // jumps only, and not too long to test on the spot).
  auto straight = [&](std::size_t pc) {
    for (int steps = 0; steps < 256 && pc < n; ++steps) {
      const Inst& in = p.code[pc];
      switch (in.op) {
        case Op::MATCH:
          return true;
        case Op::JMP:
          if (static_cast<std::size_t>(in.x) <= pc) return false;
          pc = static_cast<std::size_t>(in.x);
          continue;
        case Op::CHAR: case Op::CHAR_FOLD: case Op::SET: case Op::STR: case Op::STR_FOLD:
        case Op::SAVE: case Op::BOL: case Op::EOL: case Op::WORDB:
          ++pc;
          continue;
        default:
          return false;
      }
    }
    return false;
  };
  for (std::size_t k = 0; k < n; ++k) {
    Inst& in = p.code[k];
    if (in.op == Op::SPLIT) {
      in.f = static_cast<int>(p.firsts.size());
      p.firsts.push_back(f[in.x]);
      p.firsts.back().straight = straight(static_cast<std::size_t>(in.x));
      p.firsts.push_back(f[in.y]);
      p.firsts.back().straight = straight(static_cast<std::size_t>(in.y));
    } else if (in.op == Op::REPEAT) {
      in.f = static_cast<int>(p.firsts.size());
      p.firsts.push_back(f[k + 1]);
    }
  }
}

std::shared_ptr<const program> build(Node_ptr tree, int groups, std::string_view source,
                                     bool folding) {
  auto p = std::make_shared<program>();
  p->source = std::string(source);
  p->folding = folding;
  p->groups = groups;
  Generator g(*p);
  g.gen(*tree);
  p->code.push_back({Op::MATCH});
  number_rows(*p);
  compute_firsts(*p);
  p->can_be_empty = nullable(*tree);
  p->bol = anchored_bol(*tree);
  // What the match begins with. Without back references a group's
  // boundaries change no outcome, so the lead may be inside a group.
  const Node* lead = tree.get();
  for (;;) {
    if (lead->kind == Node::SEQ && !lead->kids.empty())
      lead = lead->kids[0].get();
    else if (lead->kind == Node::GROUP && !p->has_backrefs)
      lead = lead->kids[0].get();
    else
      break;
  }
  if (lead->kind == Node::REPEAT && lead->max < 0 && lead->kids[0]->single_byte()) {
    p->sets.push_back(accepted(*lead->kids[0], folding));
    p->lead_run = static_cast<int>(p->sets.size() - 1);
  }
  if (!p->can_be_empty) {
    p->first = first_bytes(*tree, folding);
    p->first_count = count(p->first);
    for (int c = 0; c < 256; ++c) p->first_table[c] = has(p->first, static_cast<unsigned char>(c));
    if (p->first_count <= 2) {
      int k = 0;
      for (int c = 0; c < 256 && k < 2; ++c)
        if (has(p->first, static_cast<unsigned char>(c))) p->first_list[k++] = static_cast<unsigned char>(c);
    }
    if (!folding) {
      bool complete = true;
      literal_prefix(*tree, p->prefix, complete);
    }
  }
  return p;
}

// ---------------------------------------------------------------------------
// The machine

// A choice point or an undo record on the backtrack stack.
struct Frame {
  enum Kind : std::uint32_t { BRANCH, RESTORE_SLOT, RESTORE_REG, RETRY, RETRY_LEAST };
  std::uint32_t kind;
  std::uint32_t pc;  // BRANCH, RETRY: where to resume; RESTORE_*: which cell
  std::size_t pos;   // BRANCH: position; RESTORE_*: old value; RETRY: run end;
                     // RETRY_LEAST (just beneath its RETRY): the shortest run allowed
};

// Guards memory against patterns that backtrack over the whole of a huge
// text at every byte.
constexpr std::size_t max_frames = std::size_t{1} << 25;
// The most marks of failed (instruction, position) pairs a match may keep.
constexpr std::size_t max_marks = std::size_t{1} << 31;

Memo_policy memo_policy = Memo_policy::automatic;
std::uint64_t last_steps = 0;

struct Too_costly {};  // a plain attempt ran out of its work budget

void free_marks(std::uint64_t* p) { std::free(p); }

// The backtracking matcher. Without back references it starts plainly
// and, once a search has cost more steps than a multiple of the text's
// length (which ordinary patterns never do), goes on remembering every
// (instruction, position) pair whose continuation failed: no pair is then
// tried twice, so a search costs at most the program's size times the
// text's. The order of trial is unchanged, so the match found is the same
// leftmost-first one. With back references the outcome of a pair depends
// on what the groups hold, so it keeps backtracking plainly under a limit
// of steps.
class Matcher {
 public:
  Matcher(const program& p, std::string_view s)
      : p_(p), s_(s), slots_(2 * (p.groups + 1), npos), regs_(p.registers, npos),
        marks_(nullptr, &free_marks) {
    const std::uint64_t n = s.size() + 1;
    if (p.has_backrefs) {
      mode_ = Mode::LIMITED;
      limit_ = (std::uint64_t{1} << 24) + 256 * n;
    } else if (memo_policy == Memo_policy::never) {
      mode_ = Mode::PLAIN;
    } else {
      limit_ = 8 * n + 64 * p.code.size() + 4096;
      if (memo_policy == Memo_policy::always) start_marking();
    }
  }
  ~Matcher() { last_steps = steps_; }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Another subject for the same expression; the working memory stays.
  void reset(std::string_view s) {
    s_ = s;
    next_[0] = next_[1] = npos;
    from_[0] = from_[1] = 0;
  }

  // Whether the expression matches starting exactly at `pos`.
  bool at(std::size_t pos) {
    for (;;) {
      std::fill(slots_.begin(), slots_.end(), npos);
      std::fill(regs_.begin(), regs_.end(), npos);
      stack_.clear();
      bool ok;
      try {
        if (mode_ == Mode::MARKING) {
          lo_ = std::min(lo_, pos);
          ok = run<true>(pos);
        } else {
          ok = run<false>(pos);
        }
      } catch (const Too_costly&) {
        start_marking();
        continue;  // the same attempt again, remembering failures
      }
      if (!ok) return false;
      // The marks of this attempt's successful path do not stand for
      // failures: they are wiped before the next search.
      if (mode_ == Mode::MARKING) clear_marks();
      slots_[0] = pos;
      return true;
    }
  }

  // The leftmost match starting at `from` or later.
  bool find(std::size_t from) {
    const std::size_t n = s_.size();
    for (std::size_t pos = from; pos <= n; ++pos) {
      if (!p_.can_be_empty) {
        pos = next_candidate(pos);
        if (pos == npos) return false;
      } else if (p_.bol && pos > 0 && s_[pos - 1] != '\n') {
        const void* nl = std::memchr(s_.data() + pos, '\n', n - pos);
        if (!nl) return false;
        pos = static_cast<std::size_t>(static_cast<const char*>(nl) - s_.data()) + 1;
      }
      if (at(pos)) return true;
      if (p_.lead_run >= 0) {
        // Starting later inside the run offers the repeat only choices it
        // had here, so the whole run is passed over.
        const Bits& run = p_.sets[p_.lead_run];
        while (pos < n && has(run, static_cast<unsigned char>(s_[pos]))) ++pos;
      }
    }
    return false;
  }

  std::size_t start() const { return slots_[0]; }
  std::size_t end() const { return slots_[1]; }
  match result() const { return match(s_, slots_); }
  // The current match copied into `m`, reusing its storage.
  void result_into(match& m) const;

 private:
  enum class Mode {
    BUDGETED,  // plain, until the work budget runs out
    MARKING,   // remembering failed pairs
    PLAIN,     // plain without a budget (marks would not fit)
    LIMITED,   // back references: plain, failing past the step limit
  };

  // The first position at or after `pos` where a match can start.
  std::size_t next_candidate(std::size_t pos) const {
    const std::size_t n = s_.size();
    if (pos >= n) return npos;  // a match needs at least one byte
    const char* base = s_.data();
    for (;;) {
      if (!p_.prefix.empty()) {
        if (p_.prefix.size() == 1) {
          const void* f = std::memchr(base + pos, p_.prefix[0], n - pos);
          if (!f) return npos;
          pos = static_cast<std::size_t>(static_cast<const char*>(f) - base);
        } else {
          pos = s_.find(p_.prefix, pos);
          if (pos == std::string_view::npos) return npos;
        }
      } else if (p_.first_count == 0) {
        return npos;
      } else if (p_.first_count <= 2) {
        // The next occurrence of each possible first byte, remembered
        // across calls so that no stretch of the text is scanned twice.
        std::size_t best = n;
        for (int k = 0; k < p_.first_count; ++k) {
          if (next_[k] == npos || next_[k] < pos || from_[k] > pos) {
            const void* f = std::memchr(base + pos, p_.first_list[k], n - pos);
            next_[k] = f ? static_cast<std::size_t>(static_cast<const char*>(f) - base) : n;
            from_[k] = pos;
          }
          best = std::min(best, next_[k]);
        }
        if (best >= n) return npos;
        pos = best;
      } else if (p_.first_count < 256) {
        const bool* table = p_.first_table.data();
        while (pos < n && !table[static_cast<unsigned char>(base[pos])]) ++pos;
        if (pos >= n) return npos;
      }
      if (!p_.bol || pos == 0 || base[pos - 1] == '\n') return pos;
      ++pos;
      if (pos >= n) return npos;
    }
  }

  void start_marking() {
    const std::size_t rows = static_cast<std::size_t>(std::max(p_.rows, 1));
    const std::size_t positions = s_.size() + 1;
    limit_ = ~std::uint64_t{0};
    if (positions > max_marks / rows) {
      mode_ = Mode::PLAIN;  // as before: the frame limit still guards memory
      return;
    }
    // Zeroed pages come from the system untouched, so a search that stays
    // in one part of a long text pays only for the marks it sets.
    const std::size_t words = (positions * rows + 63) / 64;
    marks_.reset(static_cast<std::uint64_t*>(std::calloc(words, sizeof(std::uint64_t))));
    if (!marks_) throw std::bad_alloc();
    rows_ = rows;
    mode_ = Mode::MARKING;
    lo_ = npos;
    hi_ = 0;
  }

  // Marks (row, pos) and tells whether it was unmarked.
  bool first_visit(int row, std::size_t pos) {
    const std::size_t bit = pos * rows_ + static_cast<std::size_t>(row);
    std::uint64_t& w = marks_.get()[bit >> 6];
    const std::uint64_t m = std::uint64_t{1} << (bit & 63);
    if (w & m) return false;
    w |= m;
    if (pos > hi_) hi_ = pos;
    return true;
  }

  void clear_marks() {
    if (lo_ == npos) return;
    const std::size_t first = lo_ * rows_ / 64, last = (hi_ * rows_ + rows_ - 1) / 64;
    std::memset(marks_.get() + first, 0, (last - first + 1) * sizeof(std::uint64_t));
    lo_ = npos;
    hi_ = 0;
  }

  [[noreturn]] void too_complex() const {
    throw Failure("regular expression [" + p_.source + "] is too complex for a text this long");
  }

  void over_limit() const {
    if (mode_ == Mode::BUDGETED) throw Too_costly();
    if (mode_ == Mode::LIMITED) too_complex();
  }

  void push(Frame f) {
    if (stack_.size() >= max_frames) too_complex();
    stack_.push_back(f);
  }

  // A choice point: the undo records pushed after it form a new stretch.
  void push_choice(Frame f) {
    push(f);
    ++epoch_;
  }

  // Changes a slot or register, recording its old value unless this
  // stretch of the stack already holds it (backtracking to the choice
  // below needs only the oldest).
  void set_cell(std::vector<std::size_t>& cells, std::vector<std::uint64_t>& epochs, Frame::Kind kind,
                int k, std::size_t pos) {
    std::size_t i = static_cast<std::size_t>(k);
    if (epochs[i] != epoch_) {
      push({kind, static_cast<std::uint32_t>(k), cells[i]});
      epochs[i] = epoch_;
    }
    cells[i] = pos;
  }

  // Whether the way from `pc`, which has no choices (First::straight),
  // reaches the end from `pos`.
  bool straight_succeeds(std::size_t pc, std::size_t pos) const {
    const std::size_t n = s_.size();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(s_.data());
    for (;;) {
      const Inst& in = p_.code[pc];
      switch (in.op) {
        case Op::MATCH:
          return true;
        case Op::JMP:
          pc = static_cast<std::size_t>(in.x);
          continue;
        case Op::SAVE:
          break;
        case Op::CHAR:
          if (pos >= n || s[pos] != in.x) return false;
          ++pos;
          break;
        case Op::CHAR_FOLD:
          if (pos >= n || fold(s[pos]) != in.x) return false;
          ++pos;
          break;
        case Op::SET:
          if (pos >= n || !has(p_.sets[in.x], s[pos])) return false;
          ++pos;
          break;
        case Op::STR:
        case Op::STR_FOLD: {
          const std::string& lit = p_.strings[in.x];
          if (n - pos < lit.size()) return false;
          for (std::size_t k = 0; k < lit.size(); ++k) {
            unsigned char c = in.op == Op::STR ? s[pos + k] : fold(s[pos + k]);
            if (c != static_cast<unsigned char>(lit[k])) return false;
          }
          pos += lit.size();
          break;
        }
        case Op::BOL:
          if (pos != 0 && s[pos - 1] != '\n') return false;
          break;
        case Op::EOL:
          if (pos != n && s[pos] != '\n') return false;
          break;
        case Op::WORDB:
          if ((pos > 0 && is_word(s[pos - 1])) == (pos < n && is_word(s[pos]))) return false;
          break;
        default:
          return false;  // not a straight way
      }
      ++pc;
    }
  }

  bool group_text(int g, std::size_t& b, std::size_t& e) const {
    std::size_t k = static_cast<std::size_t>(2 * g);
    if (k + 1 >= slots_.size() || slots_[k] == npos || slots_[k + 1] == npos) return false;
    b = slots_[k];
    e = slots_[k + 1];
    return true;
  }

  template <bool Marking>
  bool run(std::size_t pos) {
    const std::size_t n = s_.size();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(s_.data());
    const Inst* code = p_.code.data();
    const int* row = p_.row.data();
    const First* firsts = p_.firsts.data();
    std::size_t pc = 0;
    ++epoch_;
    for (;;) {
      const Inst& in = code[pc];
      ++steps_;
      switch (in.op) {
        case Op::CHAR:
          if (pos < n && s[pos] == in.x) {
            ++pos;
            ++pc;
            continue;
          }
          break;
        case Op::CHAR_FOLD:
          if (pos < n && fold(s[pos]) == in.x) {
            ++pos;
            ++pc;
            continue;
          }
          break;
        case Op::SET:
          if (pos < n && has(p_.sets[in.x], s[pos])) {
            ++pos;
            ++pc;
            continue;
          }
          break;
        case Op::STR: {
          const std::string& lit = p_.strings[in.x];
          if (n - pos >= lit.size() && std::memcmp(s + pos, lit.data(), lit.size()) == 0) {
            pos += lit.size();
            ++pc;
            continue;
          }
          break;
        }
        case Op::STR_FOLD: {
          const std::string& lit = p_.strings[in.x];
          if (n - pos >= lit.size()) {
            std::size_t k = 0;
            while (k < lit.size() && fold(s[pos + k]) == static_cast<unsigned char>(lit[k])) ++k;
            if (k == lit.size()) {
              pos += k;
              ++pc;
              continue;
            }
          }
          break;
        }
        case Op::SPLIT: {
          if constexpr (Marking) {
            if (!first_visit(row[pc], pos)) break;
          }
          if (steps_ > limit_) over_limit();
          const std::size_t x = static_cast<std::size_t>(in.x), y = static_cast<std::size_t>(in.y);
          if (in.f >= 0) {
            // A way that cannot begin with the next byte is not offered:
            // no choice point for what would fail at once.
            const bool take_x = firsts[in.f].admits(s, pos, n);
            const bool take_y = firsts[in.f + 1].admits(s, pos, n);
            if (!take_x) {
              if (!take_y) break;
              pc = y;
              continue;
            }
            if (!take_y) {
              pc = x;
              continue;
            }
            // A way with no choices left is decided on the spot. When the
            // first succeeds the second is never needed; when the second
            // would fail it is not offered; when it would succeed, nothing
            // beneath it can ever be reached again (every failure above
            // ends there, in success), so the stack is cut to it: a loop
            // whose way out reaches the end keeps one choice point, not one
            // per pass.
            if (firsts[in.f].straight && straight_succeeds(x, pos)) {
              pc = x;
              continue;
            }
            if (firsts[in.f + 1].straight) {
              if (!straight_succeeds(y, pos)) {
                pc = x;
                continue;
              }
              stack_.clear();
            }
          }
          push_choice({Frame::BRANCH, static_cast<std::uint32_t>(y), pos});
          pc = x;
          continue;
        }
        case Op::JMP:
          if constexpr (Marking) {
            if (!first_visit(row[pc], pos)) break;
          }
          if (steps_ > limit_) over_limit();
          pc = static_cast<std::size_t>(in.x);
          continue;
        case Op::SAVE:
          set_cell(slots_, slot_epochs_, Frame::RESTORE_SLOT, in.x, pos);
          ++pc;
          continue;
        case Op::MARK:
          set_cell(regs_, reg_epochs_, Frame::RESTORE_REG, in.x, pos);
          ++pc;
          continue;
        case Op::CHECK:
          if (regs_[in.x] != pos) {
            ++pc;
            continue;
          }
          break;
        case Op::REPEAT: {
          if constexpr (Marking) {
            if (!first_visit(row[pc], pos)) break;
          }
          if (steps_ > limit_) over_limit();
          const Bits& set = p_.sets[in.x];
          std::size_t limit = in.z < 0 ? n : std::min(n, pos + static_cast<std::size_t>(in.z));
          std::size_t e = pos;
          while (e < limit && has(set, s[e])) ++e;
          steps_ += e - pos;
          if constexpr (Marking) {
            // An unbounded run started later inside this one ends where it
            // does and offers a subset of its lengths: it is marked too
            // (up to where an earlier run's marks begin).
            if (in.z < 0)
              for (std::size_t q = pos + 1; q <= e && first_visit(row[pc], q);) ++q;
          }
          std::size_t least = pos + static_cast<std::size_t>(in.y);
          if (e < least) break;
          if (e > least) {
            push({Frame::RETRY_LEAST, 0, least});
            push_choice({Frame::RETRY, static_cast<std::uint32_t>(pc + 1), e});
          }
          pos = e;
          ++pc;
          if constexpr (Marking) {
            if (!first_visit(row[pc - 1] + 1, pos)) break;
          }
          continue;
        }
        case Op::BOL:
          if (pos == 0 || s[pos - 1] == '\n') {
            ++pc;
            continue;
          }
          break;
        case Op::EOL:
          if (pos == n || s[pos] == '\n') {
            ++pc;
            continue;
          }
          break;
        case Op::WORDB: {
          bool before = pos > 0 && is_word(s[pos - 1]);
          bool after = pos < n && is_word(s[pos]);
          if (before != after) {
            ++pc;
            continue;
          }
          break;
        }
        case Op::BACKREF:
        case Op::BACKREF_FOLD: {
          std::size_t b, e;
          if (group_text(in.x, b, e) && n - pos >= e - b) {
            std::size_t len = e - b, k = 0;
            if (in.op == Op::BACKREF)
              k = std::memcmp(s + pos, s + b, len) == 0 ? len : 0;
            else
              while (k < len && fold(s[pos + k]) == fold(s[b + k])) ++k;
            if (k == len) {
              pos += len;
              ++pc;
              continue;
            }
          }
          break;
        }
        case Op::MATCH:
          slots_[1] = pos;
          return true;
      }
      // Failure: undo back to the latest choice point.
      if (!backtrack<Marking>(pc, pos)) return false;
    }
  }

  // Pops the stack to the latest choice point that still offers a way and
  // sets pc and pos to it; false when none is left.
  template <bool Marking>
  bool backtrack(std::size_t& pc, std::size_t& pos) {
    const std::size_t n = s_.size();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(s_.data());
    for (;;) {
      if (stack_.empty()) return false;
      if (steps_ > limit_) over_limit();
      Frame f = stack_.back();
      stack_.pop_back();
      switch (f.kind) {
        case Frame::RESTORE_SLOT:
          slots_[f.pc] = f.pos;
          continue;
        case Frame::RESTORE_REG:
          regs_[f.pc] = f.pos;
          continue;
        case Frame::RETRY_LEAST:
          continue;
        case Frame::BRANCH:
          ++epoch_;
          pc = f.pc;
          pos = f.pos;
          return true;
        case Frame::RETRY: {
          // Give back one more byte of a greedy run, passing over lengths
          // after which what follows cannot begin (or, when marking, has
          // failed before).
          const std::size_t least = stack_.back().pos;
          const Inst& rep = p_.code[f.pc - 1];
          const First* follows = rep.f >= 0 ? &p_.firsts[static_cast<std::size_t>(rep.f)] : nullptr;
          std::size_t np = f.pos;
          bool found = false;
          while (np > least) {
            --np;
            ++steps_;
            if (follows && !follows->admits(s, np, n)) continue;
            if constexpr (Marking) {
              if (!first_visit(p_.row[f.pc - 1] + 1, np)) continue;
            }
            found = true;
            break;
          }
          if (!found) {
            stack_.pop_back();  // its RETRY_LEAST
            continue;
          }
          if (np > least)
            push_choice({Frame::RETRY, f.pc, np});
          else
            stack_.pop_back();
          ++epoch_;
          pc = f.pc;
          pos = np;
          return true;
        }
      }
    }
  }

  const program& p_;
  std::string_view s_;
  std::vector<std::size_t> slots_;
  std::vector<std::size_t> regs_;
  std::vector<Frame> stack_;
  // The stretch of the stack since its latest choice point, and for each
  // slot and register the stretch in which its old value was last saved.
  std::uint64_t epoch_ = 1;
  std::vector<std::uint64_t> slot_epochs_ = std::vector<std::uint64_t>(slots_.size(), 0);
  std::vector<std::uint64_t> reg_epochs_ = std::vector<std::uint64_t>(regs_.size(), 0);
  Mode mode_ = Mode::BUDGETED;
  std::uint64_t steps_ = 0;
  std::uint64_t limit_ = ~std::uint64_t{0};
  // Marks of failed pairs, position by position, `rows_` bits each; the
  // positions [lo_, hi_] may hold marks since they were last cleared.
  std::unique_ptr<std::uint64_t, void (*)(std::uint64_t*)> marks_;
  std::size_t rows_ = 0;
  std::size_t lo_ = npos, hi_ = 0;
  mutable std::size_t next_[2] = {npos, npos};  // next occurrence of each first byte,
  mutable std::size_t from_[2] = {0, 0};         // as searched from here
};

}  // namespace

void set_memo_policy_for_testing(Memo_policy p) { memo_policy = p; }
std::uint64_t steps_of_last_search() { return last_steps; }


struct engine_access {
  static void refill(match& m, const std::vector<std::size_t>& slots) { m.slots_ = slots; }
};

namespace {

void Matcher::result_into(match& m) const { engine_access::refill(m, slots_); }

// A replacement template, parsed once; its errors surface only when it is
// applied to a match.
class Template {
 public:
  explicit Template(std::string_view t) {
    std::string lit;
    for (std::size_t i = 0; i < t.size(); ++i) {
      char c = t[i];
      if (c != '\\') {
        lit += c;
        continue;
      }
      if (i + 1 >= t.size()) {
        error_ = "a backslash at the end of the replacement text";
        break;
      }
      char d = t[++i];
      if (d >= '0' && d <= '9') {
        if (!lit.empty()) parts_.push_back({-1, std::move(lit)});
        lit.clear();
        parts_.push_back({d - '0', {}});
      } else if (d == '\\') {
        lit += '\\';
      } else {
        lit += '\\';
        lit += d;
      }
    }
    if (!lit.empty()) parts_.push_back({-1, std::move(lit)});
  }

  void append(std::string& out, const match& m) const {
    check(m);
    for (const auto& part : parts_) {
      if (part.group < 0)
        out += part.text;
      else
        out += m.view(part.group);
    }
  }

  // The length of the replacement of `m`.
  std::size_t size(const match& m) const {
    check(m);
    std::size_t n = 0;
    for (const auto& part : parts_) n += part.group < 0 ? part.text.size() : m.view(part.group).size();
    return n;
  }

 private:
  void check(const match& m) const {
    if (!error_.empty()) throw Failure(error_);
    for (const auto& part : parts_)
      if (part.group >= 0 && !m.matched(part.group))
        throw Failure("the replacement text refers to group " + std::to_string(part.group) +
                      ", which took no part in the match");
  }

  struct Part {
    int group;  // -1 for literal text
    std::string text;
  };
  std::vector<Part> parts_;
  std::string error_;
};

// Calls f(match start, match end) for every match, left to right and
// without overlap; after an empty match the search goes on one byte
// further. f returns false to stop.
template <class F>
void each_match(Matcher& m, std::string_view text, F&& f) {
  std::size_t start = 0;
  bool last_empty = false;
  for (;;) {
    std::size_t from = last_empty ? start + 1 : start;
    if (from > text.size() || !m.find(from)) break;
    std::size_t b = m.start(), e = m.end();
    if (!f(b, e)) return;
    start = e;
    last_empty = e == b;
  }
}

// Drives a matcher over the subject for the replacing functions.
template <class Emit>
std::string substitute(const regexp& re, std::string_view text, Emit&& emit) {
  Matcher m(re.prog(), text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  match current(text, {});
  each_match(m, text, [&](std::size_t b, std::size_t e) {
    out.append(text.substr(start, b - start));
    m.result_into(current);
    emit(out, current);
    start = e;
    return true;
  });
  out.append(text.substr(start));
  return out;
}

// Makes room in `out` for `more` bytes without letting its allocation grow
// past `limit`; false when the contents would pass it.
bool room_for(std::string& out, std::size_t more, std::size_t limit) {
  if (more > limit || out.size() > limit - more) return false;
  const std::size_t need = out.size() + more;
  if (need > out.capacity()) out.reserve(std::min(limit, std::max(need, 2 * out.capacity())));
  return true;
}

// The next match from `start` that ends after `start` (an empty match at
// `start` itself is passed over).
bool find_progress(Matcher& m, std::string_view text, std::size_t start) {
  if (!m.find(start)) return false;
  if (m.end() > start) return true;
  return start < text.size() && m.find(start + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public side

int regexp::group_count() const { return p_->groups; }
const std::string& regexp::source() const { return p_->source; }

static regexp compile_with(std::string_view pattern, bool folding) {
  Parser parser(pattern, folding);
  Node_ptr tree = parser.parse();
  return regexp(build(std::move(tree), parser.groups(), pattern, folding));
}

regexp compile(std::string_view pattern) { return compile_with(pattern, false); }
regexp compile_case_fold(std::string_view pattern) { return compile_with(pattern, true); }

regexp compile_literal(std::string_view text, bool case_fold) {
  Node_ptr seq = make(Node::SEQ);
  for (char c : text) {
    Node_ptr n = make(Node::CHAR);
    unsigned char u = static_cast<unsigned char>(c);
    n->c = case_fold ? fold(u) : u;
    seq->kids.push_back(std::move(n));
  }
  return regexp(build(std::move(seq), 0, quote(text), case_fold));
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (std::strchr("$^.*+?[]\\", c) && c != '\0') out += '\\';
    out += c;
  }
  return out;
}

bool match::matched(int i) const {
  std::size_t k = static_cast<std::size_t>(2 * i);
  return i >= 0 && k + 1 < slots_.size() && slots_[k] != npos && slots_[k + 1] != npos;
}

std::size_t match::start(int i) const {
  if (!matched(i)) throw Not_found();
  return slots_[2 * i];
}

std::size_t match::end(int i) const {
  if (!matched(i)) throw Not_found();
  return slots_[2 * i + 1];
}

std::string_view match::view(int i) const {
  std::size_t b = start(i);
  return subject_.substr(b, slots_[2 * i + 1] - b);
}

std::optional<match> search_forward(const regexp& re, std::string_view text, std::size_t start) {
  if (start > text.size()) throw Invalid_argument("search position past the end of the text");
  Matcher m(re.prog(), text);
  if (!m.find(start)) return std::nullopt;
  return m.result();
}

std::optional<match> string_match(const regexp& re, std::string_view text, std::size_t pos) {
  if (pos > text.size()) throw Invalid_argument("match position past the end of the text");
  Matcher m(re.prog(), text);
  if (!m.at(pos)) return std::nullopt;
  return m.result();
}

struct tester::state {
  regexp re;
  Matcher m;
  explicit state(const regexp& r) : re(r), m(re.prog(), std::string_view()) {}
};

tester::tester(const regexp& re) : s_(std::make_unique<state>(re)) {}
tester::~tester() = default;
tester::tester(tester&&) noexcept = default;
tester& tester::operator=(tester&&) noexcept = default;

bool tester::matches_at_start(std::string_view text) {
  s_->m.reset(text);
  return s_->m.at(0);
}

bool matches_whole(const regexp& re, std::string_view text) {
  Matcher m(re.prog(), text);
  return m.at(0) && m.end() == text.size();
}

std::string expand(std::string_view templ, const match& m) {
  std::string out;
  Template(templ).append(out, m);
  return out;
}

std::string global_replace(const regexp& re, std::string_view templ, std::string_view text) {
  Template t(templ);
  return substitute(re, text, [&](std::string& out, const match& m) { t.append(out, m); });
}

std::optional<std::string> global_replace(const regexp& re, std::string_view templ, std::string_view text,
                                          std::size_t limit) {
  Template t(templ);
  Matcher m(re.prog(), text);
  std::string out;
  out.reserve(std::min(limit, text.size()));
  std::size_t start = 0;
  bool fits = true;
  match current(text, {});
  each_match(m, text, [&](std::size_t b, std::size_t e) {
    m.result_into(current);
    const std::size_t add = t.size(current);
    if (!room_for(out, (b - start) + add, limit)) {
      fits = false;
      return false;
    }
    out.append(text.substr(start, b - start));
    t.append(out, current);
    start = e;
    return true;
  });
  if (!fits || !room_for(out, text.size() - start, limit)) return std::nullopt;
  out.append(text.substr(start));
  return out;
}

void for_each_match(const regexp& re, std::string_view text, const std::function<bool(const match&)>& f) {
  Matcher m(re.prog(), text);
  match current(text, {});
  each_match(m, text, [&](std::size_t, std::size_t) {
    m.result_into(current);
    return f(current);
  });
}

std::size_t count_matches(const regexp& re, std::string_view text) {
  Matcher m(re.prog(), text);
  std::size_t n = 0;
  each_match(m, text, [&](std::size_t, std::size_t) {
    ++n;
    return true;
  });
  return n;
}

std::string global_substitute(const regexp& re, const std::function<std::string(const match&)>& f,
                              std::string_view text) {
  return substitute(re, text, [&](std::string& out, const match& m) { out += f(m); });
}

std::string replace_first(const regexp& re, std::string_view templ, std::string_view text) {
  Matcher m(re.prog(), text);
  if (!m.find(0)) return std::string(text);
  std::string out(text.substr(0, m.start()));
  Template(templ).append(out, m.result());
  out.append(text.substr(m.end()));
  return out;
}

std::vector<std::string> split(const regexp& re, std::string_view text) {
  std::vector<std::string> pieces;
  Matcher m(re.prog(), text);
  std::size_t start = m.at(0) ? m.end() : 0;
  while (start < text.size()) {
    if (!find_progress(m, text, start)) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, m.start() - start));
    start = m.end();
  }
  return pieces;
}

std::vector<piece> full_split(const regexp& re, std::string_view text) {
  std::vector<piece> pieces;
  Matcher m(re.prog(), text);
  std::size_t start = 0;
  while (start < text.size()) {
    if (!find_progress(m, text, start)) {
      pieces.push_back({false, std::string(text.substr(start))});
      break;
    }
    if (m.start() > start) pieces.push_back({false, std::string(text.substr(start, m.start() - start))});
    pieces.push_back({true, std::string(text.substr(m.start(), m.end() - m.start()))});
    start = m.end();
  }
  return pieces;
}

}  // namespace Regexp

namespace Util {

const Regexp::regexp& newline_regexp() {
  static const Regexp::regexp re = Regexp::compile("[\r\n]");
  return re;
}
const Regexp::regexp& newlines_regexp() {
  static const Regexp::regexp re = Regexp::compile("[\r\n]+");
  return re;
}
const Regexp::regexp& blanks_regexp() {
  static const Regexp::regexp re = Regexp::compile("[ \t]+");
  return re;
}
const Regexp::regexp& nonblank_regexp() {
  static const Regexp::regexp re = Regexp::compile("[^ \t\n\r]+");
  return re;
}

}  // namespace Util
