// Patch files of compiled scripts: written whole or not at all, applied to
// the text they were made from, to the text they make, and to unrelated
// text, with the counts and the lines that tell rejected chunks apart.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "../core/log_capture.h"
#include "core/errors.h"
#include "core/util_file.h"
#include "file_size_limit.h"
#include "robustness.h"
#include "scripts/diff.h"
#include "scripts/xdiff.h"
#include "test_support.h"

namespace {

// A compiled script of `blocks` response blocks.
std::string script(int blocks, const std::string& tag = "V") {
  // Each block is 14 lines and names its variable twice, first in a line ending in OB and then in
  // one ending in AC. The edits below pick one of the two by that ending. A script of 60 blocks
  // therefore has 60 * 14 + 2 = 842 lines.
  std::string s = "SC\n";
  for (int i = 0; i < blocks; ++i) {
    s += "CR\nCO\nTR\n16 0 0 0 0 \"" + tag + std::to_string(i) + "\" \"GLOBAL\" OB\nTR\nCO\nRS\nRE\n";
    s += "100AC\n30OB\n" + std::to_string(i % 5) + " 0 0 0 0\"" + tag + std::to_string(i) + "\" \"GLOBAL\" AC\nRE\n";
    s += "RS\nCR\n";
  }
  return s + "SC\n";
}

// Replaces the first occurrence only, so `what` has to be specific enough: with its quotes, "V2"
// does not match inside "V20". If `what` is absent, the failure is recorded, and replace then
// throws std::out_of_range because npos lies past the end, which ends the test.
std::string edit(std::string s, const std::string& what, const std::string& with) {
  auto at = s.find(what);
  if (at == std::string::npos) ADD_FAILURE() << what;
  return s.replace(at, what.size(), with);
}

// Holds a pair of texts, a and b, whose difference is exactly three chunks. The tests below count
// applied, already applied and failed chunks against that number, so an edit that changes b
// changes their expectations too.
class DiffTest : public ::testing::Test {
 protected:
  // Reset on both sides, so a test neither inherits logger state from an earlier one nor leaves
  // any behind.
  void SetUp() override { ::Test::reset_logger_state(); }
  void TearDown() override { ::Test::reset_logger_state(); }
  ::Test::Temp_dir dir;
  // Must stay declared before b, because members are initialised in order of declaration and b is
  // built from a. The edits fall in blocks 2, 30 and 58, nearly 400 lines apart, while two chunks
  // would merge only within about 40 lines.
  const std::string a = script(60);
  // Three changes far enough apart to make three chunks with 20 lines of
  // context.
  const std::string b =
      edit(edit(edit(a, "\"V2\" \"GLOBAL\" OB", "\"W2\" \"GLOBAL\" OB"), "\"V30\" \"GLOBAL\" AC", "\"Q\" \"LOCALS\" AC"),
           "\"V58\" \"GLOBAL\" OB\n", "\"V58\" \"GLOBAL\" OB\nextra\n");
  // Goes through the file rather than calling Xdiff directly, so each test that uses it also
  // covers the writing. Every call overwrites the same p.patch.
  std::string patch_of(const std::string& x, const std::string& y) {
    Diff::create_patch(x, y, dir / "p.patch", 20);
    return ::Test::read_file(dir / "p.patch");
  }
};

TEST_F(DiffTest, PatchTurnsItsOldTextIntoItsNewOneSilently) {
  // The file must hold exactly what the in-memory diff returns, with nothing added around it.
  const std::string p = patch_of(a, b);
  EXPECT_EQ(p, Xdiff::xdiff_diff(a, b, 20));
  // A chunk header such as "@@ -2,3 +2,3 @@" has four at signs and the scripts contain none, so 12
  // of them mean three headers.
  EXPECT_EQ(std::count(p.begin(), p.end(), '@'), 12);  // three chunks
  Log_capture log;
  // Verbose is on here, and the log must still stay empty: a chunk that applies is never
  // announced.
  Diff::patch_outcome r = Diff::do_patch(a, p, true);
  EXPECT_EQ(r.text, b);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(r.already_applied, 0);
  EXPECT_EQ(log.text(), "");
}

// A chunk that does not apply but whose new side is already in the text is counted apart from the
// failures. The text comes back unchanged, and each of the three chunks gets its own line in the
// log.
TEST_F(DiffTest, PatchOnItsNewTextFindsEveryChunkAlreadyApplied) {
  const std::string p = patch_of(a, b);
  Log_capture log;
  Diff::patch_outcome r = Diff::do_patch(b, p, false);
  EXPECT_EQ(r.text, b);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(r.already_applied, 3);
  EXPECT_EQ(log.text(), "*** CHUNK ALREADY APPLIED:\n*** CHUNK ALREADY APPLIED:\n*** CHUNK ALREADY APPLIED:\n");
}

TEST_F(DiffTest, ChunksMatchingNeitherTextFailAndAreShownIndented) {
  // The first context line ends in CR LF, to show that the carriage return is dropped when the
  // chunk is printed.
  const std::string p = "@@ -2,3 +2,3 @@\n CR\r\n-CO\n+XX\n TR\n";
  Log_capture log;
  Diff::patch_outcome r = Diff::do_patch("unrelated\ntext\n", p, true);
  EXPECT_EQ(r.text, "unrelated\ntext\n");
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.already_applied, 0);
  // Each line of the chunk gets four blanks in front, on top of its own marker column, so " CR"
  // appears with five. The empty piece after the last line feed is indented too, which gives the
  // line of four blanks at the end.
  EXPECT_EQ(log.text(), "!!! FAILED PATCH CHUNK:\n    @@ -2,3 +2,3 @@\n     CR\n    -CO\n    +XX\n     TR\n    \n");
  // Without verbose, only the verdict.
  Log_capture quiet;
  // This patch turns U names into T names, while the text has V names, so neither side of it can
  // be found.
  Diff::do_patch(a, patch_of(script(60, "U"), script(60, "T")), false);
  const std::string t = quiet.text();
  EXPECT_NE(t.find("!!! FAILED PATCH CHUNK:\n"), std::string::npos);
  // Four blanks in a row would come from an indented chunk line, so their absence shows that the
  // chunk itself was not printed.
  EXPECT_EQ(t.find("    "), std::string::npos);
}

// The line naming V57 stands 14 lines above the one naming V58, inside the 20 lines of context of
// the third chunk. Changing it makes that chunk match neither forwards nor as already applied.
TEST_F(DiffTest, AppliedAlreadyAndFailedChunksInOnePatch) {
  // The first change is in the text already, the second not, and the
  // third's surroundings were changed by someone else.
  const std::string text = edit(edit(a, "\"V2\" \"GLOBAL\" OB", "\"W2\" \"GLOBAL\" OB"), "\"V57\" \"GLOBAL\" OB",
                                "\"Z57\" \"GLOBAL\" OB");
  Log_capture log;
  // One chunk of each kind: the counts cover the first and third, and the second shows only in the
  // returned text. A failure does not stop or undo the chunks that do apply.
  Diff::patch_outcome r = Diff::do_patch(text, patch_of(a, b), false);
  EXPECT_EQ(r.already_applied, 1);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.text, edit(text, "\"V30\" \"GLOBAL\" AC", "\"Q\" \"LOCALS\" AC"));
  EXPECT_EQ(log.text(), "*** CHUNK ALREADY APPLIED:\n!!! FAILED PATCH CHUNK:\n");
}

// No difference gives an empty patch rather than a header without chunks, and applying an empty
// patch returns the text as it is, even without a final line feed.
TEST_F(DiffTest, EmptyPatchAndEqualTexts) {
  EXPECT_EQ(patch_of(a, a), "");
  EXPECT_EQ(patch_of("", ""), "");
  Log_capture log;
  for (const std::string& t : std::vector<std::string>{"", "x", a}) {
    Diff::patch_outcome r = Diff::do_patch(t, "", true);
    EXPECT_EQ(r.text, t);
    EXPECT_EQ(r.failed + r.already_applied, 0);
  }
  EXPECT_EQ(log.text(), "");
}

// In the third row the texts differ only in the final line feed, so the patch has to record its
// absence for the result to be exact. The first two rows have a side with no lines at all.
TEST_F(DiffTest, TextsWithoutFinalLineFeedAndEmptyTexts) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", a}, {a, ""}, {a.substr(0, a.size() - 1), a}, {a, b.substr(0, b.size() - 1)}, {"x", "y"}};
  for (const auto& [x, y] : rows) {
    Log_capture log;
    const std::string p = patch_of(x, y);
    Diff::patch_outcome r = Diff::do_patch(x, p, true);
    EXPECT_EQ(r.text, y);
    EXPECT_EQ(r.failed + r.already_applied, 0);
    EXPECT_EQ(log.text(), "");
  }
}

TEST_F(DiffTest, ReverseApplicationUndoesThePatch) {
  const std::string p = patch_of(a, b);
  // The reverse direction takes the new text and gives back the old one, with anything that did
  // not fit in rejects.
  auto r = Xdiff::xdiff_revpatch(b, p);
  EXPECT_EQ(r.patched, a);
  EXPECT_EQ(r.rejects, "");
  // Reversed on the old text, every chunk is rejected.
  auto q = Xdiff::xdiff_revpatch(a, p);
  EXPECT_EQ(q.patched, a);
  // Four at signs for each of the three headers: all chunks are handed back, and the text is left
  // alone.
  EXPECT_EQ(std::count(q.rejects.begin(), q.rejects.end(), '@'), 12);
}

// check_chunk expects headers and bodies in strict alternation, starting with a header. The four
// lists break this by a missing header, a missing body, a doubled header and a doubled body.
TEST_F(DiffTest, RejectsOfAnotherShapeAreRefused) {
  using P = Regexp::piece;
  // The flag is true for the header, which is the delimiter the rejects are split at, and false
  // for the text that follows it.
  const P h{true, "@@ -1,1 +1,1 @@"}, body{false, "\n-a\n+b\n"};
  const std::string wrong = "do_patch: chunk from Xdiff.diff has wrong format.";
  for (const std::vector<P>& pieces : std::vector<std::vector<P>>{{body}, {h}, {h, h, body}, {h, body, body}}) {
    Log_capture log;
    int failed = 0, already = 0;
    EXPECT_EQ(::Test::error_of([&] { Diff::check_chunk(pieces, "a\n", false, failed, already); }), "Not_found");
    // Pairs before the one out of shape are classified first.
    EXPECT_EQ(log.text(), (failed ? "!!! FAILED PATCH CHUNK:\n" : "") + wrong);
  }
  Log_capture log;
  int failed = 0, already = 0;
  // The text is "b". The first chunk turns a into b, so its result is there already; the second
  // turns b into a, and its result is not there, so it counts as failed.
  Diff::check_chunk({h, body, {true, "@@ -1,1 +1,1 @@"}, {false, "\n-b\n+a\n"}}, "b\n", false, failed, already);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(already, 1);
}

TEST_F(DiffTest, MalformedPatchPassesTheFailureOn) {
  // The header announces three lines and only one follows. The 31 characters compared end at the
  // colon after the file name, so the test does not depend on the rest of the message.
  EXPECT_EQ(::Test::error_of([&] { Diff::do_patch("a\n", "@@ -1,3 +1,3 @@\n a\n", false); }).substr(0, 31),
            "Failure(\"src/scripts/xdiff.cpp:");
}

TEST_F(DiffTest, PatchFileIsRecordedAndBackedUp) {
  ::Test::write_file(dir / "p.patch", "older patch\n");
  // From here on a file about to be overwritten is first copied into backup/7, and its name is
  // added to UNINSTALL.7.
  Util::set_backup_dir(dir / "backup", 7);
  Diff::create_patch(a, b, dir / "p.patch", 20);
  // This state belongs to Util and not to the fixture, so it is cleared here; otherwise a later
  // test could still find this backup directory set.
  Util::uninstall_channel.reset();
  Util::mappings_channel.reset();
  Util::backup_dir.reset();
  Util::backed_up_names.clear();
  EXPECT_EQ(::Test::read_file(dir / "p.patch"), Xdiff::xdiff_diff(a, b, 20));
  EXPECT_EQ(::Test::read_file(dir / "backup/7/p.patch"), "older patch\n");
  EXPECT_EQ(::Test::read_file(dir / "backup/7/UNINSTALL.7"), Util::normalised_name(dir / "p.patch") + "\n");
}

TEST_F(DiffTest, FailedWriteLeavesTheFormerPatchFile) {
  ::Test::write_file(dir / "p.patch", "older patch\n");
  Log_capture log;
  // Declared outside the block so that the size limit is lifted before the results are checked.
  std::string error;
  {
    ::Test::File_size_limit limit(100);
    // The patch is longer than the 100 bytes allowed, so the write fails part of the way through.
    // The former file must survive that, which rules out writing straight into it.
    error = ::Test::error_of([&] { Diff::create_patch(a, b, dir / "p.patch", 20); });
  }
  EXPECT_EQ(error, "Not_found");
  EXPECT_EQ(log.text().substr(0, 37), "create_patch: couldn't create patch: ");
  EXPECT_EQ(::Test::read_file(dir / "p.patch"), "older patch\n");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary left behind
}

// Missing folders are not created; the message names the path so that the user can see which one
// is lacking.
TEST_F(DiffTest, UnwritablePatchFileIsReported) {
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] { Diff::create_patch(a, b, dir / "missing/folder/p.patch", 20); }), "Not_found");
  EXPECT_EQ(log.text().substr(0, 37), "create_patch: couldn't create patch: ");
  EXPECT_NE(log.text().find("missing/folder"), std::string::npos);
}

// Damaged patches and damaged texts: every case is applied or refused with
// the program's own errors, never a crash or a hang.
TEST(Robustness, ScriptPatches) {
  Log_capture log;
  // The first edit changes only the trigger line of block 1, and the second adds a line after the
  // opening SC.
  const std::string a = script(4), b = edit(edit(script(4), "\"V1\"", "\"W1\""), "SC\n", "SC\nextra\n");
  // The second patch is made from texts without a final line feed, so the marker for that is among
  // the parts that get damaged. Its chunk does not fit a, which brings the path for failed chunks
  // into every run.
  const std::string patch = Xdiff::xdiff_diff(a, b, 2) + Xdiff::xdiff_diff("x\ny", "x\nz", 1);
  // Checks that the undamaged patch works first; otherwise the damaged forms might all be refused
  // early and prove little.
  ASSERT_EQ(Diff::do_patch(a, patch, true).text.substr(0, 9), "SC\nextra\n");
  // Fragments of the patch syntax itself, so that the damage often lands on something the parser
  // half accepts. The long number does not fit in 32 bits.
  const std::vector<std::string> pieces = {"@@ -", " +", " @@", ",", "\n", "\n-", "\n+", "\n ", "\n\\ ",
                                           "\r", "0", "999999999999", "\n@@ -1,1 +1,1 @@\n", "\0"};
  ::Test::Robust::Options o;
  o.random_cases = 600;
  o.field_step = 5;
  // Damaged patches meet intact texts here, in both directions; patch_text below does the
  // opposite, with an intact patch and damaged texts.
  auto apply_patch = [&](const std::string& p) {
    Diff::do_patch(a, p, true);
    Xdiff::xdiff_revpatch(b, p);
  };
  ::Test::Robust::expect_robust_on(::Test::Robust::damaged_forms(patch, o), apply_patch, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(patch, pieces, 1500), apply_patch, o);
  auto patch_text = [&](const std::string& t) {
    Diff::do_patch(t, patch, true);
    Xdiff::xdiff_diff(t, b, 3);
  };
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(a, pieces, 600), patch_text, o);
}

}  // namespace
