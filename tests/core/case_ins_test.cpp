#include "core/case_ins.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/errors.h"
#include "test_support.h"

namespace {

std::set<std::string> as_set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// Fixtures are written behind the name layer's back, so each test starts
// with a cold cache.
struct Case_ins_test : ::testing::Test {
  ::Test::Temp_dir t;
  void SetUp() override { Case_ins::forget_all(); }
  void TearDown() override { Case_ins::forget_all(); }
};

}  // namespace

TEST(Case_ins_names, BasenameDirnameAndFriends) {
  struct Row {
    const char* in;
    const char* base;
    const char* dir;
  } rows[] = {
      {"a/b/c.itm", "c.itm", "a/b"}, {"c.itm", "c.itm", "."}, {"/x", "x", "/"},
      {"a/", ".", "a"},              {"a\\b\\C.ITM", "C.ITM", "a/b"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Case_ins::filename_basename(r.in), r.base) << r.in;
    EXPECT_EQ(Case_ins::filename_dirname(r.in), r.dir) << r.in;
  }
  EXPECT_EQ(Case_ins::backslash_to_slash("a\\b\\\\c"), "a/b//c");
  EXPECT_EQ(Case_ins::filename_chop_extension("dir.x/file.tp2"), "dir.x/file");
  EXPECT_THROW(Case_ins::filename_chop_extension("dir.x/file"), Invalid_argument);
  EXPECT_TRUE(Case_ins::filename_check_suffix("setup-a.tp2", ".tp2"));
  EXPECT_FALSE(Case_ins::filename_check_suffix("tp2", ".tp2"));
  EXPECT_EQ(Case_ins::filename_chop_suffix("a.tp2", ".tp2"), "a");
  EXPECT_TRUE(Case_ins::filename_is_implicit("a/b"));
  EXPECT_FALSE(Case_ins::filename_is_implicit("./a"));
  EXPECT_FALSE(Case_ins::filename_is_implicit("..\\a"));
  EXPECT_FALSE(Case_ins::filename_is_implicit("/a"));
}

TEST_F(Case_ins_test, EachComponentExactFirstElseCaseBlind) {
  ::Test::write_file(t / "Override/Sub/File.ITM", "x");
  ::Test::write_file(t / "both/a.txt", "lower");
  ::Test::write_file(t / "both/A.TXT", "upper");
  EXPECT_EQ(Case_ins::fix(t / "override\\SUB\\file.itm"), t / "Override/Sub/File.ITM");
  EXPECT_EQ(Case_ins::fix(t / "Override/Sub/File.ITM"), t / "Override/Sub/File.ITM");
  // Exact spellings win over case-blind ones; the case-blind choice among
  // several is always the same entry.
  EXPECT_EQ(Case_ins::fix(t / "both/a.txt"), t / "both/a.txt");
  EXPECT_EQ(Case_ins::fix(t / "both/A.TXT"), t / "both/A.TXT");
  EXPECT_EQ(Case_ins::fix(t / "BOTH/a.Txt"), t / "both/A.TXT");
  // A tail that matches nothing keeps the caller's spelling.
  EXPECT_EQ(Case_ins::fix(t / "OVERRIDE/NewDir/New.Itm"), t / "Override/NewDir/New.Itm");
  // "." and ".." pass through as written.
  EXPECT_EQ(Case_ins::fix(t / "override/./sub/../SUB/file.itm"), t / "Override/./Sub/../Sub/File.ITM");
  // Latin-1 small letters fold like ASCII ones.
  ::Test::write_file(t / "\xC9T\xC9.TXT", "");
  Case_ins::forget_all();
  EXPECT_EQ(Case_ins::fix(t / "\xE9t\xE9.txt"), t / "\xC9T\xC9.TXT");
}

TEST_F(Case_ins_test, OpenStatListAndDeleteCaseBlind) {
  ::Test::write_file(t / "Data/AREA.BIF", "bif");
  struct stat st;
  ASSERT_EQ(Case_ins::unix_stat(t / "data\\area.bif", &st), 0);
  EXPECT_EQ(st.st_size, 3);
  int fd = Case_ins::unix_open(t / "DATA/Area.Bif", O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  EXPECT_EQ(::read(fd, buf, 4), 3);
  ::close(fd);
  std::FILE* f = Case_ins::unix_fopen(t / "data/area.bif", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(as_set(Case_ins::unix_readdir(t / "DATA")), (std::set<std::string>{".", "..", "AREA.BIF"}));
  EXPECT_THROW(Case_ins::unix_readdir(t / "nothing"), Sys_error);
  EXPECT_EQ(Case_ins::unix_unlink(t / "data/area.bif"), 0);
  EXPECT_FALSE(::Test::exists(t / "Data/AREA.BIF"));
  EXPECT_NE(Case_ins::unix_stat(t / "data/area.bif", &st), 0);
  EXPECT_EQ(errno, ENOENT);
}

// The program's own creates, renames, unlinks and mkdirs keep a cached
// folder true by themselves, with or without the kernel's change reports.
static void own_changes_keep_the_cache_true(const ::Test::Temp_dir& t) {
  ::Test::write_file(t / "Override/old.itm", "o");
  ASSERT_EQ(Case_ins::fix(t / "override/OLD.ITM"), t / "Override/old.itm");  // cached now
  // Created under our spelling in the existing folder, then found under any.
  int fd = Case_ins::unix_open(t / "OVERRIDE/New.Itm", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(::Test::exists(t / "Override/New.Itm"));
  EXPECT_EQ(Case_ins::fix(t / "override/NEW.ITM"), t / "Override/New.Itm");
  std::FILE* f = Case_ins::unix_fopen(t / "override/Other.itm", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(Case_ins::fix(t / "override/OTHER.ITM"), t / "Override/Other.itm");
  // Renamed: the old name is gone, the new one found case-blind.
  ASSERT_EQ(Case_ins::unix_rename(t / "override/NEW.ITM", t / "override/Moved.itm"), 0);
  EXPECT_EQ(Case_ins::fix(t / "override/new.itm"), t / "Override/new.itm");
  EXPECT_EQ(Case_ins::fix(t / "override/MOVED.ITM"), t / "Override/Moved.itm");
  // Deleted, then re-created in another case.
  ASSERT_EQ(Case_ins::unix_unlink(t / "override/OLD.itm"), 0);
  fd = Case_ins::unix_open(t / "override/OLD.ITM", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(Case_ins::fix(t / "override/old.itm"), t / "Override/OLD.ITM");
  // A folder we make is found, and so is what we create inside it.
  ASSERT_EQ(Case_ins::unix_mkdir(t / "override/Sub", 0755), 0);
  fd = Case_ins::unix_open(t / "OVERRIDE/SUB/Inner.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(::Test::exists(t / "Override/Sub/Inner.txt"));
  EXPECT_EQ(Case_ins::fix(t / "override/sub/inner.TXT"), t / "Override/Sub/Inner.txt");
}

TEST_F(Case_ins_test, OwnChangesKeepTheCacheTrue) { own_changes_keep_the_cache_true(t); }

// Where the kernel watches nothing (no inotify, or its limit reached).
struct Case_ins_unwatched : Case_ins_test {
  void SetUp() override { Case_ins::use_change_reports(false); }
  void TearDown() override { Case_ins::use_change_reports(true); }
};

TEST_F(Case_ins_unwatched, OwnChangesKeepTheCacheTrue) { own_changes_keep_the_cache_true(t); }

TEST_F(Case_ins_unwatched, ExactNamesWinAndForgetAllCatchesUp) {
  ::Test::write_file(t / "dir/A.ITM", "");
  ::Test::write_file(t / "dir/old", "");
  ASSERT_EQ(Case_ins::fix(t / "DIR/a.itm"), t / "dir/A.ITM");  // cached now
  // Made behind our back: a name in another case than the cached one is
  // still found under its exact spelling, and so is a wholly new one.
  ::Test::write_file(t / "dir/a.itm", "");
  ::Test::write_file(t / "dir/New", "");
  EXPECT_EQ(Case_ins::fix(t / "dir/a.itm"), t / "dir/a.itm");
  EXPECT_EQ(Case_ins::fix(t / "dir/A.ITM"), t / "dir/A.ITM");
  EXPECT_EQ(Case_ins::fix(t / "dir/New"), t / "dir/New");
  // Case-blind, the stale listing is trusted until forget_all().
  ::Test::write_file(t / "dir/Other", "");
  ASSERT_EQ(::unlink((t / "dir/old").c_str()), 0);
  ::Test::write_file(t / "dir/OLD", "");
  Case_ins::forget_all();
  EXPECT_EQ(Case_ins::fix(t / "dir/OTHER"), t / "dir/Other");
  EXPECT_EQ(Case_ins::fix(t / "dir/old"), t / "dir/OLD");
  struct stat st;
  EXPECT_EQ(Case_ins::unix_stat(t / "DIR/other", &st), 0);
}

TEST_F(Case_ins_test, ChangesBehindOurBackAreSeen) {
  ::Test::write_file(t / "dir/x", "");
  ASSERT_EQ(Case_ins::fix(t / "DIR/X"), t / "dir/x");
  // Made, deleted and renamed by someone else (a shell command, a test)
  // after the folder was cached.
  ::Test::write_file(t / "dir/Made.By.Shell", "");
  EXPECT_EQ(Case_ins::fix(t / "dir/made.by.SHELL"), t / "dir/Made.By.Shell");
  ASSERT_EQ(::unlink((t / "dir/x").c_str()), 0);
  ::Test::write_file(t / "dir/X", "");
  EXPECT_EQ(Case_ins::fix(t / "dir/x"), t / "dir/X");
  ASSERT_EQ(::rename((t / "dir/X").c_str(), (t / "dir/Renamed").c_str()), 0);
  EXPECT_EQ(Case_ins::fix(t / "dir/RENAMED"), t / "dir/Renamed");
  EXPECT_EQ(Case_ins::fix(t / "dir/x"), t / "dir/x");
  // A cached folder removed and made again with other contents.
  std::filesystem::remove_all(t / "dir");
  ::Test::write_file(t / "Dir/Again.TXT", "");
  EXPECT_EQ(Case_ins::fix(t / "dir/again.txt"), t / "Dir/Again.TXT");
  // New folders beside cached ones, resolved case-blind inside.
  ::Test::write_file(t / "fresh/Inner.TXT", "");
  EXPECT_EQ(Case_ins::fix(t / "FRESH/inner.txt"), t / "fresh/Inner.TXT");
  // And forget_all starts over from the disk.
  Case_ins::forget_all();
  EXPECT_EQ(Case_ins::fix(t / "fresh/INNER.txt"), t / "fresh/Inner.TXT");
}

TEST_F(Case_ins_test, RelativeAndAbsoluteNamesShareOneListing) {
  ::Test::write_file(t / "Game/Override/a.itm", "");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir((t / "Game").c_str()), 0);
  Case_ins::forget_all();
  EXPECT_EQ(Case_ins::fix("override/A.ITM"), "Override/a.itm");
  ASSERT_EQ(Case_ins::fix(t / "GAME/override/a.itm"), t / "Game/Override/a.itm");
  int fd = Case_ins::unix_open("override\\Created.ITM", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Made through the relative name, found through the absolute one.
  EXPECT_EQ(Case_ins::fix(t / "game/override/created.itm"), t / "Game/Override/Created.ITM");
  EXPECT_EQ(Case_ins::fix("./OVERRIDE/created.itm"), "./Override/Created.ITM");
  ASSERT_EQ(::chdir(old), 0);
  Case_ins::forget_all();
}

TEST_F(Case_ins_test, ChmodRaises) {
  ::Test::write_file(t / "F", "");
  EXPECT_THROW(Case_ins::unix_chmod(t / "missing", 0644), Sys_error);
  Case_ins::unix_chmod(t / "f", 0600);
  struct stat st;
  ASSERT_EQ(::stat((t / "F").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
