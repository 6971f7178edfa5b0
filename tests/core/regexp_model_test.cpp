// Checks the engine against a plain recursive matcher written straight
// from the rules (leftmost start, alternatives in order, greedy loops, a
// loop iteration that consumes nothing ends the loop) on many small random
// patterns and subjects. The engine's shortcuts (literal prefixes, first-
// byte sets, greedy runs that give back bytes) must not change any answer.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "core/regexp.h"
#include "core/util.h"

namespace {

// One node of a pattern tree. ALT and SEQ hold a list of kids, STAR, PLUS, OPT and GROUP use
// exactly kids[0], and the other kinds have none; c, set with negate, and group matter only to
// CHAR, SET, and GROUP or BACKREF.
struct Re {
  enum Kind { CHAR, ANY, SET, SEQ, ALT, STAR, PLUS, OPT, GROUP, BOL, EOL, WORDB, BACKREF } kind;
  char c = 0;
  std::string set;  // SET: members
  bool negate = false;
  std::vector<std::unique_ptr<Re>> kids;
  int group = 0;
};
using Re_ptr = std::unique_ptr<Re>;

Re_ptr node(Re::Kind k) {
  auto r = std::make_unique<Re>();
  r->kind = k;
  return r;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  // Gives 0 to n - 1, so n must be at least 1. Every choice draws from the one rng_, so adding or
  // reordering a call changes all patterns and subjects that follow for the same seed.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Re_ptr top() { return pick(3) == 0 ? alt(2) : seq(2); }

  std::string subject(const std::string& alphabet, int longest = 10) {
    std::string s;
    int n = pick(longest + 1);
    for (int i = 0; i < n; ++i) s += alphabet[pick(static_cast<int>(alphabet.size()))];
    return s;
  }

 private:
  Re_ptr alt(int depth) {
    auto a = node(Re::ALT);
    int n = 2 + pick(2);
    for (int i = 0; i < n; ++i) a->kids.push_back(seq(depth));
    return a;
  }
  // Zero to three items: an empty sequence is possible and yields empty alternatives and groups
  // that match nothing.
  Re_ptr seq(int depth) {
    auto s = node(Re::SEQ);
    int n = pick(4);
    for (int i = 0; i < n; ++i) s->kids.push_back(item(depth));
    return s;
  }
  // Anchors and back references return before the repeat step, so only atoms are ever repeated.
  Re_ptr item(int depth) {
    int k = pick(10);
    if (k == 0) return node(pick(3) == 0 ? Re::WORDB : pick(2) ? Re::BOL : Re::EOL);
    if (k == 1) {
      auto b = node(Re::BACKREF);
      // Always group 1, even if the pattern has no group or opens it later; the matcher has to
      // fail there rather than read a missing slot.
      b->group = 1;
      return b;
    }
    Re_ptr a = atom(depth);
    int r = pick(6);
    if (r < 3) {
      auto w = node(r == 0 ? Re::STAR : r == 1 ? Re::PLUS : Re::OPT);
      w->kids.push_back(std::move(a));
      if (pick(8) == 0) {  // a repeat of a repeat
        auto w2 = node(pick(3) == 0 ? Re::STAR : pick(2) ? Re::PLUS : Re::OPT);
        w2->kids.push_back(std::move(w));
        return w2;
      }
      return w;
    }
    return a;
  }
  Re_ptr atom(int depth) {
    // At depth 0 only the first five draws remain, so no group is made and the recursion ends.
    int k = pick(depth > 0 ? 7 : 5);
    if (k <= 1) {
      auto c = node(Re::CHAR);
      c->c = "abA "[pick(4)];
      return c;
    }
    if (k == 2) return node(Re::ANY);
    if (k == 3 || k == 4) {
      auto s = node(Re::SET);
      s->negate = pick(3) == 0;
      s->set = pick(2) ? "ab" : "a ";
      return s;
    }
    auto g = node(Re::GROUP);
    g->kids.push_back(pick(2) ? alt(depth - 1) : seq(depth - 1));
    return g;
  }
  std::mt19937 rng_;
};

// Numbers groups in the order their opening parentheses are printed, parent before kids: in
// \(a\(b\)\) the outer group is 1 and the inner 2.
void number_groups(Re& r, int& next) {
  if (r.kind == Re::GROUP) r.group = ++next;
  for (auto& k : r.kids) number_groups(*k, next);
}

// Adds no parentheses of its own. The text means the same as the tree only because the generator
// puts an ALT just at the top or directly inside a GROUP, and repeats only an atom or another
// repeat.
std::string print(const Re& r) {
  std::string out;
  switch (r.kind) {
    case Re::CHAR:
      return std::string(1, r.c);
    case Re::ANY:
      return ".";
    case Re::SET:
      return std::string("[") + (r.negate ? "^" : "") + r.set + "]";
    case Re::SEQ:
      for (const auto& k : r.kids) out += print(*k);
      return out;
    case Re::ALT:
      for (std::size_t i = 0; i < r.kids.size(); ++i) out += (i ? "\\|" : "") + print(*r.kids[i]);
      return out;
    case Re::STAR:
      return print(*r.kids[0]) + "*";
    case Re::PLUS:
      return print(*r.kids[0]) + "+";
    case Re::OPT:
      return print(*r.kids[0]) + "?";
    case Re::GROUP:
      return "\\(" + print(*r.kids[0]) + "\\)";
    case Re::BOL:
      return "^";
    case Re::EOL:
      return "$";
    case Re::WORDB:
      return "\\b";
    case Re::BACKREF:
      return "\\" + std::to_string(r.group);
  }
  return out;
}

// The reference matcher: continuation passing over the tree.
class Reference {
 public:
  // Two slots per group, start and end, with the whole match as group 0. The subject is held by
  // reference and must outlive this object.
  Reference(const std::string& s, bool fold, int groups)
      : s_(s), fold_(fold), slots_(2 * (groups + 1), npos) {}
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  using Cont = std::function<bool(std::size_t)>;

  // Tries a match starting exactly at pos. The last continuation accepts any end, so the first way
  // that reaches it wins, and returning true unwinds without undoing the group slots.
  bool at(const Re& r, std::size_t pos) {
    std::fill(slots_.begin(), slots_.end(), npos);
    return m(r, pos, [&](std::size_t e) {
      slots_[0] = pos;
      slots_[1] = e;
      return true;
    });
  }
  const std::vector<std::size_t>& slots() const { return slots_; }

 private:
  unsigned char f(char c) const {
    auto u = static_cast<unsigned char>(c);
    return fold_ ? Util::lower_byte(u) : u;
  }
  // Enough for the bytes the generated subjects contain; a wider alphabet needs a wider test here.
  static bool word(char c) { return c == 'a' || c == 'b' || c == 'A'; }
  bool one(const Re& r, char c) const {
    switch (r.kind) {
      case Re::CHAR:
        return f(c) == f(r.c);
      case Re::ANY:
        return c != '\n';
      default: {
        bool in = false;
        for (char x : r.set) in = in || f(x) == f(c);
        return in != r.negate;
      }
    }
  }
  // Tries one more pass before leaving the loop. A pass that ends where it began is refused, which
  // stops endless recursion: for \(a*\)* on "b" the body matches empty at 0, is rejected, and k(0)
  // runs with the group unset.
  bool star(const Re& body, std::size_t pos, const Cont& k) {
    if (m(body, pos, [&](std::size_t p) { return p != pos && star(body, p, k); })) return true;
    return k(pos);
  }
  bool seq(const Re& r, std::size_t i, std::size_t pos, const Cont& k) {
    if (i == r.kids.size()) return k(pos);
    return m(*r.kids[i], pos, [&](std::size_t p) { return seq(r, i + 1, p, k); });
  }
  // True when r matches from pos in some way whose end k accepts. Ways are offered in order of
  // preference, and a false from k asks for the next one, which is all the backtracking there is.
  bool m(const Re& r, std::size_t pos, const Cont& k) {
    const std::size_t n = s_.size();
    switch (r.kind) {
      case Re::CHAR:
      case Re::ANY:
      case Re::SET:
        return pos < n && one(r, s_[pos]) && k(pos + 1);
      case Re::SEQ:
        return seq(r, 0, pos, k);
      case Re::ALT:
        for (const auto& a : r.kids)
          if (m(*a, pos, k)) return true;
        return false;
      case Re::STAR:
        return star(*r.kids[0], pos, k);
      case Re::PLUS:
        // The first pass may be empty, unlike those in star, so \(x*\)+ on "y" leaves group 1
        // matched as the empty text.
        return m(*r.kids[0], pos, [&](std::size_t p) { return star(*r.kids[0], p, k); });
      case Re::OPT:
        return m(*r.kids[0], pos, k) || k(pos);
      case Re::GROUP: {
        std::size_t b = 2 * static_cast<std::size_t>(r.group);
        std::size_t old_b = slots_[b], old_e = slots_[b + 1];
        // Set before the body runs, so a back reference inside its own group sees the new start
        // with the end of the previous pass. In \(a\|b\1\)* on "ab" the second pass has start 1
        // and end 1, and \1 matches empty.
        slots_[b] = pos;
        bool ok = m(*r.kids[0], pos, [&](std::size_t p) {
          std::size_t inner_e = slots_[b + 1];
          std::size_t inner_b = slots_[b];
          slots_[b] = pos;
          slots_[b + 1] = p;
          if (k(p)) return true;
          // The rest failed: undo this end before the body tries another way, or a back reference
          // could read a stale one.
          slots_[b] = inner_b;
          slots_[b + 1] = inner_e;
          return false;
        });
        // A failed pass gives back the previous one's slots. With \(a\)* on "aab" the third pass
        // fails at 2 and the group stays 1 to 2.
        if (!ok) {
          slots_[b] = old_b;
          slots_[b + 1] = old_e;
        }
        return ok;
      }
      case Re::BOL:
        return (pos == 0 || s_[pos - 1] == '\n') && k(pos);
      case Re::EOL:
        return (pos == n || s_[pos] == '\n') && k(pos);
      case Re::WORDB: {
        bool before = pos > 0 && word(s_[pos - 1]);
        bool after = pos < n && word(s_[pos]);
        return before != after && k(pos);
      }
      case Re::BACKREF: {
        std::size_t b = 2 * static_cast<std::size_t>(r.group);
        // A group that is absent or has not finished makes the reference fail; it does not count
        // as empty text.
        if (b + 1 >= slots_.size() || slots_[b] == npos || slots_[b + 1] == npos) return false;
        std::size_t len = slots_[b + 1] - slots_[b];
        if (n - pos < len) return false;
        for (std::size_t i = 0; i < len; ++i)
          if (f(s_[pos + i]) != f(s_[slots_[b] + i])) return false;
        return k(pos + len);
      }
    }
    return false;
  }

  const std::string& s_;
  bool fold_;
  std::vector<std::size_t> slots_;
};

// The engine's answers for every pattern, subject and start, compared
// with the reference matcher's.
void expect_agreement(unsigned seed, int longest = 10) {
  Generator gen(seed);
  int compared = 0;
  for (int round = 0; round < 1500; ++round) {
    Re_ptr tree = gen.top();
    int groups = 0;
    number_groups(*tree, groups);
    std::string pattern = print(*tree);
    bool fold = round % 4 == 3;
    Regexp::regexp re = fold ? Regexp::compile_case_fold(pattern) : Regexp::compile(pattern);
    ASSERT_EQ(re.group_count(), groups) << pattern;
    for (int t = 0; t < 6; ++t) {
      // Without folding the subjects hold no 'A', so a literal A in the pattern can never match
      // there.
      std::string s = gen.subject(fold ? "aAb \n" : "ab \n", longest);
      // Includes the end of the text, where an empty match is still possible.
      for (std::size_t start = 0; start <= s.size(); ++start) {
        Reference ref(s, fold, groups);
        std::size_t found = Reference::npos;
        // The leftmost start wins. The whole subject is passed, so ^ and \b at p still look at the
        // byte before start.
        for (std::size_t p = start; p <= s.size(); ++p)
          if (ref.at(*tree, p)) {
            found = p;
            break;
          }
        auto got = Regexp::search_forward(re, s, start);
        SCOPED_TRACE("pattern [" + pattern + "] subject [" + s + "] from " + std::to_string(start));
        ASSERT_EQ(got.has_value(), found != Reference::npos);
        // Counted before the skip below, so agreeing that there is no match also counts.
        ++compared;
        if (!got) continue;
        for (int g = 0; g <= groups; ++g) {
          std::size_t b = ref.slots()[2 * g], e = ref.slots()[2 * g + 1];
          bool ref_matched = b != Reference::npos && e != Reference::npos;
          ASSERT_EQ(got->matched(g), ref_matched) << "group " << g;
          if (ref_matched) {
            ASSERT_EQ(got->start(g), b) << "group " << g;
            ASSERT_EQ(got->end(g), e) << "group " << g;
          }
        }
      }
    }
  }
  // Guards against a run that checks next to nothing. 1500 rounds of 6 subjects give at least 9000
  // comparisons even if all subjects are empty, and about 54000 at the mean length of 5.
  EXPECT_GT(compared, 10000);
}

TEST(RegexpModel, AgreesWithTheReferenceMatcher) { expect_agreement(20261221); }

// Remembering failed states (what a matcher starts doing once a search is
// costly) and never doing so give the same answers as the reference.
struct Policy_scope {
  explicit Policy_scope(Regexp::Memo_policy p) { Regexp::set_memo_policy_for_testing(p); }
  // Goes back to automatic, not to the policy set before, so these scopes must not be nested. As a
  // destructor it also runs when an exception leaves the test.
  ~Policy_scope() { Regexp::set_memo_policy_for_testing(Regexp::Memo_policy::automatic); }
};

TEST(RegexpModel, AgreesWhenRememberingFailuresFromTheStart) {
  Policy_scope always(Regexp::Memo_policy::always);
  // The same seed as in the plain test, so the same patterns and subjects are tried under another
  // policy.
  expect_agreement(20261221);
  expect_agreement(77, 12);
}

TEST(RegexpModel, AgreesWhenNeverRememberingFailures) {
  Policy_scope never(Regexp::Memo_policy::never);
  expect_agreement(20261221);
}

}  // namespace
