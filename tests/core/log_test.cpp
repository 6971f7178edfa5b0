/*
 * Checks where the Util loggers send their text and which bytes arrive, by reading back real log
 * files and a captured stdout. The loggers share state in Util globals (channel, file name,
 * silent, modder and append switches, command line), so the fixture resets them around each test.
 * init_log uses the command line and the append switch when it opens the file and writes the
 * header, so tests set these first. The later tests make writes fail through /dev/full or a closed
 * pipe and check that the run goes on.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "capture.h"
#include "core/util.h"
#include "test_support.h"

namespace {

class Logging : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Test::reset_logger_state();
    // The reset leaves the command line alone (the append test relies on that after its second
    // reset), so it is saved here and put back in TearDown.
    saved_command_line_ = Util::command_line;
  }
  void TearDown() override {
    ::Test::reset_logger_state();
    Util::command_line = saved_command_line_;
  }
  ::Test::Temp_dir dir_;
  std::vector<std::string> saved_command_line_;
};

// Who hears a logger, by its row of the routing table.
enum class Console { UNLESS_SILENT, WITHOUT_LOG, NEVER };

struct Logger {
  const char* name;
  std::function<void(const std::string&)> call;
  // If true, the logger reaches neither output until modder_mode is on.
  bool modder_only;
  Console console;
};

TEST_F(Logging, RoutingMatrix) {
  const Logger loggers[] = {
      {"log_and_print", [](const std::string& m) { Util::log_and_print("%s", m); }, false, Console::UNLESS_SILENT},
      {"log_and_print_modder", [](const std::string& m) { Util::log_and_print_modder("%s", m); }, true,
       Console::UNLESS_SILENT},
      {"log_or_print", [](const std::string& m) { Util::log_or_print("%s", m); }, false, Console::WITHOUT_LOG},
      {"log_or_print_modder", [](const std::string& m) { Util::log_or_print_modder("%s", m); }, true,
       Console::WITHOUT_LOG},
      {"log_only", [](const std::string& m) { Util::log_only("%s", m); }, false, Console::NEVER},
      {"log_only_modder", [](const std::string& m) { Util::log_only_modder("%s", m); }, true, Console::NEVER},
  };
  // Two states each of silent, modder and log make 8 rounds per logger, 48 in all. n gives every
  // round its own file name; the first uses log0 but writes "message 1", since n has moved on by
  // then.
  int n = 0;
  for (const auto& lg : loggers) {
    for (bool silent : {false, true}) {
      for (bool modder : {false, true}) {
        for (bool log_open : {false, true}) {
          SCOPED_TRACE(std::string(lg.name) + (silent ? " silent" : "") + (modder ? " modder" : "") +
                       (log_open ? " log" : " no-log"));
          ::Test::reset_logger_state();
          std::string path = dir_ / ("log" + std::to_string(n++));
          if (log_open) {
            Util::init_log("1", path);
            ASSERT_TRUE(Util::log_channel);
          }
          Util::silent = silent;
          Util::modder_mode = modder;
          std::string msg = "message " + std::to_string(n) + "\n";
          ::Test::Capture_stdout cap;
          // The capture starts just before this call, so nothing printed while the log was opened
          // is counted.
          lg.call(msg);
          std::string console = cap.text();
          bool speaks = !lg.modder_only || modder;
          // Silent matters only to the UNLESS_SILENT rows: log_or_print with silent on and no log
          // open still owes its message to the console.
          bool want_console = speaks && (lg.console == Console::UNLESS_SILENT   ? !silent
                                         : lg.console == Console::WITHOUT_LOG ? !log_open
                                                                              : false);
          bool want_log = speaks && log_open;
          EXPECT_EQ(console, want_console ? msg : "");
          if (log_open) {
            // Every message is flushed at once: the file holds it already.
            std::string log = ::Test::read_file(path);
            // The header comes first in the file, so only the end is compared. A modder logger
            // with the mode off must leave the header alone there.
            EXPECT_EQ(log.ends_with(msg), want_log) << log;
          }
        }
      }
    }
  }
}

TEST_F(Logging, HeaderBytes) {
  struct Case {
    std::vector<std::string> words;
    std::string header;
  };
  // Words are joined by single spaces without quotes, so "a b" looks like two words and an empty
  // last word leaves a space before the line end.
  const Case cases[] = {
      {{"prog", "--log", "x.log", "a.tp2"}, "Varnu v 20600 Log\n\n prog --log x.log a.tp2\n"},
      {{"setup-mod"}, "Varnu v 20600 Log\n\n setup-mod\n"},
      {{"prog", "a b", ""}, "Varnu v 20600 Log\n\n prog a b \n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ::Test::reset_logger_state();
    Util::command_line = c.words;
    std::string path = dir_ / ("h" + std::to_string(n++) + ".log");
    Util::init_log("20600", path);
    EXPECT_EQ(::Test::read_file(path), c.header);
    EXPECT_EQ(Util::log_file_name, path);
  }
}

TEST_F(Logging, UnopenableLogWarnsWithoutLineEnd) {
  std::string path = dir_ / "missing/dir/x.log";
  ::Test::Capture_stdout cap;
  Util::init_log("20600", path);
  EXPECT_FALSE(Util::log_channel);
  EXPECT_EQ(Util::log_file_name, "");
  // With no channel open the message still reaches the console, directly behind the unfinished
  // warning line.
  Util::log_and_print("next\n");
  EXPECT_EQ(cap.text(), "WARNING: unable to open log file [" + path + "]: No such file or directory" + "next\n");
}

TEST_F(Logging, AppendKeepsEarlierContentsAndAddsAHeader) {
  Util::command_line = {"prog"};
  std::string path = dir_ / "app.log";
  ::Test::write_file(path, "old run\n");
  Util::log_append = true;
  Util::init_log("20600", path);
  Util::log_only("line\n");
  EXPECT_EQ(::Test::read_file(path), "old run\nVarnu v 20600 Log\n\n prog\nline\n");

  ::Test::reset_logger_state();  // --logapp not given: the file starts afresh
  Util::init_log("20600", path);
  EXPECT_EQ(::Test::read_file(path), "Varnu v 20600 Log\n\n prog\n");
}

TEST_F(Logging, CreationModes) {
  // Pinned so that the modes below do not depend on the umask of whoever runs the tests. It holds
  // for the whole process, hence the restore at the end.
  mode_t old = ::umask(022);
  struct stat st {};
  Util::init_log("1", dir_ / "trunc.log");
  ASSERT_EQ(::stat((dir_ / "trunc.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  Util::log_append = true;
  // Needs a file name not used before, because mode bits are applied only when a file is created.
  Util::init_log("1", dir_ / "append.log");
  ASSERT_EQ(::stat((dir_ / "append.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ::umask(old);
}

TEST_F(Logging, BackslashesInTheNameBecomeSlashes) {
  std::string dos = dir_.path() + "\\sub\\x.log";
  ::Test::write_file(dir_ / "sub/keep", "");
  // On Linux a backslash is an ordinary character in a name, so without the conversion no file
  // would appear inside sub.
  Util::init_log("1", dos);
  ASSERT_TRUE(Util::log_channel);
  EXPECT_EQ(Util::log_file_name, dos);
  EXPECT_TRUE(::Test::exists(dir_ / "sub/x.log"));
}

TEST_F(Logging, SecondLogTakesOverAndTheFirstKeepsItsLines) {
  Util::command_line = {"p"};
  Util::init_log("1", dir_ / "a.log");
  Util::log_only("to a\n");
  // Replaces the open channel with no explicit close in between; a.log must keep its line and
  // receive nothing further.
  Util::init_log("1", dir_ / "b.log");
  Util::log_only("to b\n");
  EXPECT_EQ(::Test::read_file(dir_ / "a.log"), "Varnu v 1 Log\n\n p\nto a\n");
  EXPECT_EQ(::Test::read_file(dir_ / "b.log"), "Varnu v 1 Log\n\n p\nto b\n");
}

TEST_F(Logging, SetErrorsCountsAWarning) {
  ::Test::Capture_stdout cap;
  Util::set_errors("src/x.cpp", 12);
  EXPECT_EQ(cap.text(), "Warning at src/x.cpp.12\n");
  EXPECT_TRUE(Util::component_warnings);
  // A path is cut to start at src/; where it has no such folder, only the file name remains.
  EXPECT_EQ(Util::source_name("/home/b/varnu/src/core/modder.cpp"), "src/core/modder.cpp");
  EXPECT_EQ(Util::source_name("/elsewhere/file.cpp"), "file.cpp");
}

// A log that can no longer be written is closed after one warning; the run
// (perhaps a rollback) goes on, and the console still gets every message.
TEST_F(Logging, FailedLogWriteClosesTheLog) {
  ::Test::Capture_stdout cap;
  // init_log writes the header itself, so the failure and both warnings come from this call,
  // before any message is logged.
  Util::init_log("1", "/dev/full");  // opens, but every write fails
  EXPECT_FALSE(Util::log_channel);
  EXPECT_EQ(Util::log_file_name, "");
  EXPECT_NO_THROW(Util::log_and_print("after\n"));
  EXPECT_NO_THROW(Util::log_only("lost\n"));
  std::string out = cap.text();
  EXPECT_EQ(out,
            "WARNING: writing the log file [/dev/full] failed: /dev/full: No space left on device\n"
            "WARNING: the log is closed for the rest of the run.\n"
            "after\n");
}

TEST_F(Logging, MessageForAFailingLogGoesToTheConsole) {
  Util::init_log("1", dir_ / "ok.log");
  ASSERT_TRUE(Util::log_channel);
  // Swap in a log that fails from now on.
  Util::log_channel = std::make_unique<Util::Out_channel>(std::fopen("/dev/full", "w"), "/dev/full");
  // Unlike the channel's own name, so the expected text shows which is which: this one stands in
  // brackets, the channel's follows "failed:".
  Util::log_file_name = "full.log";
  ::Test::Capture_stdout cap;
  // The write fails inside this call, which prints the two warnings and then the message itself.
  // The next call finds no log and prints only its text.
  Util::log_or_print("detail\n");
  Util::log_or_print("more\n");
  EXPECT_EQ(cap.text(),
            "WARNING: writing the log file [full.log] failed: /dev/full: No space left on device\n"
            "WARNING: the log is closed for the rest of the run.\n"
            "detail\nmore\n");
}

TEST_F(Logging, FailedConsoleWriteIsIgnored) {
  std::string path = dir_ / "kept.log";
  Util::command_line = {"p"};
  Util::init_log("1", path);
  // Text still buffered must go to the real stdout before descriptor 1 is pointed at the full
  // device.
  std::fflush(stdout);
  int saved = ::dup(1);
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ::dup2(full, 1);
  EXPECT_NO_THROW(Util::log_and_print("both\n"));
  EXPECT_NO_THROW(Util::log_or_print_str("x"));  // goes to the log only
  // Flushed while descriptor 1 still leads to /dev/full, so that leftovers are tried there and not
  // after the real stdout is back.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(full);
  EXPECT_EQ(::Test::read_file(path), "Varnu v 1 Log\n\n p\nboth\nx");
  // A failed console write must not close the log, whereas a failed log write does.
  EXPECT_TRUE(Util::log_channel);
}

TEST_F(Logging, ClosedPipeDoesNotKillTheProgram) {
  Util::ignore_sigpipe();
  struct sigaction sa {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &sa), 0);
  // Under the default action the write below would end the test process; otherwise it just returns
  // an error.
  EXPECT_NE(sa.sa_handler, SIG_DFL);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  std::fflush(stdout);
  int saved = ::dup(1);
  ::dup2(fds[1], 1);
  EXPECT_NO_THROW(Util::log_and_print("into a closed pipe\n"));
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fds[1]);
  Util::log_and_print("%s", "");  // the console works again
}

// Shell commands the program runs get the ordinary SIGPIPE behaviour back.
TEST_F(Logging, ChildProcessesDoNotInheritTheSigpipeSetting) {
  Util::ignore_sigpipe();
  // exec keeps ignored signals ignored but resets handled ones to the default, so the child's own
  // mask shows which way was used.
  std::FILE* p = ::popen("grep '^SigIgn' /proc/self/status", "r");
  ASSERT_TRUE(p);
  char line[256] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, p));
  ::pclose(p);
  // "SigIgn:" is 7 characters long; strtoull skips the tab after it and reads the hex mask.
  unsigned long long mask = std::strtoull(line + 7, nullptr, 16);
  // Signal s sits at bit s - 1: SIGPIPE is 13 on Linux, so bit 12, mask 0x1000.
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
}

}  // namespace
