// Unified diffs of two texts and their application forwards and in reverse:
// the exact text of small diffs, round trips over a table of texts and over
// random edits (checked to be shortest against a plain dynamic program),
// chunks found away from their numbers, rejects, malformed patches, and
// the exchange with the system's diff and patch.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>

#include "core/errors.h"
#include "scripts/xdiff.h"
#include "test_support.h"

namespace {

using Xdiff::xdiff_diff;
using Xdiff::xdiff_patch;
using Xdiff::xdiff_revpatch;

// A compiled script in the layout the games store: one response block per
// number, every line ending in a line feed.
std::string script(int blocks, int first = 0) {
  // Blocks differ only in the lines that hold the number; the others repeat in every block. A diff
  // can therefore line them up in many ways, and a patch finds its context in many places.
  std::string s = "SC\n";
  for (int i = first; i < first + blocks; ++i) {
    // The name occurs twice in each block, here and in the action line further down.
    s += "CR\nCO\nTR\n16 0 0 0 0 \"V" + std::to_string(i) + "\" \"GLOBAL\" OB\n";
    s += "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\nRS\nRE\n100AC\n";
    s += "30OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n" + std::to_string(i % 7) + " 0 0 0 0\"V" +
         std::to_string(i) + "\" \"GLOBAL\" AC\nRE\nRS\nCR\n";
  }
  return s + "SC\n";
}

// Replaces the line holding `what` by `with`.
std::string edit(std::string s, const std::string& what, const std::string& with) {
  // Takes the first match only, and replaces just the matched characters, not the rest of the
  // line. The quotes in the callers' patterns matter: "V3" with its quotes does not match inside
  // "V30".
  auto at = s.find(what);
  // Records the failure but does not stop; the replace below then throws std::out_of_range, since
  // npos lies past the end.
  if (at == std::string::npos) ADD_FAILURE() << what;
  return s.replace(at, what.size(), with);
}

TEST(Xdiff, SmallDiffsReadAsUnifiedText) {
  struct row {
    const char* name;
    std::string a, b;
    int context;
    std::string diff;
  };
  const std::vector<row> rows = {
      {"equal texts", "a\nb\n", "a\nb\n", 3, ""},
      {"both empty", "", "", 3, ""},
      {"one line changed", "a\nb\nc\nd\ne\n", "a\nb\nX\nd\ne\n", 1, "@@ -2,3 +2,3 @@\n b\n-c\n+X\n d\n"},
      {"no context", "a\nb\nc\nd\ne\n", "a\nb\nX\nd\ne\n", 0, "@@ -3,1 +3,1 @@\n-c\n+X\n"},
      {"context cut at the ends", "a\nb\n", "X\nb\n", 5, "@@ -1,2 +1,2 @@\n-a\n+X\n b\n"},
      {"negative context is none", "a\nb\n", "X\nb\n", -4, "@@ -1,1 +1,1 @@\n-a\n+X\n"},
      {"insertion names the line before", "a\nb\n", "a\nX\nb\n", 0, "@@ -1,0 +2,1 @@\n+X\n"},
      {"deletion", "a\nb\nc\n", "a\nc\n", 0, "@@ -2,1 +1,0 @@\n-b\n"},
      {"from empty", "", "a\nb\n", 3, "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"to empty", "a\n", "", 3, "@@ -1,1 +0,0 @@\n-a\n"},
      {"last lines without line feed", "a\nb", "a\nc", 3,
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"a line feed added", "a", "a\n", 3, "@@ -1,1 +1,1 @@\n-a\n\\ No newline at end of file\n+a\n"},
      {"a line feed removed", "x\na\n", "x\na", 0, "@@ -2,1 +2,1 @@\n-a\n+a\n\\ No newline at end of file\n"},
      {"unchanged last line without line feed", "a\nb", "X\nb", 1,
       "@@ -1,2 +1,2 @@\n-a\n+X\n b\n\\ No newline at end of file\n"},
      {"carriage returns are line content", "a\r\nb\r\n", "a\r\nc\r\n", 1, "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
      {"deletions before insertions", "a\nb\nc\n", "x\ny\nc\n", 0, "@@ -1,2 +1,2 @@\n-a\n-b\n+x\n+y\n"},
      {"changes 2n apart share a chunk", "1\n2\n3\n4\n5\n6\n", "X\n2\n3\n4\n5\nY\n", 2,
       "@@ -1,6 +1,6 @@\n-1\n+X\n 2\n 3\n 4\n 5\n-6\n+Y\n"},
      {"changes 2n+1 apart do not", "1\n2\n3\n4\n5\n6\n7\n", "X\n2\n3\n4\n5\n6\nY\n", 2,
       "@@ -1,3 +1,3 @@\n-1\n+X\n 2\n 3\n@@ -5,3 +5,3 @@\n 5\n 6\n-7\n+Y\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(xdiff_diff(r.a, r.b, r.context), r.diff) << r.name;
}

// Texts to turn into one another, each pair both ways.
std::vector<std::pair<std::string, std::string>> pairs() {
  // The pairs built on this script cover edits in the first and last block, a missing final line
  // feed, removed lines, an added block and names shifted by one.
  const std::string s = script(30);
  return {
      {"", ""},
      {"", "a\n"},
      {"", "a"},
      {"a", "b"},
      {"a\n", "a"},
      {s, s},
      {s, edit(s, "\"V3\"", "\"W3\"")},
      {s, edit(edit(s, "\"V0\"", "\"X\""), "\"V29\"", "\"Y\"")},
      {s, script(10) + script(25, 100)},
      {s, s.substr(0, s.size() - 1)},
      {s, edit(s, "RS\nCR\n", "")},
      {s, script(31)},
      {s, script(30, 1)},
      {s, "unrelated\ntext\n"},
      {"a\r\nb\r\nc\r\n", "a\r\nb\nc\r\n"},
      {"END\nEND\nEND\n", "END\nEND\nEND\nEND\nEND\n"},
  };
}

TEST(Xdiff, PatchAppliedForwardsAndBackwardsGivesTheOtherText) {
  // Counts both directions, so a number in a failure message leads back to its pair: row 13 is
  // pair 6, counted from zero, with the texts swapped.
  int row = 0;
  for (const auto& [x, y] : pairs()) {
    for (int swap = 0; swap < 2; ++swap, ++row) {
      const std::string& a = swap ? y : x;
      const std::string& b = swap ? x : y;
      // With 0, only the changed lines and the numbers place a chunk; 20 is longer than several of
      // the texts, so the context is cut at both ends.
      for (int context : {0, 1, 3, 20}) {
        // One diff serves both ways: applied forwards to the old text and in reverse to the new
        // one.
        const std::string d = xdiff_diff(a, b, context);
        auto f = xdiff_patch(a, d);
        EXPECT_EQ(f.patched, b) << row << " context " << context;
        EXPECT_EQ(f.rejects, "") << row << " context " << context;
        auto r = xdiff_revpatch(b, d);
        EXPECT_EQ(r.patched, a) << row << " context " << context;
        EXPECT_EQ(r.rejects, "") << row << " context " << context;
      }
    }
  }
}

TEST(Xdiff, EmptyPatchLeavesTheText) {
  // Without chunks there is nothing to apply or reject, even for an empty text.
  for (const std::string t : {"", "a", "a\nb\n"}) {
    EXPECT_EQ(xdiff_patch(t, "").patched, t);
    EXPECT_EQ(xdiff_revpatch(t, "").rejects, "");
  }
}

// Cell [i][j] holds the longest common subsequence of the first i lines of a and the first j lines
// of b; row and column 0 stay zero. For a = x, y and b = y the last cell is 1. Time and memory
// grow with the product of the lengths, so this suits only short texts.
std::size_t lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l;
  return s;
}

TEST(Xdiff, RandomEditsRoundTripWithShortestDiffs) {
  // A fixed seed gives the same texts in every run, so a round number in a failure message can be
  // reproduced.
  std::mt19937 rng(15);
  // Seven different lines for up to 39 places, so most texts repeat lines and leave the diff
  // several alignments to choose from.
  const std::vector<std::string> alphabet = {"IF\n", "THEN\n", "END\n", "RESPONSE #100\n", "x\n", "\n", "y\r\n"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> a;
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) a.push_back(alphabet[rng() % alphabet.size()]);
    std::vector<std::string> b = a;
    int edits = static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      // Ranges over 0 to b.size() inclusive, so an insertion can also append. The other two cases
      // need an existing line and do nothing at the end position.
      std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
      switch (rng() % 3) {
        case 0: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), alphabet[rng() % alphabet.size()]); break;
        case 1: if (at < b.size()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
        // This text is not in the alphabet, so the new line cannot match a line of the old text.
        default: if (at < b.size()) b[at] = "changed " + std::to_string(e) + "\n"; break;
      }
    }
    std::string ta = joined(a), tb = joined(b);
    // Each line ends in a line feed, so this removes the final one, in about a quarter of the
    // rounds. If the last line was empty, the whole line goes.
    if (rng() % 4 == 0 && !ta.empty()) ta.pop_back();
    if (rng() % 4 == 0 && !tb.empty()) tb.pop_back();
    const int context = static_cast<int>(rng() % 5);
    const std::string d = xdiff_diff(ta, tb, context);
    auto f = xdiff_patch(ta, d);
    // An ASSERT, so the test stops at the first bad round and prints its diff.
    ASSERT_EQ(f.patched, tb) << round << "\n" << d;
    ASSERT_EQ(f.rejects, "") << round;
    auto r = xdiff_revpatch(tb, d);
    ASSERT_EQ(r.patched, ta) << round;
    // As few changed lines as any diff can have.
    auto cut = [](const std::string& t) {
      // Splits after each line feed and leaves it in the line. A last line without one therefore
      // differs from the same words with one, just as it does in the diff.
      std::vector<std::string> v;
      std::size_t at = 0;
      while (at < t.size()) {
        std::size_t lf = t.find('\n', at);
        std::size_t end = lf == std::string::npos ? t.size() : lf + 1;
        v.push_back(t.substr(at, end - at));
        at = end;
      }
      return v;
    };
    auto la = cut(ta), lb = cut(tb);
    // Lines outside the longest common subsequence have to be removed or added in any diff. With 5
    // old lines, 6 new ones and 4 in common, the least is 1 removal and 2 additions.
    std::size_t common = lcs_length(la, lb), minus = 0, plus = 0;
    std::size_t at = 0;
    while (at < d.size()) {
      std::size_t lf = d.find('\n', at);
      // The diff has no file header lines, so a leading - or + can only mark a changed line. Chunk
      // headers, context lines and newline markers start with other characters.
      if (d[at] == '-') ++minus;
      if (d[at] == '+') ++plus;
      // Relies on each line of the diff ending in a line feed, the marker lines included; that is
      // why lf is not tested for npos.
      at = lf + 1;
    }
    EXPECT_EQ(minus, la.size() - common) << round;
    EXPECT_EQ(plus, lb.size() - common) << round;
  }
}

TEST(Xdiff, ChunksAreFoundAwayFromTheirNumbers) {
  const std::string a = script(20);
  const std::string b = edit(edit(a, "\"V2\"", "\"W2\""), "\"V15\"", "\"W15\"");
  // Made from the plain scripts, so its line numbers are wrong for the text patched below.
  const std::string d = xdiff_diff(a, b, 3);
  // Another mod put lines before the script's first block and removed a
  // block in the middle.
  auto other_mod = [](std::string s) {
    const std::string from = "CR\nCO\nTR\n16 0 0 0 0 \"V8\"", to = "CR\nCO\nTR\n16 0 0 0 0 \"V9\"";
    // Cuts from the start of block 8 to the start of block 9, which is one block of 16 lines.
    s.erase(s.find(from), s.find(to) - s.find(from));
    // Six new lines go in after the opening SC. The first change therefore sits 6 lines after its
    // number, and the second, past the removed block, 10 lines before its number.
    return "SC\nCR\nCO\nTR\nextra\nRS\nCR\n" + s.substr(3);
  };
  // The same foreign change made to both scripts gives the input and the expected result. It
  // touches neither edited block.
  const std::string text = other_mod(a), want = other_mod(b);
  auto f = xdiff_patch(text, d);
  EXPECT_EQ(f.patched, want);
  EXPECT_EQ(f.rejects, "");
}

TEST(Xdiff, ApplicationCases) {
  struct row {
    const char* name;
    std::string text, patch, patched, rejects;
  };
  const std::vector<row> rows = {
      {"a chunk never goes back before the one applied before it", "a\nb\nc\n",
       "@@ -1,1 +1,1 @@\n-b\n+B\n@@ -1,1 +1,1 @@\n-a\n+A\n", "a\nB\nc\n", "@@ -1,1 +1,1 @@\n-a\n+A\n"},
      {"of several places the nearest (here where the numbers point)", "x\nEND\nx\nx\nEND\nx\n",
       "@@ -5,1 +5,1 @@\n-END\n+FIN\n", "x\nEND\nx\nx\nFIN\nx\n", ""},
      {"of several places the nearest (here one line off)", "x\nEND\nx\nx\nEND\nx\n",
       "@@ -3,1 +3,1 @@\n-END\n+FIN\n", "x\nFIN\nx\nx\nEND\nx\n", ""},
      {"file headers are skipped, a header's last words kept in rejects", "a\nb\nq\n",
       "--- a.bcs\n+++ b.bcs\n@@ -1,2 +1,2 @@ words\n a\n-b\n+c\n@@ -10,2 +10,1 @@ more\n x\n-y\n"
       "\\ No newline at end of file\n",
       "a\nc\nq\n", "@@ -10,2 +10,1 @@ more\n x\n-y\n\\ No newline at end of file\n"},
      {"counts left out mean one line; the rejects give them", "q\n", "@@ -1 +1 @@\n-a\n+b\n", "q\n",
       "@@ -1,1 +1,1 @@\n-a\n+b\n"},
      {"a patch without its last line feed reads as if it had one", "a\nb\n", "@@ -2,1 +2,1 @@\n-b\n+c", "a\nc\n",
       ""},
      {"a line the marker takes the line feed from must lack it in the text", "a\nb\n",
       "@@ -2,1 +2,1 @@\n-b\n\\ No newline at end of file\n+c\n", "a\nb\n",
       "@@ -2,1 +2,1 @@\n-b\n\\ No newline at end of file\n+c\n"},
      {"an empty line in a chunk is an unchanged empty line", "a\n\nb\n", "@@ -1,3 +1,3 @@\n a\n\n-b\n+c\n",
       "a\n\nc\n", ""},
  };
  for (const auto& r : rows) {
    auto f = xdiff_patch(r.text, r.patch);
    EXPECT_EQ(f.patched, r.patched) << r.name;
    EXPECT_EQ(f.rejects, r.rejects) << r.name;
  }
}

TEST(Xdiff, MalformedChunksFailTheCall) {
  // The message holds a source position, so the pattern leaves the line number open and a change
  // to that source does not break the test.
  const std::regex failed(R"(Failure\("src/scripts/xdiff\.cpp:[0-9]+ failed"\))");
  for (const std::string d : {
           "@@ -1,2 +1,2 @@\n a\n",              // fewer lines than counted
           "@@ -1,1 +1,1 @@\n*a\n+b\n",          // a line with another mark
           "@@ -1,1 +1,2 @@\n-a\n-b\n+c\n",      // more '-' lines than counted
           "@@ -1,x +1,1 @@\n-a\n+b\n",          // a header that does not read
           "@@ -1,1 +1,1 @@\n\\ No newline\n-a\n+b\n",  // a marker before any line
           "@@ -1,2 +1,1 @@\n-a\n\\ No newline at end of file\n-b\n+c\n",  // a line after the last
       }) {
    // Both directions must refuse the chunk, since it is malformed whatever text it is applied to.
    EXPECT_TRUE(std::regex_match(::Test::error_of([&] { xdiff_patch("a\n", d); }), failed)) << d;
    EXPECT_TRUE(std::regex_match(::Test::error_of([&] { xdiff_revpatch("a\n", d); }), failed)) << d;
  }
}

TEST(Xdiff, TextsWithNothingInCommonAndLongRunsOfOneLine) {
  std::string a, b, c;
  // The first two texts share no line at all, so every line changes. The third is one line
  // repeated, so each of its lines matches every other.
  for (int i = 0; i < 20000; ++i) {
    a += "old line " + std::to_string(i) + "\n";
    b += "new line " + std::to_string(i) + "\n";
    c += "END\n";
  }
  // Only the round trip is checked here: the table of lcs_length would need over 400 million cells
  // for the first pair.
  for (const auto& [x, y] : std::vector<std::pair<std::string, std::string>>{{a, b}, {c, c + "IF\n" + c}, {c, a + c}}) {
    const std::string d = xdiff_diff(x, y, 20);
    EXPECT_EQ(xdiff_patch(x, d).patched, y);
    EXPECT_EQ(xdiff_revpatch(y, d).patched, x);
  }
}

TEST(Xdiff, PreparedTextTellsWhetherEveryChunkApplies) {
  const std::string t = "a\nb\nc\n";
  // Built once and used for four questions, so asking whether a patch applies must leave it as it
  // was.
  Xdiff::Text prepared(t);
  EXPECT_TRUE(Xdiff::applies_cleanly(prepared, "@@ -2,1 +2,1 @@\n-b\n+B\n", false));
  // In reverse the chunk looks for its + line, B, which this text does not have. The next check
  // swaps the marks and succeeds.
  EXPECT_FALSE(Xdiff::applies_cleanly(prepared, "@@ -2,1 +2,1 @@\n-b\n+B\n", true));
  EXPECT_TRUE(Xdiff::applies_cleanly(prepared, "@@ -2,1 +2,1 @@\n-B\n+b\n", true));
  // The first chunk fits but q is nowhere in the text, and one chunk that fails is enough for a
  // no.
  EXPECT_FALSE(Xdiff::applies_cleanly(prepared, "@@ -2,1 +2,1 @@\n-b\n+B\n@@ -9,1 +9,1 @@\n-q\n+Q\n", false));
}

// Runs a shell command; its status.
int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(Xdiff, ExchangesPatchesWithTheSystemsDiffAndPatch) {
  if (sh("command -v diff >/dev/null && command -v patch >/dev/null") != 0) GTEST_SKIP() << "no diff or patch";
  ::Test::Temp_dir dir;
  const std::string a = script(40);
  // The second pattern ends in OB, so it hits the trigger line and not the action line with the
  // same name. The third occurs only at the end of the script and takes away the final line feed,
  // which brings the newline marker into the exchange.
  const std::string b = edit(edit(edit(a, "\"V1\"", "\"W1\""), "\"V20\" \"GLOBAL\" OB", "X"), "RS\nCR\nSC\n", "RS\nCR\nSC");
  ::Test::write_file(dir / "a.bcs", a);
  ::Test::write_file(dir / "b.bcs", b);
  // Ours, fed to patch.
  ::Test::write_file(dir / "ours.patch", "--- a.bcs\n+++ b.bcs\n" + xdiff_diff(a, b, 3));
  // Patches a copy, because a.bcs is still needed as the old side for diff below.
  ASSERT_EQ(sh("cd '" + dir.path() + "' && cp a.bcs c.bcs && patch -s c.bcs ours.patch"), 0);
  EXPECT_EQ(::Test::read_file(dir / "c.bcs"), b);
  // Theirs, read by us.
  sh("cd '" + dir.path() + "' && diff -u a.bcs b.bcs > theirs.patch");
  // diff exits with 1 when the files differ, so its status is not tested; the text it wrote is
  // what counts.
  const std::string theirs = ::Test::read_file(dir / "theirs.patch");
  // This patch starts with the two file header lines that diff -u writes, which have to be
  // skipped.
  auto f = xdiff_patch(a, theirs);
  EXPECT_EQ(f.patched, b);
  EXPECT_EQ(f.rejects, "");
  EXPECT_EQ(xdiff_revpatch(b, theirs).patched, a);
}

}  // namespace
