// Regexp: the program's regular-expression engine.
//
// Classic GNU syntax over byte strings (NUL bytes are ordinary content):
//   c         a byte that is not special matches itself
//   .         any byte except line feed
//   [...]     a set of bytes with ranges (a-z); [^...] its complement; a ]
//             right after [ or [^ and a - at either end stand for
//             themselves; a backslash inside a set is an ordinary byte
//   ^  $      the start and the end of any line (of the text, after or
//             before a line feed)
//   \b        a word boundary
//   *  +  ?   zero or more, one or more, zero or one of the preceding item
//             (greedy); with nothing before them they stand for themselves
//   \( \)     a group, numbered by its opening in the pattern from 1
//   \|        alternation
//   \1 .. \9  the text that group matched, again
//   \c        any other byte c, literally (so \. \* \[ \\ \$ \^ match those)
//             and a backslash at the very end, itself
//
// Matching backtracks and takes the first way that succeeds: the leftmost
// start, then alternatives in order and greedy repetition (so a\|ab on "ab"
// matches "a"). The matcher keeps its backtracking on an explicit stack, so
// multi-megabyte subjects need no deep recursion. Without back references
// a search costs at most the pattern's size times the text's length (the
// matcher remembers which states failed once a search proves costly); with
// them a search that exceeds a limit of steps fails as too complex.
//
// The case-folding variant compares bytes after ISO-8859-1 lower-casing:
// A-Z and the bytes 192-214 and 216-222 equal their counterparts 32 higher.
//
// Invalid patterns and replacement templates raise Failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Regexp {

// How matchers of expressions without back references remember failed
// states: on their own once a search turns out costly (automatic, what the
// program uses), from the start (always) or never. Only tests change it,
// to check that the answers are the same every way.
enum class Memo_policy { automatic, always, never };
void set_memo_policy_for_testing(Memo_policy p);
// The steps (instructions run and bytes scanned or given back) the latest
// matcher took over its whole life, for tests that bound the work of a
// search without a clock.
std::uint64_t steps_of_last_search();

struct program;        // the compiled form
struct engine_access;  // lets the engine refill a match in place

// A compiled expression: compile once, match many. Copies share the
// compiled form.
class regexp {
 public:
  // The number of groups \( \) of the expression.
  int group_count() const;
  // The pattern text it was compiled from (for messages).
  const std::string& source() const;

  explicit regexp(std::shared_ptr<const program> p) : p_(std::move(p)) {}
  const program& prog() const { return *p_; }

 private:
  std::shared_ptr<const program> p_;
};

regexp compile(std::string_view pattern);
regexp compile_case_fold(std::string_view pattern);
// An expression matching exactly `text`, optionally folding case.
regexp compile_literal(std::string_view text, bool case_fold = false);
// The pattern that matches `text` literally: a backslash before each of
// $ ^ . * + ? [ ] and backslash.
std::string quote(std::string_view text);

// One successful match. It refers to the subject text it was found in,
// which must outlive it.
class match {
 public:
  match(std::string_view subject, std::vector<std::size_t> slots)
      : subject_(subject), slots_(std::move(slots)) {}

  // Group 0 is the whole match; 1.. are the groups of the expression.
  int group_count() const { return static_cast<int>(slots_.size() / 2) - 1; }
  // Whether group i took part in the match.
  bool matched(int i) const;
  // Start and end offsets of group i in the subject; Not_found when it
  // did not take part.
  std::size_t start(int i = 0) const;
  std::size_t end(int i = 0) const;
  std::string_view view(int i = 0) const;
  std::string text(int i = 0) const { return std::string(view(i)); }
  std::string_view subject() const { return subject_; }

 private:
  friend struct engine_access;
  std::string_view subject_;
  std::vector<std::size_t> slots_;  // start, end per group; npos when unset
};

// The leftmost match starting at or after `start`.
std::optional<match> search_forward(const regexp& re, std::string_view text, std::size_t start = 0);
// A match starting exactly at `pos` (it need not reach the end).
std::optional<match> string_match(const regexp& re, std::string_view text, std::size_t pos = 0);
// A match refers into its subject, so the subject may not be a temporary.
template <class T>
  requires std::is_same_v<T, std::string>
std::optional<match> search_forward(const regexp&, T&&, std::size_t = 0) = delete;
template <class T>
  requires std::is_same_v<T, std::string>
std::optional<match> string_match(const regexp&, T&&, std::size_t = 0) = delete;
// One expression tested against many subjects (resource names, folder
// entries) keeping its working memory between tests: once it has seen a
// subject, a test allocates nothing.
class tester {
 public:
  explicit tester(const regexp& re);
  ~tester();
  tester(tester&&) noexcept;
  tester& operator=(tester&&) noexcept;
  // Whether the expression matches at the start of `text` (the match need
  // not reach its end).
  bool matches_at_start(std::string_view text);

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// Whether the match at the start of `text` covers all of it.
bool matches_whole(const regexp& re, std::string_view text);
// Whether the expression matches anywhere in `text`.
inline bool contains(const regexp& re, std::string_view text) {
  return search_forward(re, text, 0).has_value();
}

// The replacement template applied to a match: \0 .. \9 insert that group,
// \\ one backslash, a backslash before any other byte stays with it.
// Failure for a group that did not take part or a lone final backslash.
std::string expand(std::string_view templ, const match& m);

// Every match, left to right and without overlap, replaced by the
// template. After an empty match the search goes on one byte further, so
// every position is tried once.
std::string global_replace(const regexp& re, std::string_view templ, std::string_view text);
// The same, or nullopt when the result would be longer than `limit` bytes;
// nothing longer than `limit` is allocated.
std::optional<std::string> global_replace(const regexp& re, std::string_view templ, std::string_view text,
                                          std::size_t limit);
// Calls f with every match global_replace replaces, in order, until f
// returns false.
void for_each_match(const regexp& re, std::string_view text, const std::function<bool(const match&)>& f);
// The number of matches global_replace replaces.
std::size_t count_matches(const regexp& re, std::string_view text);
// The same with a function computing each replacement.
std::string global_substitute(const regexp& re, const std::function<std::string(const match&)>& f,
                              std::string_view text);
// Only the first match replaced; the text unchanged when there is none.
std::string replace_first(const regexp& re, std::string_view templ, std::string_view text);

// The pieces between the matches. A match at the very start and the text
// after a final match give no piece; pieces between adjacent matches are
// kept (empty). An empty text gives no pieces.
std::vector<std::string> split(const regexp& re, std::string_view text);

// The text cut into pieces that keep the matches as delimiters.
struct piece {
  bool delim;  // true for a matched delimiter, false for text between
  std::string text;
  bool operator==(const piece&) const = default;
};
std::vector<piece> full_split(const regexp& re, std::string_view text);

}  // namespace Regexp

namespace Util {
// The shared expressions, compiled on first use.
const Regexp::regexp& newline_regexp();   // one CR or LF
const Regexp::regexp& newlines_regexp();  // a run of CR and LF
const Regexp::regexp& blanks_regexp();    // a run of blanks and tabs
const Regexp::regexp& nonblank_regexp();  // a run of anything else
}  // namespace Util
