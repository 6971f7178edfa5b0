/*
 * Tests the platform layer: its constants, viewer commands, the recognition and version query of
 * sibling setup programs, globbing and process replacement. Arch_test makes a temporary folder the
 * working directory, because most calls are given relative names. Shell scripts written there play
 * the sibling programs and record their words and environment in files, which the tests read back.
 * Case_ins::forget_all runs before and after a test, so nothing it remembers about one folder
 * reaches the next.
 */
#include "core/arch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/regexp.h"
#include "core/version.h"
#include "test_support.h"

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

struct Arch_test : ::testing::Test {
  ::Test::Temp_dir t;
  std::string old_cwd;
  // A failed ASSERT here makes the framework skip the test body, so no test runs in the wrong
  // folder.
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    old_cwd = buf;
    ASSERT_EQ(::chdir(t.path().c_str()), 0);
    Case_ins::forget_all();
  }
  // This runs before the members are destroyed, so the process has left the folder when t goes.
  void TearDown() override {
    ASSERT_EQ(::chdir(old_cwd.c_str()), 0);
    Case_ins::forget_all();
  }
  // The execute bits are needed because the script is started directly and its #! line picks the
  // shell.
  void script(const std::string& name, const std::string& body) {
    ::Test::write_file(t / name, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod((t / name).c_str(), 0755), 0);
  }
  // Names are kept in the order the callback gets them, so the comparisons below check the order
  // as well.
  std::vector<std::string> globbed(const std::string& pattern, int* rc = nullptr) {
    std::vector<std::string> out;
    int r = Arch::glob(pattern, [&](const std::string& f) { out.push_back(f); });
    if (rc) *rc = r;
    return out;
  }
};

}  // namespace

TEST(Arch_constants, LinuxValues) {
  EXPECT_STREQ(Arch::view_command, "xdg-open");
  EXPECT_STREQ(Arch::key_path_separator, "\\");
  EXPECT_STREQ(Version::version, "20600");
#if defined(__x86_64__)
  EXPECT_EQ(Arch::arch_name(), "amd64");
#endif
  EXPECT_EQ(Arch::backslash_to_slash("data\\AREA.bif"), "data/AREA.bif");
  // On this platform the function leaves the path as it is.
  EXPECT_EQ(Arch::slash_to_backslash("a/b"), "a/b");
  auto m = Regexp::search_forward(Arch::cd_regexp(), std::string_view("HD0:=x CD3:=y"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text(1), "CD3");
  EXPECT_FALSE(Regexp::contains(Arch::cd_regexp(), "cd3"));
}

TEST(Arch_constants, ViewCommands) {
  struct Row {
    const char* in;
    bool skip;
    const char* out;
  } rows[] = {
      {"view readme.txt", false, "xdg-open readme.txt"}, {"NOTEPAD a.txt", false, "xdg-open a.txt"},
      {"Explorer dir", false, "xdg-open dir"},           {"open x", false, "open x"},
      {"start x", false, "start x"},                     {"VIEWER x", false, "xdg-openER x"},
      {"VIEW x", true, ""},                              {"echo x", true, "echo x"},
      {"x VIEW y", false, "x VIEW y"},
  };
  // The viewer word is compared as a prefix without regard to case, which is why VIEWER x becomes
  // xdg-openER x. It counts only at the start of the command, and with skip set a matching command
  // becomes empty while others pass unchanged.
  for (const Row& r : rows) EXPECT_EQ(Arch::handle_view_command(r.in, r.skip), r.out) << r.in;
}

// Both the setup- prefix and the four signature bytes are required: setup-foo lacks the signature,
// notsetup the prefix, and setup-short ends after three bytes. The literals are split after \x7f
// because the E that follows would otherwise be read as another hex digit.
TEST_F(Arch_test, RecognisesSetupProgramsByNameAndElfSignature) {
  ::Test::write_file(t / "setup-foo", "#!/bin/sh\necho text\n");
  ::Test::write_file(t / "notsetup", "\x7f" "ELF rest");
  ::Test::write_file(t / "SETUP-Foo2", "\x7f" "ELF rest");
  ::Test::write_file(t / "setup-short", "\x7f" "EL");
  EXPECT_FALSE(Arch::is_varnu_executable("setup-foo"));
  EXPECT_FALSE(Arch::is_varnu_executable("notsetup"));
  EXPECT_FALSE(Arch::is_varnu_executable("setup-missing"));
  EXPECT_FALSE(Arch::is_varnu_executable("setup-short"));
  EXPECT_TRUE(Arch::is_varnu_executable("SETUP-Foo2"));
  EXPECT_TRUE(Arch::is_varnu_executable("setup-foo2"));  // found case-blind
}

TEST_F(Arch_test, VersionQueryRunsTheSiblingDirectly) {
  // With a shell, "./a b;touch PWNED --exit" would run ./a and then touch.
  std::string name = "a b;touch PWNED";
  // The script writes its own name and its arguments with a bar after each, so a name split at its
  // space would show. It then notes whether standard input gave it a line.
  script(name,
         "printf '%s|' \"$0\" \"$@\" > args.txt\n"
         "if read line; then echo got-input >> args.txt; fi\n"
         "echo 'noise on the error stream' >&2\n"
         "echo '[setup-x] Varnu version 23456'\n"
         "echo 'second line'\n");
  script("a", "touch RAN_A\n");
  CaptureStdout();
  int v = Arch::get_version(name);
  EXPECT_EQ(GetCapturedStdout(), "{./a b;touch PWNED --exit} queried");
  EXPECT_EQ(v, 23456);
  // Nothing follows the last bar, so the script found its input at an end.
  EXPECT_EQ(::Test::read_file(t / "args.txt"), "./a b;touch PWNED|--exit|");
  EXPECT_FALSE(::Test::exists(t / "PWNED"));
  EXPECT_FALSE(::Test::exists(t / "PWNED --exit"));
  EXPECT_FALSE(::Test::exists(t / "RAN_A"));
}

TEST_F(Arch_test, VersionLines) {
  script("setup-num", "echo 12\n");
  script("setup-last", "echo 'Version 1 and version 77x'\n");
  script("setup-silent", "exit 3\n");
  script("setup-words", "echo hello\n");
  // About 640,000 bytes of output, far more than a pipe holds by default. A caller that waited for
  // the script to end without reading on would hang.
  script("setup-many", "i=0; while [ $i -lt 20000 ]; do echo 'Varnu version 5 padding padding'; i=$((i+1)); done\n");
  CaptureStdout();
  EXPECT_EQ(Arch::get_version("setup-num"), 12);
  EXPECT_EQ(Arch::get_version("setup-last"), 77);
  EXPECT_THROW(Arch::get_version("setup-silent"), End_of_file);
  EXPECT_THROW(Arch::get_version("setup-words"), Failure);
  EXPECT_EQ(Arch::get_version("setup-many"), 5);  // a long output does not block
  EXPECT_ANY_THROW(Arch::get_version("setup-absent"));
  GetCapturedStdout();
}

TEST_F(Arch_test, GlobIsCaseBlindAndSkipsFolders) {
  for (const char* f : {"Override/SPWI101.SPL", "Override/spwi102.spl", "Override/Spwi103.Itm",
                        "Override/Sub/x.spl", "Override/.hidden.spl", "data/A.bif"})
    ::Test::write_file(t / f, "");
  // The names come back in their spelling on disk and with forward slashes, whatever the pattern
  // used. They are in byte order, so capitals sort before small letters.
  EXPECT_EQ(globbed("override\\spwi*.spl"),
            (std::vector<std::string>{"Override/SPWI101.SPL", "Override/spwi102.spl"}));
  EXPECT_EQ(globbed("OVERRIDE/*.SPL"),
            (std::vector<std::string>{"Override/SPWI101.SPL", "Override/spwi102.spl"}));
  EXPECT_EQ(globbed("*/[a-b]*"), (std::vector<std::string>{"data/A.bif"}));
  EXPECT_EQ(globbed("override/spwi10?.*"),
            (std::vector<std::string>{"Override/SPWI101.SPL", "Override/Spwi103.Itm", "Override/spwi102.spl"}));
  EXPECT_EQ(globbed(t / "OVERRIDE/*/*.SPL"), (std::vector<std::string>{t / "Override/Sub/x.spl"}));
  // A leading dot has to be written out in the pattern; *.SPL above does not return this file.
  EXPECT_EQ(globbed("override/.h*"), (std::vector<std::string>{"Override/.hidden.spl"}));
  int rc = -1;
  EXPECT_TRUE(globbed("override/s*b", &rc).empty());  // only the folder Sub matches
  // The code reports whether the pattern matched, not whether a name was delivered: the skipped
  // folder still gives 0, while 3 means no match at all.
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(globbed("override/*.none", &rc).empty());
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(globbed("data/a.BIF", &rc), (std::vector<std::string>{"data/A.bif"}));
  EXPECT_EQ(rc, 0);
}

TEST_F(Arch_test, GlobPatternLengthLimit) {
  ::Test::write_file(t / "Foo", "");
  // One letter and 1022 stars make the longest pattern accepted, 1023 characters. One more star
  // gives code 1 and no names.
  std::string p1023 = "f" + std::string(1022, '*');
  ASSERT_EQ(p1023.size(), 1023u);
  EXPECT_EQ(globbed(p1023), (std::vector<std::string>{"Foo"}));
  int rc = -1;
  EXPECT_TRUE(globbed(p1023 + "*", &rc).empty());
  EXPECT_EQ(rc, 1);
}

TEST_F(Arch_test, VersionQueryGivesUpOnASiblingThatDoesNotAnswer) {
  // With exec the sleep takes over the script's own process, so killing that process leaves no
  // child holding the output pipe open.
  script("setup-hang", "exec sleep 30\n");
  script("setup-late", "echo 'Varnu version 7'\nexec sleep 30\n");
  CaptureStdout();
  // The limit checked at the end is below the 30 seconds of a single sleep, so waiting out even
  // one of them fails the test.
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(Arch::get_version("setup-hang", 200), Failure);
  // A sibling that answers and then does not end is not waited for either.
  EXPECT_EQ(Arch::get_version("setup-late", 200), 7);
  GetCapturedStdout();
  // Both were killed long before their sleep ended.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(Arch_test, VersionQueryLeavesTheSelfUpdateMarkersOut) {
  script("setup-env", "env > env.txt\necho 'Varnu version 3'\n");
  ::setenv("varnuautoupdate", "setup-other", 1);
  ::setenv("varnuautoupdatesilent", "1", 1);
  ::setenv("VARNU_TEST_KEPT", "yes", 1);
  CaptureStdout();
  EXPECT_EQ(Arch::get_version("setup-env"), 3);
  GetCapturedStdout();
  ::unsetenv("varnuautoupdate");
  ::unsetenv("varnuautoupdatesilent");
  ::unsetenv("VARNU_TEST_KEPT");
  std::string env = ::Test::read_file(t / "env.txt");
  EXPECT_EQ(env.find("varnuautoupdate"), std::string::npos) << env;
  EXPECT_NE(env.find("VARNU_TEST_KEPT=yes\n"), std::string::npos) << env;
}

TEST_F(Arch_test, ProcessReplacementTakesTheGivenWordsAndEnvironment) {
  std::vector<std::string> env = Arch::environment_without("HOME");
  for (const auto& e : env) EXPECT_NE(e.rfind("HOME=", 0), 0u) << e;
  // Exactly one entry is missing if HOME is set, and none if it is not.
  EXPECT_EQ(Arch::environment().size(), env.size() + (std::getenv("HOME") ? 1 : 0));

  script("prog", "printf '%s|' \"$0\" \"$@\" > words.txt\nenv > env.txt\nexit 5\n");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A successful replacement does not return. If it throws, _exit ends the child at once with
    // 99, so it neither runs the remaining tests nor flushes the parent's buffers a second time.
    try {
      Arch::replace_process("./prog", {"first", "a b", ""}, {"ONLY=this"});
    } catch (...) {
    }
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  // The system starts a #! script through its interpreter and passes the path in place of the
  // first word, so "first" is lost. The empty third word survives as the gap between the last two
  // bars.
  EXPECT_EQ(::Test::read_file(t / "words.txt"), "./prog|a b||");
  std::string seen = ::Test::read_file(t / "env.txt");
  EXPECT_NE(seen.find("ONLY=this\n"), std::string::npos);
  EXPECT_EQ(seen.find("HOME="), std::string::npos);
  // A failed replacement throws and leaves the calling process running.
  EXPECT_THROW(Arch::replace_process("./absent", {"absent"}, {}), Sys_error);
}
