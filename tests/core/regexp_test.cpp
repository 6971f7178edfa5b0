#include "core/regexp.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/errors.h"
#include "allocations.h"

using namespace std::string_literals;

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

struct Search_case {
  std::string pattern;
  bool fold;
  std::string subject;
  std::size_t at;      // start of the leftmost match, or none
  std::string whole;   // its text
  std::string group1;  // "-" when group 1 must not have matched, "" to skip
};

const Search_case search_cases[] = {
    // The first alternative that succeeds wins, not the longest.
    {R"(a\|ab)", false, "ab", 0, "a", ""},
    {R"(ab\|a)", false, "ab", 0, "ab", ""},
    {R"(\(a\|ab\)c)", false, "abc", 0, "abc", "ab"},
    {R"(x\(a\|b\)*y)", false, "zxabbay", 1, "xabbay", "a"},
    // Greedy repetition that gives back what the rest needs.
    {"a*", false, "aaa", 0, "aaa", ""},
    {"x*", false, "abc", 0, "", ""},
    {".*x", false, "axbxc", 0, "axbx", ""},
    {"[a-z]*ing", false, "singing!", 0, "singing", ""},
    {"a?b", false, "cb", 1, "b", ""},
    {R"(\(ab\)+)", false, "ababx", 0, "abab", "ab"},
    {"a+", false, "", none, "", ""},
    // The dot stops at line feeds; sets do not.
    {"a.b", false, "a\nb", none, "", ""},
    {"%[^%]+%", false, "x %FOO% y", 2, "%FOO%", ""},
    {"[^%]+", false, "%ab\ncd%", 1, "ab\ncd", ""},
    // Anchors at inner line starts and ends, not at CR.
    {"^b", false, "a\nb", 2, "b", ""},
    {"a$", false, "ba\nb", 1, "a", ""},
    {"^$", false, "a\n\nb", 2, "", ""},
    {"b$", false, "ab\r\n", none, "", ""},
    {R"(\bfoo\b)", false, "afoo foo", 5, "foo", ""},
    {R"(o\b)", false, "foo_o", 4, "o", ""},
    // Sets and escapes.
    {"[a-c]+", false, "xxabcabd", 2, "abcab", ""},
    {"[]a]+", false, "b]a]", 1, "]a]", ""},
    {"[^]a]+", false, "]a]bc", 3, "bc", ""},
    {"[a-]+", false, "x-a-", 1, "-a-", ""},
    {R"([\]+)", false, "a\\\\b", 1, "\\\\", ""},
    {R"(a\.b)", false, "axb a.b", 4, "a.b", ""},
    {R"(\$\^\[\]\\)", false, "x$^[]\\", 1, "$^[]\\", ""},
    {"*a", false, "x*a", 1, "*a", ""},
    {R"(\(*a\))", false, "**a", 1, "*a", "*a"},
    {"a)", false, "a)", 0, "a)", ""},
    {"a\\", false, "xa\\", 1, "a\\", ""},  // a final backslash stands for itself
    // Back references.
    {R"(\(a\)\(b\)\2\1)", false, "xabba", 1, "abba", "a"},
    {R"(\(.\)\1)", false, "abccd", 2, "cc", "c"},
    {R"(\(a\)\|b\1)", false, "b", none, "", ""},
    // Groups that take no part.
    {R"(\(a\)\|b)", false, "b", 0, "b", "-"},
    {R"(\(a\)?b)", false, "b", 0, "b", "-"},
    // A repeat of a repeated byte is one repeat.
    {"xa**y", false, "xaaay", 0, "xaaay", ""},
    {"a+?b", false, "b", 0, "b", ""},
    {"a??b", false, "aab", 1, "ab", ""},
    {"a?+b", false, "aab", 0, "aab", ""},
    {"a++b", false, "xb aab", 3, "aab", ""},
    {"[ab]*+c", false, "abac", 0, "abac", ""},
    // Loops whose body can match nothing end.
    {R"(\(a*\)*)", false, "b", 0, "", ""},
    {R"(\(a*\)*b)", false, "aab", 0, "aab", ""},
    {R"(\(a\|\)*x)", false, "aax", 0, "aax", ""},
    // NUL bytes are content, in patterns and subjects.
    {"a\0b"s, false, "xa\0b"s, 1, "a\0b"s, ""},
    {"[^\0]+"s, false, "\0ab\0cd"s, 1, "ab", ""},
    {".", false, "\0"s, 0, "\0"s, ""},
    // ISO-8859-1 letters fold; other bytes do not.
    {"\xe9", true, "x\xc9", 1, "\xc9", ""},
    {"\xc9", true, "x\xe9", 1, "\xe9", ""},
    {"\xe9", false, "x\xc9", none, "", ""},
    {"[\xe0-\xef]+", true, "x\xc9\xe9", 1, "\xc9\xe9", ""},
    {"hello", true, "say HeLLo", 4, "HeLLo", ""},
    {"\xd7", true, "\xf7", none, "", ""},  // multiplication and division signs
    {"\xdf", true, "\xff", none, "", ""},
    {"[^a]", true, "Ab", 1, "b", ""},
    {R"(\(a\)\1)", true, "aA", 0, "aA", "a"},
    {"sw1h0", true, "SW1H01.ITM", 0, "SW1H0", ""},
};

TEST(Regexp, SearchTable) {
  for (const auto& c : search_cases) {
    SCOPED_TRACE("pattern [" + c.pattern + "] on [" + c.subject + "]");
    Regexp::regexp re = c.fold ? Regexp::compile_case_fold(c.pattern) : Regexp::compile(c.pattern);
    auto m = Regexp::search_forward(re, c.subject, 0);
    if (c.at == none) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->start(), c.at);
    EXPECT_EQ(m->text(), c.whole);
    if (c.group1 == "-") {
      EXPECT_FALSE(m->matched(1));
    } else if (!c.group1.empty()) {
      EXPECT_EQ(m->text(1), c.group1);
    }
  }
}

TEST(Regexp, SearchFromAnOffsetSeesTheWholeText) {
  auto re = Regexp::compile("^b");
  auto m = Regexp::search_forward(re, "bb\nb", 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(), 3u);  // position 1 is not a line start
  EXPECT_THROW(Regexp::search_forward(re, "b", 2), Invalid_argument);
  EXPECT_FALSE(Regexp::search_forward(Regexp::compile("b"), "b", 1));
  auto e = Regexp::search_forward(Regexp::compile("x*"), "ab", 2);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->start(), 2u);
}

TEST(Regexp, AnchoredMatchAndWholeMatch) {
  auto re = Regexp::compile(R"(a\|ab)");
  EXPECT_FALSE(Regexp::matches_whole(re, "ab"));  // the first way found ends early
  EXPECT_TRUE(Regexp::matches_whole(Regexp::compile(R"(ab\|a)"), "ab"));
  EXPECT_TRUE(Regexp::string_match(Regexp::compile_case_fold("ABC"), "abcdef", 0));
  EXPECT_FALSE(Regexp::string_match(Regexp::compile("def"), "abcdef", 0));
  auto m = Regexp::string_match(Regexp::compile("de"), "abcdef", 3);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end(), 5u);
  EXPECT_THROW(m->start(1), Not_found);
}

TEST(Regexp, InvalidPatternsFail) {
  for (std::string p : {R"(\(a)", R"(a\))", "[abc", "[", R"(\(\(a\))"}) {
    SCOPED_TRACE(p);
    EXPECT_THROW(Regexp::compile(p), Failure);
  }
}

// A run of repeat operators nests nothing: it compiles and matches at once
// however long it is, and a failing search over a long run of the byte
// takes no time growing with every way of cutting the run.
TEST(Regexp, RunsOfRepeatOperators) {
  std::string stars = "a" + std::string(100000, '*') + "c";
  std::string run(5000, 'a');
  EXPECT_FALSE(Regexp::search_forward(Regexp::compile(stars), run, 0));
  run += "c";
  auto m = Regexp::search_forward(Regexp::compile(stars), run, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end(), run.size());
  std::string mixed = "x";
  for (int i = 0; i < 30000; ++i) mixed += "+?";
  EXPECT_TRUE(Regexp::matches_whole(Regexp::compile(mixed), "xxx"));

  // Around a group the forms differ: the + of \(x*\)+? takes one pass
  // through the group (an empty one here), which \(x*\)* would not.
  auto once = Regexp::search_forward(Regexp::compile(R"(\(x*\)+?y)"), "y", 0);
  ASSERT_TRUE(once);
  ASSERT_TRUE(once->matched(1));
  EXPECT_EQ(once->text(1), "");
  EXPECT_FALSE(Regexp::search_forward(Regexp::compile(R"(\(x*\)*y)"), "y", 0)->matched(1));

  // A group that cannot match empty repeats as one repeat too; one that
  // can keeps a + nested, and a run of those, whose compiled form (the
  // group once before each loop) doubles with each +, is refused.
  std::string ops;
  for (int i = 0; i < 500; ++i) ops += "+?";
  auto ab = Regexp::search_forward(Regexp::compile(R"(\(ab\))" + ops), "ababx", 0);
  ASSERT_TRUE(ab);
  EXPECT_EQ(ab->text(), "abab");
  EXPECT_EQ(Regexp::compile(R"(\(a*\)**??)").group_count(), 1);
  try {
    Regexp::compile(R"(\(a*\))" + std::string(40, '+'));
    ADD_FAILURE() << "compiled";
  } catch (const Failure& e) {
    EXPECT_NE(e.message().find("invalid regular expression"), std::string::npos) << e.message();
  }
}

TEST(Regexp, Literal) {
  EXPECT_EQ(Regexp::quote("a.b*[c]^$\\+?"), R"(a\.b\*\[c\]\^\$\\\+\?)");
  auto lit = Regexp::compile_literal("a.c");
  EXPECT_EQ(Regexp::global_replace(lit, "X", "abc a.c"), "abc X");
  EXPECT_EQ(Regexp::global_replace(Regexp::compile("a.c"), "X", "abc a.c"), "X X");
  EXPECT_EQ(Regexp::global_replace(Regexp::compile_literal("A.\xc9", true), "-", "a.\xe9!"), "-!");
  auto q = Regexp::compile(Regexp::quote("x\\1[y]"));
  EXPECT_TRUE(Regexp::matches_whole(q, "x\\1[y]"));
}

struct Replace_case {
  std::string pattern;
  std::string templ;
  std::string subject;
  std::string result;
};

const Replace_case replace_cases[] = {
    {R"(\(a\)\(b\))", R"(\2\1)", "abab", "baba"},
    {"b", R"(\\)", "abc", "a\\c"},
    {"b", R"(\n\x)", "abc", "a\\n\\xc"},  // other escapes keep their backslash
    {"b+", R"([\0])", "abbcb", "a[bb]c[b]"},
    {"x*", "-", "abc", "-a-b-c-"},
    {"a*", "-", "baaac", "-b--c-"},
    {"^", ">", "a\nb\n", ">a\n>b\n>"},
    {"$", "<", "a\nb", "a<\nb<"},
    {"%[^%]+%", "V", "%a%b%c%", "VbV"},
    {"q", R"(\9)", "abc", "abc"},  // no match: the template is never applied
    {"hello", "bye", "", ""},
};

TEST(Regexp, GlobalReplaceTable) {
  for (const auto& c : replace_cases) {
    SCOPED_TRACE(c.pattern + " -> " + c.templ + " on " + c.subject);
    EXPECT_EQ(Regexp::global_replace(Regexp::compile(c.pattern), c.templ, c.subject), c.result);
  }
}

TEST(Regexp, TemplateErrors) {
  auto two = Regexp::compile(R"(\(a\)\|\(b\))");
  EXPECT_THROW(Regexp::global_replace(two, R"(\2)", "a"), Failure);  // group 2 took no part
  EXPECT_THROW(Regexp::global_replace(two, R"(\3)", "a"), Failure);  // no such group
  EXPECT_THROW(Regexp::global_replace(two, "x\\", "a"), Failure);    // lone final backslash
  EXPECT_EQ(Regexp::global_replace(two, R"(<\1\2>)", "c"), "c");
}

TEST(Regexp, ReplaceFirstAndSubstitute) {
  auto re = Regexp::compile(R"(x\([0-9]+\))");
  EXPECT_EQ(Regexp::replace_first(re, R"(y\1)", "x1 x5"), "y1 x5");
  EXPECT_EQ(Regexp::replace_first(re, "y", "none"), "none");
  auto inc = [](const Regexp::match& m) { return "x" + std::to_string(std::stoi(m.text(1)) + 1); };
  EXPECT_EQ(Regexp::global_substitute(re, inc, "x1 x5 X7"), "x2 x6 X7");
  EXPECT_EQ(Regexp::global_substitute(Regexp::compile_case_fold(re.source()), inc, "x1 X7"), "x2 x8");
}

TEST(Regexp, Split) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Regexp::split(Util::newlines_regexp(), "\r\na\r\n\r\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(Regexp::split(Util::blanks_regexp(), "  2DA V1.0 \t x"), (V{"2DA", "V1.0", "x"}));
  EXPECT_EQ(Regexp::split(Regexp::compile(","), "a,,b,"), (V{"a", "", "b"}));
  EXPECT_EQ(Regexp::split(Regexp::compile(","), ",a"), (V{"a"}));
  EXPECT_EQ(Regexp::split(Util::blanks_regexp(), ""), V{});
  EXPECT_EQ(Regexp::split(Regexp::compile("x*"), "ab"), (V{"a", "b"}));
  EXPECT_EQ(Regexp::split(Util::newline_regexp(), "a\r\nb"), (V{"a", "", "b"}));
}

TEST(Regexp, FullSplitKeepsDelimiters) {
  auto hunk = Regexp::compile(R"(@@ -[0-9]+,[0-9]+ \+[0-9]+,[0-9]+ @@)");
  using P = std::vector<Regexp::piece>;
  EXPECT_EQ(Regexp::full_split(hunk, ""), P{});
  EXPECT_EQ(Regexp::full_split(hunk, "@@ -1,2 +1,3 @@\n-a\n@@ -9,1 +9,1 @@x"),
            (P{{true, "@@ -1,2 +1,3 @@"}, {false, "\n-a\n"}, {true, "@@ -9,1 +9,1 @@"}, {false, "x"}}));
}

TEST(Regexp, SharedExpressions) {
  EXPECT_TRUE(Regexp::matches_whole(Util::newline_regexp(), "\r"));
  EXPECT_FALSE(Regexp::matches_whole(Util::newline_regexp(), "\r\n"));
  EXPECT_TRUE(Regexp::matches_whole(Util::newlines_regexp(), "\r\n\n\r"));
  EXPECT_TRUE(Regexp::matches_whole(Util::blanks_regexp(), " \t "));
  const std::string words = " \tab\0c d"s;
  auto w = Regexp::search_forward(Util::nonblank_regexp(), words, 0);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->text(), "ab\0c"s);
}

TEST(Regexp, CopiesShareOneCompiledForm) {
  Regexp::regexp a = Regexp::compile(R"(\(b\)\(c\))");
  Regexp::regexp b = a;
  EXPECT_EQ(b.group_count(), 2);
  EXPECT_EQ(&a.prog(), &b.prog());
}

// Long subjects: the matcher must neither recurse per byte nor rescan.
TEST(Regexp, LongSubjects) {
  std::string big(4 << 20, 'a');
  big += "%";
  auto m = Regexp::search_forward(Regexp::compile("[^%]+"), big, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end(), big.size() - 1);

  // A group repeated over half a megabyte keeps its choices on the heap.
  std::string ab;
  for (int i = 0; i < 250000; ++i) ab += "ab";
  auto g = Regexp::string_match(Regexp::compile(R"(\(a\|b\)*$)"), ab, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->end(), ab.size());
  EXPECT_EQ(g->text(1), "b");

  // A failing search led by a repeat does not retry inside the run it
  // already covered (that would take time growing with the square of the
  // length).
  std::string line(4 << 20, 'a');
  EXPECT_FALSE(Regexp::search_forward(Regexp::compile(".*X"), line, 0));
  EXPECT_FALSE(Regexp::search_forward(Regexp::compile_case_fold("[a-z]+[0-9]"), line, 0));
  line += "X";
  auto lx = Regexp::search_forward(Regexp::compile(".*X"), line, 0);
  ASSERT_TRUE(lx);
  EXPECT_EQ(lx->start(), 0u);

  // A literal far away is found by skipping, many times over.
  std::string sparse(4 << 20, '.');
  for (std::size_t i = 1000; i < sparse.size(); i += 100000) sparse.replace(i, 4, "GOLD");
  std::string out = Regexp::global_replace(Regexp::compile(R"(GO\(LD\))"), R"([\1\1])", sparse);
  EXPECT_EQ(out.size(), sparse.size() + 2 * 42);
}

// Searches that backtracking once took exponential or quadratic time over
// (every way of cutting the text tried again) cost a bounded number of
// steps per byte, and their memory is a small multiple of the text. The
// steps are counted, not timed; the memory is counted in the sanitizer
// build.
TEST(Regexp, CostlySearchesAreBoundedByPatternTimesText) {
  auto letters = [](std::size_t size, char first) {
    std::string t;
    for (std::size_t i = 0; i < size; ++i) t += i % 61 == 60 ? '\n' : static_cast<char>(first + i % 23);
    return t;
  };
  struct Case {
    const char* pattern;
    std::string text;
    std::size_t end;  // of the match; none when there is none
  };
  const std::string mb10 = letters(10u << 20, 'a');
  const Case cases[] = {
      {"\\(.\\|\n\\)*QQQ", letters(1u << 20, 'a'), none},
      {"\\(A*\\)*B", std::string(10000, 'A'), none},
      {"BEGIN\\(\\(.\\|\n\\)*\\)END", "BEGIN" + mb10 + "END", mb10.size() + 8},
      {"BEGIN\\(\\(.\\|\n\\)*\\)END", "BEGIN" + letters(1u << 20, 'A') + "ENX", none},
      {"\\([^~]*\\)QQQ", letters(8u << 20, 'a'), none},
      {"\\(\\(a*\\)*\\)*b", std::string(5000, 'a'), none},
      // Loops whose way out is decided on the spot keep one choice point.
      {"\\(.\\|\n\\)*", letters(2u << 20, 'a'), 2u << 20},
      {"BEGIN\\(\\(.\\|\n\\)*\\)END", "BEGIN" + std::string(1u << 20, 'E') + "END", (1u << 20) + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Regexp::regexp re = Regexp::compile(c.pattern);
    std::optional<Regexp::match> m;
    const auto memory = ::Test::Allocations::allocations_of([&] { m = Regexp::search_forward(re, c.text); });
    const std::uint64_t steps = Regexp::steps_of_last_search();
    EXPECT_EQ(m ? m->end() : none, c.end);
    EXPECT_LT(steps, 64 * (c.text.size() + 1)) << steps;
    if (::Test::Allocations::available()) {
      EXPECT_LT(memory.peak, 6 * c.text.size() + (1u << 20)) << memory.peak;
    }
  }
  // The match's groups are those of the first way.
  const std::string text = "xBEGINabENDcdENDy";
  auto m = Regexp::search_forward(Regexp::compile("BEGIN\\(\\(.\\|\n\\)*\\)END"), text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text(1), "abENDcd");
  EXPECT_EQ(m->text(2), "d");
}

// With back references every state may be tried again (what a group holds
// changes what follows), so a search that runs past its step limit fails
// as too complex instead of running for ever.
TEST(Regexp, BackReferenceSearchesFailPastTheStepLimit) {
  const std::string as(40, 'a');
  try {
    (void)Regexp::search_forward(Regexp::compile("\\(a*\\)*\\1b"), as);
    ADD_FAILURE() << "the search ended";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "regular expression [\\(a*\\)*\\1b] is too complex for a text this long");
  }
  EXPECT_LT(Regexp::steps_of_last_search(), (std::uint64_t{1} << 24) + 256 * 41 + 4096);
  // An ordinary one is unaffected.
  const std::string asb = as + "b";
  auto m = Regexp::search_forward(Regexp::compile("\\(a*\\)\\1b"), asb);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text(1), std::string(20, 'a'));
}

}  // namespace
