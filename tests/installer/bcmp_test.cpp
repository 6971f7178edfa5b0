// The compiled-script patch modes run as a process: --bcmp-from/--bcmp-to
// write a patch file and the TP2 lines that apply it, --bcmp-orig and
// --bcmp-patch apply a patch file and write the result beside the script.

#include <filesystem>

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "core/load.h"
#include "file_size_limit.h"
#include "installer/main_run.h"
#include "scripts/xdiff.h"
#include "test_support.h"

namespace {

const std::string exe = VARNU_EXE;
const std::string head =
    "[" + exe + "] Varnu version 20600\n[" + exe + "] Using scripting style \"BG\"\n";

// Builds a compiled script of numbered blocks, each with one trigger and one action on a variable
// of its own. The block numbered changed gets W in place of V; the default -1 equals no block
// number. script(20, 10) thus differs from script(20) in block 10 alone, on two lines: W10 for
// V10.
std::string script(int blocks, int changed = -1) {
  std::string s = "SC\n";
  for (int i = 0; i < blocks; ++i) {
    std::string v = (i == changed ? "W" : "V") + std::to_string(i);
    s += "CR\nCO\nTR\n16 0 0 0 0 \"" + v + "\" \"GLOBAL\" OB\nTR\nCO\nRS\nRE\n100AC\n30OB\n1 0 0 0 0\"" + v +
         "\" \"GLOBAL\" AC\nRE\nRS\nCR\n";
  }
  return s + "SC\n";
}

struct Folder {
  ::Test::Temp_dir dir;
  const std::string a = script(20), b = script(20, 10);
  Folder() {
    ::Test::write_file(dir / "old.bcs", a);
    ::Test::write_file(dir / "new.bcs", b);
  }
  ::Test::Run_result run(std::vector<std::string> args) const {
    args.insert(args.begin(), "--nogame");
    return ::Test::run_varnu(args, dir.path(), "", {"TERM=xterm"});
  }
  std::string read(const std::string& rel) const { return ::Test::read_file(dir / rel); }
  bool has(const std::string& rel) const { return ::Test::exists(dir / rel); }
};

// The chunk of the patch new.bcs.patch as the verbose report shows it.
std::string shown(const std::string& patch) {
  // Each line of the patch is indented by four spaces. The indent also follows the last newline,
  // so a patch of one line becomes that line indented, then a line of four spaces.
  std::string s = "    ";
  for (char c : patch) {
    s += c;
    if (c == '\n') s += "    ";
  }
  return s + "\n";
}

TEST(Bcmp, PatchIsWrittenAndTheLinesThatApplyItPrinted) {
  Folder f;
  auto r = f.run({"--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  EXPECT_EQ(r.out, head +
                       "// TP2 patch to turn old.bcs into new.bcs.  For example using:\n"
                       "COPY_EXISTING ~old.bcs~ ~override/old.bcs~\n"
                       "\tAPPLY_BCS_PATCH ~new.bcs.patch~\n");
  EXPECT_EQ(r.code, 0);
  // The file holds the library's diff of the two scripts unchanged, with 20 as the third argument;
  // the apply tests below feed this same file back.
  EXPECT_EQ(f.read("new.bcs.patch"), Xdiff::xdiff_diff(f.a, f.b, 20));
  // The TP2 lines follow --out; the patch file stays beside the script.
  r = f.run({"--out", "apply.tp2", "--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  EXPECT_EQ(r.out, head);
  EXPECT_EQ(f.read("apply.tp2").substr(0, 24), "// TP2 patch to turn old");
}

TEST(Bcmp, CreationRunsBeforeApplicationInOneRun) {
  Folder f;
  // The apply options come first on the command line and the patch file does not exist yet, so
  // this works only if creation runs first whatever the order of the words.
  auto r = f.run({"--bcmp-orig", "old.bcs", "--bcmp-patch", "new.bcs.patch", "--bcmp-from", "old.bcs", "--bcmp-to",
                  "new.bcs"});
  EXPECT_NE(r.out.find("\tAPPLY_BCS_PATCH ~new.bcs.patch~\nSaving new file to old.bcs.new\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(f.read("old.bcs.new"), f.b);
  // Applying reads the original and writes to old.bcs.new, never back into it.
  EXPECT_EQ(f.read("old.bcs"), f.a);
}

TEST(Bcmp, PatchOnThePatchedScriptChangesNothing) {
  Folder f;
  f.run({"--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  // new.bcs already has W10, so the chunk is recognised as applied; that earns a warning, not an
  // error, and with nothing changed no .new file is written.
  auto r = f.run({"--bcmp-orig", "new.bcs", "--bcmp-patch", "new.bcs.patch"});
  EXPECT_EQ(r.out, head + "*** CHUNK ALREADY APPLIED:\n" + shown(f.read("new.bcs.patch")) +
                       "WARNING: 1 chunks in patch file new.bcs.patch already applied.\n"
                       "File new.bcs unchanged by patch new.bcs.patch.\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(f.has("new.bcs.new"));
}

TEST(Bcmp, PatchWithFailedChunksWritesNothing) {
  Folder f;
  f.run({"--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  ::Test::write_file(f.dir / "other.bcs", script(20, 9));
  ::Test::write_file(f.dir / "other.bcs.new", "kept\n");
  // other.bcs has W9 next to an untouched block 10. The line to change is there, but its
  // surroundings differ from those recorded in the patch, so the chunk is refused.
  auto r = f.run({"--bcmp-orig", "other.bcs", "--bcmp-patch", "new.bcs.patch"});
  const std::string chunk = "!!! FAILED PATCH CHUNK:\n" + shown(f.read("new.bcs.patch"));
  const std::string error = "ERROR: Cannot apply patch new.bcs.patch (1 bad chunks).\n";
  const std::string failed =
      "Failed to patch file [other.bcs] with patch [new.bcs.patch] : Failure(\"Cannot Apply Patch\")\n";
  EXPECT_EQ(r.out, head + chunk + error + failed);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(f.read("other.bcs.new"), "kept\n");
  // With a debug log the chunks go there only, the error line to both, and
  // the last line to the screen only.
  r = f.run({"--log", "run.log", "--bcmp-orig", "other.bcs", "--bcmp-patch", "new.bcs.patch"});
  EXPECT_EQ(r.out, head + error + failed);
  const std::string log = f.read("run.log");
  EXPECT_NE(log.find(chunk + error), std::string::npos);
  EXPECT_EQ(log.find("Failed to patch file"), std::string::npos);
  EXPECT_EQ(f.read("other.bcs.new"), "kept\n");
}

TEST(Bcmp, FailuresAreReportedAndTheRunGoesOn) {
  Folder f;
  // Three jobs in one run: the first two lack an input file, and the failure of the first does not
  // keep the second from being tried.
  auto r = f.run({"--bcmp-from", "missing.bcs", "--bcmp-to", "new.bcs", "--bcmp-orig", "old.bcs", "--bcmp-patch",
                  "none.patch", "--cmp-from", "old.bcs", "--cmp-to", "old.bcs"});
  EXPECT_NE(r.out.find("Failed to create patch for [missing.bcs] to [new.bcs] : Failure(\"resource [missing.bcs] not "
                       "found for 'BCS patch command'\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Failed to patch file [old.bcs] with patch [none.patch] : Failure(\"resource [none.patch] not "
                       "found for 'BCS patch compare command'\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(f.has("new.bcs.patch"));
  // A patch file that cannot be put in place.
  std::filesystem::create_directories(f.dir / "new.bcs.patch");
  // A folder now holds the name of the patch file, so the diff can be made but its result cannot
  // take its place.
  r = f.run({"--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  EXPECT_NE(r.out.find("create_patch: couldn't create patch: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Failed to create patch for [old.bcs] to [new.bcs] : Not_found\n"), std::string::npos);
  EXPECT_EQ(r.code, 0);
}

TEST(Bcmp, NewFileNameReadsBackslashesAsSlashes) {
  Folder f;
  ::Test::write_file(f.dir / "sub/old.bcs", f.a);
  f.run({"--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  auto r = f.run({"--bcmp-orig", "sub\\old.bcs", "--bcmp-patch", "new.bcs.patch"});
  // The backslash name finds the file in sub, and the new name is printed and created with a
  // slash.
  EXPECT_EQ(r.out, head + "Saving new file to sub/old.bcs.new\n");
  EXPECT_EQ(f.read("sub/old.bcs.new"), f.b);
}

TEST(Bcmp, FailedWriteLeavesTheFormerNewFile) {
  Folder f;
  f.run({"--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  ::Test::write_file(f.dir / "old.bcs.new", "kept\n");
  // The apply step is called directly here and not through run(), so it needs a game object; the
  // null game suffices as both paths are given in full.
  Load::game g = Load::load_null_game();
  std::string out;
  {
    ::Test::Capture_stdout cap;
    // Room for the report, not for the patched script.
    ASSERT_GT(f.b.size(), 1600u);
    ::Test::File_size_limit limit(800);
    // The script is more than 1600 bytes and the limit 800, so the write must fail while the
    // shorter report still fits. cap and limit end with the block, before the checks read files.
    Main::Modes::bcmp_patch(f.dir / "old.bcs", f.dir / "new.bcs.patch", g);
    out = cap.text();
  }
  EXPECT_NE(out.find("Failed to patch file [" + f.dir / "old.bcs" + "] with patch ["), std::string::npos) << out;
  EXPECT_EQ(f.read("old.bcs.new"), "kept\n");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(f.dir.path())) ++files;
  EXPECT_EQ(files, 4u);  // old.bcs, new.bcs, the patch and old.bcs.new: no temporary left
}

}  // namespace
