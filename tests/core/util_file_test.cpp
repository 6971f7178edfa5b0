/*
 * Runs the file layer against real files: loading, copying, atomic replacement, per-component
 * backups and folder locks. Results are checked as bytes on disk, folder listings and captured
 * stdout, so a leftover temporary or a changed message fails a test just as wrong contents do. The
 * backup tests follow one path: set_backup_dir opens the two lists, a write or backup_if_extant
 * copies the original and records its name, and the lists are then read back. The channels, the
 * record of backed-up names, the modder flag and the names remembered by Case_ins belong to the
 * whole process, so the fixture resets them between tests.
 */
#include "core/util_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/stats.h"
#include "test_support.h"

using namespace std::string_literals;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// The temporary folder is a member, so it outlives TearDown: the channels that write into it are
// released while the folder still exists.
struct Util_file_test : ::testing::Test {
  ::Test::Temp_dir t;
  void SetUp() override { Case_ins::forget_all(); }
  // Runs after a failed ASSERT too, which leaves the test body early. An open channel or a set
  // modder_mode therefore can't reach the next test.
  void TearDown() override {
    Util::uninstall_channel.reset();
    Util::mappings_channel.reset();
    Util::backup_dir.reset();
    Util::forget_backed_up();
    Util::modder_mode = false;
    Case_ins::forget_all();
  }
  // Creates a file of `size` zero bytes without writing them.
  void sized_file(const std::string& path, off_t size) {
    ::Test::write_file(path, "");
    // A failed ASSERT here ends only this helper; the calling test goes on.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
  }
  std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> v;
    // The iterator promises no order, hence the sort below. It is by byte value: names with a
    // leading dot come first and "B.bif" stands before "a.itm", which the expected lists must
    // follow.
    for (auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
};

// Permission bits don't stop root, so checks that rely on chmod to cause a failure have to be
// skipped for it.
bool is_root() { return ::geteuid() == 0; }

// Works in another folder for the scope (relative names are resolved there).
struct In_folder {
  // Stays empty if getcwd fails; the chdir in the destructor then fails as well and is reported.
  std::string old;
  // The working folder belongs to the whole process, and a relative name means another file after
  // the change, so remembered names are dropped on the way in and again on the way out. A local of
  // this type in a test ends before the fixture does, which puts the process back outside the
  // temporary folder before that is removed.
  explicit In_folder(const std::string& dir) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) old = buf;
    if (::chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
    Case_ins::forget_all();
  }
  ~In_folder() {
    if (::chdir(old.c_str()) != 0) ADD_FAILURE() << "chdir back";
    Case_ins::forget_all();
  }
};

}  // namespace

// The limit is inclusive: 16777211 bytes load, one byte more is refused.
TEST_F(Util_file_test, LoadFileSizeRules) {
  sized_file(t / "empty", 0);
  sized_file(t / "largest", 16777211);
  sized_file(t / "too_big", 16777212);
  // An empty file loads as an empty string in both modes; modder mode only adds the warning.
  Util::modder_mode = true;
  CaptureStdout();
  EXPECT_EQ(Util::load_file(t / "empty"), "");
  EXPECT_EQ(GetCapturedStdout(), "WARNING: [" + (t / "empty") + "] is a 0 byte file\n");
  Util::modder_mode = false;
  CaptureStdout();
  EXPECT_EQ(Util::load_file(t / "empty"), "");
  EXPECT_EQ(GetCapturedStdout(), "");

  // The file is called "largest" on disk, so this also goes through the lookup that ignores letter
  // case.
  EXPECT_EQ(Util::load_file(t / "LARGEST").size(), 16777211u);

  CaptureStdout();
  try {
    Util::load_file(t / "too_big");
    ADD_FAILURE() << "a file over the limit loaded";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "error loading " + (t / "too_big"));
  }
  // The size line comes first and the general line second. The exception carries the same words as
  // the second line, but without the brackets.
  EXPECT_EQ(GetCapturedStdout(), "ERROR: [" + (t / "too_big") +
                                     "] has size 16777212: TOO BIG FOR VARNU (max 16777211)\n"
                                     "ERROR: error loading [" + (t / "too_big") + "]\n");
}

TEST_F(Util_file_test, LoadFileMissingAndTimed) {
  // Clearing the totals first means that a "loading files" entry found below was made by the loads
  // in this test.
  Stats::clear_totals();
  ::Test::write_file(t / "Mixed/Case.TXT", "abc\0def"s);
  CaptureStdout();
  // A missing file gives a Sys_error, unlike the Failure for one that is too big.
  EXPECT_THROW(Util::load_file(t / "missing"), Sys_error);
  EXPECT_EQ(GetCapturedStdout(), "ERROR: error loading [" + (t / "missing") + "]\n");
  // Both the letter case and the separator differ from the name on disk. The zero byte must
  // survive, so the expected text is a std::string literal; a plain C string would end after
  // "abc".
  EXPECT_EQ(Util::load_file(t / "mixed\\case.txt"), "abc\0def"s);
  auto totals = Stats::totals();
  EXPECT_TRUE(std::any_of(totals.begin(), totals.end(),
                          [](auto& p) { return p.first == "loading files"; }));
}

TEST_F(Util_file_test, BuiltinFilesComeFirst) {
  ::Test::write_file(t / "lib/a.tpa", "on disk");
  // A different text on disk under the same name shows which source wins.
  Util::add_builtin_file(t / "lib/a.tpa", "in memory");
  EXPECT_EQ(Util::load_file(t / "lib/a.tpa"), "in memory");
  std::string back = t / "lib\\a.tpa";
  EXPECT_EQ(Util::load_file(back), "in memory");
  // The backslash spelling reaches the same entry, so this replaces "in memory" instead of adding
  // a second file.
  Util::add_builtin_file(back, "newer");
  EXPECT_EQ(*Util::find_builtin_file(t / "lib/a.tpa"), "newer");
  EXPECT_EQ(Util::find_builtin_file("nothing.tpa"), nullptr);
}

TEST_F(Util_file_test, ExactTransfersReportShortCounts) {
  ::Test::write_file(t / "short", "12345");
  int fd = ::open((t / "short").c_str(), O_RDONLY);
  char buf[16];
  try {
    // Eight bytes are asked of a five-byte file. The last argument only names the file in the
    // message; the data comes from the descriptor.
    Util::my_read(8, fd, buf, "short");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "read 5 of 8 bytes from [short]");
  }
  ::close(fd);
}

TEST_F(Util_file_test, FileTests) {
  ::Test::write_file(t / "Dir/File", "1234");
  EXPECT_EQ(Util::file_size(t / "dir/file"), 4);
  // A missing file is reported as -1, which keeps it apart from an empty one with size 0.
  EXPECT_EQ(Util::file_size(t / "dir/none"), -1);
  EXPECT_TRUE(Util::file_exists(t / "DIR"));
  EXPECT_TRUE(Util::is_directory(t / "dir"));
  EXPECT_FALSE(Util::is_directory(t / "dir/file"));
  EXPECT_FALSE(Util::is_directory(t / "none"));
}

TEST_F(Util_file_test, RecursiveMkdir) {
  // Neither the doubled slash nor the one at the end may count as a folder with an empty name.
  Util::recursive_mkdir(t / "a//b/", 0777);
  EXPECT_TRUE(Util::is_directory(t / "a/b"));
  Util::recursive_mkdir(t / "A\\B\\c", 0755);  // existing parts in other case
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/b/c"));
  // Had "A" been taken literally, a second tree would stand beside "a".
  EXPECT_FALSE(std::filesystem::exists(t / "A"));
  EXPECT_THROW(Util::recursive_mkdir("", 0777), Invalid_argument);
  ::Test::write_file(t / "file", "");
  CaptureStdout();
  // A path that leads through a plain file is only reported on stdout and doesn't throw, so
  // callers can't rely on an exception to learn that the folder is missing.
  Util::recursive_mkdir(t / "file/x", 0777);
  EXPECT_EQ(GetCapturedStdout(), "Problem Not a directory on " + (t / "file/x") + ": util\n");
}

TEST_F(Util_file_test, ListingIsTheReverseOfTheSystemOrder) {
  for (const char* n : {"b", "A", "c.itm", "D.ITM", "e"}) ::Test::write_file(t / ("L/" + std::string(n)), "");
  // The expected order is taken from readdir itself because the file system decides it. The
  // entries "." and ".." are in this list too, so the tested function has to return them.
  std::vector<std::string> system_order;
  DIR* d = ::opendir((t / "L").c_str());
  while (auto* e = ::readdir(d)) system_order.emplace_back(e->d_name);
  ::closedir(d);
  std::reverse(system_order.begin(), system_order.end());
  EXPECT_EQ(Util::list_of_files_in_directory(t / "l"), system_order);
  // A missing folder gives an empty list, not an exception.
  EXPECT_TRUE(Util::list_of_files_in_directory(t / "none").empty());
}

TEST_F(Util_file_test, CopyLargeFile) {
  std::string big(50000, '\0');
  // Since 7 is odd, the products run through all 256 byte values, zero and line ends included, so
  // any text handling in the copy would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ::Test::write_file(t / "Src.bif", big);
  Util::copy_large_file(t / "src.BIF", t / "dst.bif", "doing a COPY_LARGE");
  EXPECT_EQ(::Test::read_file(t / "dst.bif"), big);
  ::Test::write_file(t / "zero", "");
  // The target already holds 50000 bytes; copying an empty file over it must leave nothing of
  // them.
  Util::copy_large_file(t / "zero", t / "dst.bif", "doing a COPY_LARGE");
  EXPECT_EQ(::Test::read_file(t / "dst.bif"), "");
  // No temporary is left beside the target.
  EXPECT_EQ(files_in(t.path()), (std::vector<std::string>{"Src.bif", "dst.bif", "zero"}));
}

TEST_F(Util_file_test, CopyOntoItselfLeavesTheFileIntact) {
  ::Test::write_file(t / "Override/Spell.SPL", "precious bytes");
  // The hard link is a second name for the same file that no comparison of spellings can detect.
  ASSERT_EQ(::link((t / "Override/Spell.SPL").c_str(), (t / "hardlink").c_str()), 0);
  // Each target is the source itself. Emptying the target before reading would lose the only copy
  // of the data.
  for (std::string dst : {t / "Override/Spell.SPL", t / "override\\spell.spl",
                          t / "./OVERRIDE//Spell.spl", t / "hardlink"}) {
    Util::copy_large_file(t / "override/spell.spl", dst, "restoring a backup");
    EXPECT_EQ(::Test::read_file(t / "Override/Spell.SPL"), "precious bytes") << dst;
  }
}

TEST_F(Util_file_test, FailedCopyKeepsTheOldTarget) {
  ::Test::write_file(t / "old", "old contents");
  ASSERT_TRUE(std::filesystem::create_directory(t / "adir"));
  CaptureStdout();
  // A folder as the source makes the copy fail, and the target must then be exactly as before,
  // with no temporary beside it.
  EXPECT_ANY_THROW(Util::copy_large_file(t / "adir", t / "old", "restoring a backup"));
  EXPECT_EQ(GetCapturedStdout(), "ERROR: error copying [" + (t / "adir") + "]\n");
  EXPECT_EQ(::Test::read_file(t / "old"), "old contents");
  EXPECT_EQ(files_in(t.path()), (std::vector<std::string>{"adir", "old"}));
}

TEST_F(Util_file_test, UnlinkOnlyLogs) {
  ::Test::write_file(t / "X", "");
  Util::my_unlink(t / "x");
  EXPECT_FALSE(::Test::exists(t / "X"));
  CaptureStdout();
  // The second removal finds no file; it neither throws nor prints to stdout.
  Util::my_unlink(t / "x");
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(Util_file_test, AtomicFile) {
  ::Test::write_file(t / "Dialog.TLK", "old");
  ::chmod((t / "Dialog.TLK").c_str(), 0640);
  {
    // The name is resolved to the existing "Dialog.TLK", so the commit below replaces that file
    // and doesn't create a lower-case twin.
    Util::Atomic_file f(t / "dialog.tlk");
    f.channel().write("half");
    // Destroyed uncommitted: nothing changes, no temporary stays.
  }
  EXPECT_EQ(::Test::read_file(t / "Dialog.TLK"), "old");
  EXPECT_EQ(files_in(t.path()), (std::vector<std::string>{"Dialog.TLK"}));
  {
    Util::Atomic_file f(t / "dialog.tlk");
    f.channel().write("new");
    f.commit();
  }
  EXPECT_EQ(::Test::read_file(t / "Dialog.TLK"), "new");
  EXPECT_EQ(files_in(t.path()), (std::vector<std::string>{"Dialog.TLK"}));
  struct stat st;
  ASSERT_EQ(::stat((t / "Dialog.TLK").c_str(), &st), 0);
  // The new contents arrive in a new file, so the permissions of the old one have to be carried
  // over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The missing folder is noticed in the constructor, before anything is written.
  EXPECT_THROW(Util::Atomic_file(t / "no/such/folder/x"), Sys_error);

  Util::write_file(t / "FRESH.d", "text\0"s);
  EXPECT_EQ(::Test::read_file(t / "FRESH.d"), "text\0"s);
  // A device must not be swapped for an ordinary file, so this write can't take the usual route of
  // replacing the target.
  Util::write_file("/dev/null", "discarded");
}

// ---------------------------------------------------------------------------
// Backups

TEST_F(Util_file_test, ComponentListsAndCopies) {
  // The length is given because the text holds a zero byte: 8 characters, then five bytes that
  // text handling might drop or change. Without it the string would end after 8.
  std::string item("ITM V1  \0\xff\r\n\x1a", 13);
  ::Test::write_file(t / "override/A.ITM", item);
  ::Test::write_file(t / "data/B.bif", "bif b");
  std::string bak = t / "bak";
  Util::set_backup_dir(bak, 3);
  // Three cases in turn: an existing file named in other letter case, one named exactly, and one
  // that doesn't exist yet.
  for (std::string name : {t / "override/a.itm", t / "data/B.bif", t / "override/new.spl"}) {
    Util::Out_channel out = Util::open_for_writing(name);
    out.write("changed");
    out.close();
  }
  Util::uninstall_channel.reset();
  EXPECT_EQ(::Test::read_file(bak + "/3/UNINSTALL.3"),
            (t / "override/a.itm") + "\n" + (t / "data/B.bif") + "\n" + (t / "override/new.spl") + "\n");
  // This list is read while its channel is still open, so the records must have reached the disk
  // as they were made. The third line has no second name because there was nothing to copy.
  EXPECT_EQ(::Test::read_file(bak + "/3/MAPPINGS.3"),
            (t / "override/a.itm") + " " + bak + "/3/a.itm\n" + (t / "data/B.bif") + " " + bak +
                "/3/B.bif\n" + (t / "override/new.spl") + "\n");
  // The copy is named as the caller spelled it, "a.itm", not as the disk has it.
  EXPECT_EQ(::Test::read_file(bak + "/3/a.itm"), item);
  EXPECT_EQ(::Test::read_file(bak + "/3/B.bif"), "bif b");
  EXPECT_EQ(::Test::read_file(t / "override/A.ITM"), "changed");
  EXPECT_EQ(::Test::read_file(t / "override/new.spl"), "changed");
  EXPECT_EQ(files_in(bak + "/3"), (std::vector<std::string>{"B.bif", "MAPPINGS.3", "UNINSTALL.3", "a.itm"}));
}

TEST_F(Util_file_test, OneNameUnderThreeSpellingsIsBackedUpOnce) {
  In_folder here(t.path());
  ::Test::write_file(t / "override/a.itm", "first");
  Util::set_backup_dir("bak", 0);
  // Each pass overwrites the file with the name it used, so a second backup would put one of those
  // names in place of "first".
  for (const char* name : {"override\\a.itm", "./override/A.ITM", "override//a.itm"}) {
    Util::Out_channel out = Util::open_for_writing(name);
    out.write(name);
  }
  EXPECT_EQ(::Test::read_file(t / "bak/0/UNINSTALL.0"), "override/a.itm\n");
  EXPECT_EQ(::Test::read_file(t / "bak/0/MAPPINGS.0"), "override/a.itm bak/0/a.itm\n");
  EXPECT_EQ(::Test::read_file(t / "bak/0/a.itm"), "first");
  EXPECT_EQ(files_in(t / "bak/0"), (std::vector<std::string>{"MAPPINGS.0", "UNINSTALL.0", "a.itm"}));
  // The next component starts afresh.
  Util::set_backup_dir("bak", 1);
  Util::backup_if_extant("OVERRIDE/A.itm");
  // Component 1 saves what component 0 left behind, which is the text of the last pass in the loop
  // above. The copy again takes the spelling of the request.
  EXPECT_EQ(::Test::read_file(t / "bak/1/A.itm"), "override//a.itm");
}

// Undoes a component as the uninstaller does, from its MAPPINGS list: a
// line with a copy restores it over the file, a line with a name alone
// deletes the file.
void uninstall_from(const std::string& mappings) {
  // The names may be relative, so the caller must be in the folder they were recorded from.
  std::istringstream lines(::Test::read_file(mappings));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string file, copy;
    // Words are split at blanks, so this reader suits only paths without spaces. On a line with
    // one name the second read fails and copy stays empty.
    words >> file >> copy;
    if (copy.empty()) ::unlink(file.c_str());
    else std::filesystem::copy_file(copy, file, std::filesystem::copy_options::overwrite_existing);
  }
}

// One file is backed up once whatever names reach it: relative, absolute,
// through "..", in other letter case, or as a hard link; uninstalling then
// gives the original back.
TEST_F(Util_file_test, OneFileUnderAnySpellingIsBackedUpOnce) {
  In_folder here(t.path());
  ::Test::write_file(t / "override/a.itm", "original");
  // Both names lead to one inode, so recognising the second takes the identity of the file, not
  // its path.
  ASSERT_EQ(::link((t / "override/a.itm").c_str(), (t / "override/link.itm").c_str()), 0);
  Util::set_backup_dir("bak", 3);
  for (std::string name : {"override/a.itm"s, t / "override/a.itm", "override/../override/A.ITM"s,
                           t / "OVERRIDE/./../override/A.itm", "override\\LINK.itm"s}) {
    Util::Out_channel out = Util::open_for_writing(name);
    out.write("changed by " + name);
  }
  EXPECT_EQ(::Test::read_file(t / "bak/3/UNINSTALL.3"), "override/a.itm\n");
  EXPECT_EQ(::Test::read_file(t / "bak/3/MAPPINGS.3"), "override/a.itm bak/3/a.itm\n");
  EXPECT_EQ(::Test::read_file(t / "bak/3/a.itm"), "original");
  EXPECT_EQ(files_in(t / "bak/3"), (std::vector<std::string>{"MAPPINGS.3", "UNINSTALL.3", "a.itm"}));

  // A file the component creates is one file under any later spelling too.
  for (std::string name : {"override/new.itm"s, "OVERRIDE/NEW.ITM"s, t / "override/../override/New.itm"})
    Util::open_for_writing(name).write("new");
  // The new file didn't exist at its first opening and got a line with its name alone. The later
  // spellings find it existing by then, but must not back it up as if it were an original.
  EXPECT_EQ(::Test::read_file(t / "bak/3/UNINSTALL.3"), "override/a.itm\noverride/new.itm\n");
  EXPECT_EQ(::Test::read_file(t / "bak/3/MAPPINGS.3"), "override/a.itm bak/3/a.itm\noverride/new.itm\n");

  // The component is finished here: the lists are closed before they are used to undo it.
  Util::uninstall_channel.reset();
  Util::mappings_channel.reset();
  uninstall_from(t / "bak/3/MAPPINGS.3");
  EXPECT_EQ(::Test::read_file(t / "override/a.itm"), "original");
  EXPECT_FALSE(::Test::exists(t / "override/new.itm"));
}

// A recorded file that is deleted may leave its inode to a new file; the
// new file is still recorded on its own.
TEST_F(Util_file_test, ANewFileOnARecordedFilesInodeIsRecorded) {
  In_folder here(t.path());
  ::Test::write_file(t / "override/old.itm", "old");
  Util::set_backup_dir("bak", 4);
  // The channel is a temporary object, gone at the end of the statement, so the file is closed
  // before it is unlinked.
  Util::open_for_writing("override/old.itm").write("x");
  ASSERT_EQ(::unlink((t / "override/old.itm").c_str()), 0);
  ::Test::write_file(t / "override/other.itm", "other");
  // The files were changed directly on disk, so what Case_ins remembers of the folder may no
  // longer hold.
  Case_ins::forget_all();
  Util::open_for_writing("override/other.itm").write("y");
  // If the inode number alone decided, "other.itm" could pass for the recorded file and be changed
  // without a backup.
  EXPECT_EQ(::Test::read_file(t / "bak/4/UNINSTALL.4"), "override/old.itm\noverride/other.itm\n");
  EXPECT_EQ(::Test::read_file(t / "bak/4/other.itm"), "other");
}

TEST_F(Util_file_test, SameBaseNameGetsAFreeFallbackName) {
  In_folder here(t.path());
  ::Test::write_file(t / "override/a.itm", "override");
  ::Test::write_file(t / "data/a.itm", "data");
  ::Test::write_file(t / "other/data/a.itm", "other");
  Util::set_backup_dir("bak", 7);
  // A leftover under the fallback name must not be overwritten.
  ::Test::write_file(t / "bak/7/other.data.a.itm", "leftover");
  Case_ins::forget_all();
  // The first file gets its plain base name. For the second, "a.itm" is taken, so the path is used
  // with dots for slashes: "data.a.itm". For the third, "other.data.a.itm" exists on disk though
  // this run didn't make it, so ".1" is added.
  Util::backup_if_extant("override/a.itm");
  Util::backup_if_extant("data\\a.itm");
  Util::backup_if_extant("./other/data/a.itm");
  EXPECT_EQ(::Test::read_file(t / "bak/7/a.itm"), "override");
  EXPECT_EQ(::Test::read_file(t / "bak/7/data.a.itm"), "data");
  EXPECT_EQ(::Test::read_file(t / "bak/7/other.data.a.itm"), "leftover");
  EXPECT_EQ(::Test::read_file(t / "bak/7/other.data.a.itm.1"), "other");
  EXPECT_EQ(::Test::read_file(t / "bak/7/MAPPINGS.7"),
            "override/a.itm bak/7/a.itm\ndata/a.itm bak/7/data.a.itm\n"
            "other/data/a.itm bak/7/other.data.a.itm.1\n");
}

TEST_F(Util_file_test, FailedBackupLeavesNoRecordAndTheOriginalUntouched) {
  std::string bak = t / "bak";
  Util::set_backup_dir(bak, 2);
  // An original that cannot be read (a folder where a file is expected).
  ASSERT_TRUE(std::filesystem::create_directories(t / "override/weird.itm"));
  CaptureStdout();
  // The exception has to come before the original is touched: the backup is made first, and
  // without it there is no writing.
  EXPECT_ANY_THROW(Util::open_for_writing(t / "override/weird.itm"));
  std::string out = GetCapturedStdout();
  std::string line = "ERROR: error copying [" + (t / "override/weird.itm") + "]\n";
  // One failed open prints the same line twice.
  EXPECT_EQ(out, line + line);
  EXPECT_TRUE(std::filesystem::is_directory(t / "override/weird.itm"));

  // A copy that runs out of room half-way (the file-size limit stands in
  // for a full disk; it holds for every user, root included).
  std::string payload(30000, 'p');
  ::Test::write_file(t / "override/big.itm", payload);
  struct rlimit old_lim;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_lim), 0);
  struct rlimit lim = old_lim;
  // Only the soft limit is lowered, so the process may raise it again. The payload of 30000 bytes
  // is cut off at 10000.
  lim.rlim_cur = 10000;
  // Crossing the limit sends SIGXFSZ, which would end the process. With the signal ignored, the
  // write fails with an error instead, and that becomes the Sys_error expected below.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  CaptureStdout();
  EXPECT_THROW(Util::open_for_writing(t / "override/big.itm"), Sys_error);
  ::setrlimit(RLIMIT_FSIZE, &old_lim);
  ::signal(SIGXFSZ, old_handler);
  GetCapturedStdout();
  EXPECT_EQ(::Test::read_file(t / "override/big.itm"), payload);

  // Each chmod is undone before the checks that follow, since the files are read back, the folder
  // is listed, and the temporary folder has to be removable at the end.
  if (!is_root()) {
    // An original without read permission.
    ::Test::write_file(t / "override/secret.itm", "s");
    ::chmod((t / "override/secret.itm").c_str(), 0);
    CaptureStdout();
    EXPECT_ANY_THROW(Util::open_for_writing(t / "override/secret.itm"));
    GetCapturedStdout();
    ::chmod((t / "override/secret.itm").c_str(), 0644);
    EXPECT_EQ(::Test::read_file(t / "override/secret.itm"), "s");
    // A backup folder that cannot be written.
    ::Test::write_file(t / "override/ro.itm", "ro");
    ::chmod((bak + "/2").c_str(), 0555);
    CaptureStdout();
    // Here the original is readable but its copy can't be created; the write must be refused just
    // the same.
    EXPECT_ANY_THROW(Util::open_for_writing(t / "override/ro.itm"));
    GetCapturedStdout();
    ::chmod((bak + "/2").c_str(), 0755);
    EXPECT_EQ(::Test::read_file(t / "override/ro.itm"), "ro");
  }
  Util::uninstall_channel.reset();
  Util::mappings_channel.reset();
  EXPECT_EQ(::Test::read_file(bak + "/2/UNINSTALL.2"), "");
  EXPECT_EQ(::Test::read_file(bak + "/2/MAPPINGS.2"), "");
  EXPECT_EQ(files_in(bak + "/2"), (std::vector<std::string>{"MAPPINGS.2", "UNINSTALL.2"}));
  // A name remembered after a failed backup would make the next attempt skip the backup and
  // overwrite the original with no copy to restore.
  EXPECT_TRUE(Util::backed_up_names.empty());
}

TEST_F(Util_file_test, SetBackupDirFailsWhenAListCannotBeOpened) {
  std::string bak = t / "bak";
  // A folder in the place of the list makes opening it for writing fail for every user, root
  // included.
  ASSERT_TRUE(std::filesystem::create_directories(bak + "/4/MAPPINGS.4"));
  CaptureStdout();
  EXPECT_THROW(Util::set_backup_dir(bak, 4), Sys_error);
  EXPECT_EQ(GetCapturedStdout(), "WARNING: unable to open [" + bak +
                                     "/4/MAPPINGS.4]: Is a directory\r\nWill be unable to UNINSTALL later.\n");
  // The channel stays null, so no record can go to a list that was never opened.
  EXPECT_EQ(Util::mappings_channel, nullptr);
}

TEST_F(Util_file_test, WithoutBackupNothingIsRecordedButTheTargetIsMadeWritable) {
  ::Test::write_file(t / "ro.itm", "old");
  ::chmod((t / "ro.itm").c_str(), 0444);
  Util::set_backup_dir(t / "bak", 5);
  {
    // With false as the first argument no backup is made, but the name is still resolved to the
    // read-only "ro.itm".
    Util::Out_channel out = Util::open_for_writing_internal(false, t / "RO.ITM", true);
    out.write("new");
  }
  EXPECT_EQ(::Test::read_file(t / "ro.itm"), "new");
  struct stat st;
  ASSERT_EQ(::stat((t / "ro.itm").c_str(), &st), 0);
  // Root could write without the owner's write bit, so the contents alone wouldn't prove that the
  // file was made writable.
  EXPECT_NE(st.st_mode & 0200, 0u);
  EXPECT_EQ(::Test::read_file(t / "bak/5/MAPPINGS.5"), "");
}

TEST_F(Util_file_test, WholeFilesWrittenThroughTheBackupDoor) {
  ::Test::write_file(t / "out/Mod.d", "former");
  Util::set_backup_dir(t / "bak", 6);
  // The spelling "mod.D" goes into the list and names the copy, while the text lands in the
  // existing "Mod.d".
  Util::write_backed_up_file(t / "out/mod.D", "new text");
  Util::write_backed_up_file(t / "out/new.tra", "@1 = ~x~\n");
  Util::uninstall_channel.reset();
  // Recorded and backed up under the target's own name.
  EXPECT_EQ(::Test::read_file(t / "bak/6/UNINSTALL.6"), (t / "out/mod.D") + "\n" + (t / "out/new.tra") + "\n");
  EXPECT_EQ(::Test::read_file(t / "bak/6/mod.D"), "former");
  EXPECT_EQ(::Test::read_file(t / "out/Mod.d"), "new text");
  EXPECT_EQ(files_in(t / "out"), (std::vector<std::string>{"Mod.d", "new.tra"}));
  // A write that fails part-way leaves the former file and no temporary.
  {
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved;
    l.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &l);
    // This file is already recorded for component 6, so no second backup is due and the limit of
    // four bytes hits the new text itself.
    EXPECT_THROW(Util::write_backed_up_file(t / "out/Mod.d", "longer than four bytes"), Sys_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(::Test::read_file(t / "out/Mod.d"), "new text");
  EXPECT_EQ(files_in(t / "out"), (std::vector<std::string>{"Mod.d", "new.tra"}));
  // A device is written in place.
  Util::write_backed_up_file("/dev/null", "gone");
}

// Separators are unified, and "." parts and doubled slashes go, but letter case stays. A ".." is
// kept because it can't be removed by text alone: if "a" is a symbolic link, "a/.." is not the
// current folder. A lone "." must not turn into an empty name.
TEST(Util_file_names, NormalisedName) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"override\\a.itm", "override/a.itm"}, {"./override/A.ITM", "override/A.ITM"},
              {"override//a.itm", "override/a.itm"}, {"/x/./y//z", "/x/y/z"},
              {"a/../b", "a/../b"},                   {".", "."}};
  for (const Row& r : rows) EXPECT_EQ(Util::normalised_name(r.in), r.out) << r.in;
}

// A new file has no name until it is complete where the file system allows
// it. Every named temporary is ".varnu-tmp-<target>-<pid>-<n>", locked while
// its writer holds it. Copies from another file land after what the channel
// holds, and a source that ends early leaves the target as it was.
TEST_F(Util_file_test, AtomicFileTemporariesAndCopies) {
  ::Test::write_file(t / "source", "0123456789");
  int src = ::open((t / "source").c_str(), O_RDONLY);
  ASSERT_GE(src, 0);
  // The same steps run with and without unnamed temporaries, since the result may not depend on
  // what the file system offers.
  for (bool unnamed : {true, false}) {
    Util::Atomic_file::unnamed_temporaries(unnamed);
    // The target of the first pass would otherwise appear in the listing below.
    std::filesystem::remove(t / "target");
    {
      Util::Atomic_file f(t / "target", false);
      // Listed while the write is still open, the only time a temporary can be seen.
      std::vector<std::string> names = files_in(t.path());
      if (unnamed) {
        EXPECT_EQ(names, (std::vector<std::string>{"source"}));
      } else {
        ASSERT_EQ(names.size(), 2u);
        // The dot sorts before "source", so the temporary is first.
        const std::string temp = names[0];
        // Only the start of the name is compared, because the final number isn't fixed by this
        // test.
        EXPECT_EQ(temp.rfind(".varnu-tmp-target-" + std::to_string(::getpid()) + "-", 0), 0u) << temp;
        // Locked: a second holder cannot take it.
        int other = ::open((t / temp).c_str(), O_RDONLY);
        // flock locks belong to an open file description, so a second open conflicts even within
        // one process.
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
      }
      f.channel().write("head:");
      // Offset 2 and length 5 of "0123456789" give "23456". The text "head:" may still sit in the
      // channel's buffer and has to go out first to keep the order.
      f.copy_from(src, 2, 5, "source");
      f.write(":tail");
      f.commit();
    }
    EXPECT_EQ(::Test::read_file(t / "target"), "head:23456:tail") << unnamed;
    {
      Util::Atomic_file f(t / "target", false);
      f.write("partial");
      // Only two bytes remain after offset 8. The exception leaves the write uncommitted, so
      // "partial" never reaches the target.
      EXPECT_EQ(::Test::error_of([&] { f.copy_from(src, 8, 5, "source"); }),
                "Failure(\"read 2 of 5 bytes from [source]\")");
    }
    EXPECT_EQ(::Test::read_file(t / "target"), "head:23456:tail") << unnamed;
    // Replacing the file works either way.
    Util::write_file(t / "target", "replaced");
    EXPECT_EQ(::Test::read_file(t / "target"), "replaced") << unnamed;
    EXPECT_EQ(files_in(t.path()), (std::vector<std::string>{"source", "target"})) << unnamed;
  }
  // The switch holds for the whole process, so it is put back for the tests that follow.
  Util::Atomic_file::unnamed_temporaries(true);
  ::close(src);
}

// The first rewrite in a folder removes the temporaries of writers that
// have ended; those of live processes, locked ones and other files stay.
TEST_F(Util_file_test, StaleTemporariesAreRemovedOncePerFolder) {
  // A child that has ended and been waited for supplies the process number of a writer that is
  // gone. Without the wait it would remain as a zombie, whose number still counts as in use.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  int st;
  ::waitpid(dead, &st, 0);
  const std::string d = t / "folder";
  const std::string stale = Util::sprintf(".varnu-tmp-x.bif-%d-2", dead);
  const std::string held = Util::sprintf(".varnu-tmp-y.bif-%d-1", dead);
  // The parent process is running, so its temporary must be left alone.
  const std::string live = Util::sprintf(".varnu-tmp-x.bif-%d-1", ::getppid());
  // Two of the names have the prefix but no process number, so nothing shows that their writer has
  // ended, and they stay.
  for (const auto& n : {stale, held, live, std::string(".varnu-tmp-"), std::string(".varnu-tmp-x--1"),
                        std::string("x.bif")})
    ::Test::write_file(d + "/" + n, "left");
  // Another process's lock (here an open description of our own) keeps one.
  int lock = ::open((d + "/" + held).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  Case_ins::forget_all();
  {
    Util::Atomic_file f(d + "/x.bif", false);
    f.write("new");
    f.commit();
  }
  ::close(lock);
  // Only the stale file has gone: its writer has ended and nobody holds a lock on it.
  EXPECT_EQ(files_in(d), (std::vector<std::string>{".varnu-tmp-", ".varnu-tmp-x--1", live, held, "x.bif"}));
  // The folder is not scanned again in this run.
  ::Test::write_file(d + "/" + stale, "left");
  Util::write_file(d + "/x.bif", "again");
  // The same kind of leftover now survives a rewrite, which shows that the folder is scanned once.
  EXPECT_TRUE(::Test::exists(d + "/" + stale));
}

// Folder locks: one fixed order, one lock per folder, held for the run.
TEST_F(Util_file_test, FolderLocksAreHeldForTheRun) {
  const std::string a = t / "a", b = t / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  // The third name is the first folder again; locking it through a second descriptor would wait
  // for our own lock forever. The missing folder is passed over.
  Util::lock_folders({a, b, a + "/.", t / "none"});
  for (const auto& dir : {a, b}) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // The call has returned, yet a non-blocking attempt still fails, so the locks outlive it.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << dir;
    ::close(fd);
  }
}
