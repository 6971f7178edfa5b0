/*
 * Runs programs as child processes for tests and gathers their output and exit codes, beside small
 * helpers for files and temporary folders. A child's standard streams are files in a temporary
 * folder, so a full pipe cannot block it and the output is read back once it has ended. start()
 * forks and exec_program() replaces the child; run_program() then waits at once, while Running
 * keeps the process id so that a test can watch the child stop, resume it or poll it. The terminal
 * variant instead serves input and errors through a pseudo-terminal and answers prompts as they
 * arrive.
 */
#include "test_support.h"

#include "core/errors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Test {

Temp_dir::Temp_dir() {
  std::string tmpl = (fs::temp_directory_path() / "varnu-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so tmpl holds the real folder name only after
  // this call.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

Temp_dir::~Temp_dir() {
  // Errors go into ec because a destructor must not throw. Each entry gets its permissions before
  // the iterator advances, since advancing is what opens a folder to descend into it.
  std::error_code ec;
  // Make read-only folders removable again.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  // Inserting an empty file's buffer sets failbit on ss, yet ss.str() still returns an empty
  // string, so an empty file is no error.
  ss << f.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) { return fs::exists(path); }

// An empty result means that f threw nothing; exceptions not derived from std::exception pass
// through to the caller.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return printed_error(e);
  }
  return "";
}


namespace {

// In a forked child: the folder, the environment settings ("NAME=value";
// "NAME" alone removes it), then the program file `path` with the words
// `words` (the first the name it sees as its own).
[[noreturn]] void exec_program(const std::string& path, const std::vector<std::string>& words,
                               const std::string& cwd, const std::vector<std::string>& env) {
  // A relative `path` is resolved after this change of folder. _exit skips the exit handlers and
  // stdio buffers copied from the parent, which would otherwise run or be written twice.
  if (::chdir(cwd.c_str()) != 0) ::_exit(127);
  for (const auto& e : env)
    if (e.find('=') == std::string::npos) ::unsetenv(e.c_str());
    else ::putenv(const_cast<char*>(e.c_str()));
  // execv takes mutable, null-terminated words. The pointers refer into `copy`, so it must not
  // change once they are taken.
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  ::_exit(127);
}

// The built varnu's words for `args`.
std::vector<std::string> varnu_words(const std::vector<std::string>& args) {
  std::vector<std::string> words{VARNU_EXE};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// The same for the built varnu with `args`.
[[noreturn]] void exec_varnu(const std::vector<std::string>& args, const std::string& cwd,
                             const std::vector<std::string>& env) {
  exec_program(VARNU_EXE, varnu_words(args), cwd, env);
}

// Starts `path` with `words`.
pid_t start(const std::string& path, const std::vector<std::string>& words, const std::string& cwd,
            const std::vector<std::string>& env, const Temp_dir& io, const std::string& input) {
  std::string in_path = io / "stdin", out_path = io / "stdout", err_path = io / "stderr";
  // The input is complete before the fork, so the child reads it all and then meets end of file.
  write_file(in_path, input);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    exec_program(path, words, cwd, env);
  }
  return pid;
}

Run_result result_of(const Temp_dir& io, int status) {
  Run_result r;
  r.out = read_file(io / "stdout");
  r.err = read_file(io / "stderr");
  // A normal exit with 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace

Run_result run_program(const std::string& path, const std::vector<std::string>& words, const std::string& cwd,
                       const std::string& input, const std::vector<std::string>& env) {
  Temp_dir io;
  pid_t pid = start(path, words, cwd, env, io, input);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result_of(io, status);
}

Run_result run_varnu(const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input, const std::vector<std::string>& env) {
  return run_program(VARNU_EXE, varnu_words(args), cwd, input, env);
}

// start() already uses io_, so io_ must be declared before pid_ in the class.
Running::Running(const std::vector<std::string>& args, const std::string& cwd,
                 const std::vector<std::string>& env)
    : pid_(start(VARNU_EXE, varnu_words(args), cwd, env, io_, "")) {}

// The ended_ check keeps the signal from a process id that was already reaped and may be reused.
// SIGKILL also ends a stopped child, and waiting here lets io_ be removed only after it is gone.
Running::~Running() {
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
}

// Blocks until the child stops or ends. An ending is reaped here, so its status stays in status_
// for wait().
bool Running::wait_stopped() {
  if (ended_) return false;
  ::waitpid(pid_, &status_, WUNTRACED);
  if (WIFSTOPPED(status_)) return true;
  ended_ = true;
  return false;
}

void Running::resume() { ::kill(pid_, SIGCONT); }

bool Running::ended() {
  if (ended_) return true;
  int st = 0;
  // WNOHANG returns 0 while the child runs. A successful call reaps it, so the status must be
  // kept: it cannot be fetched again.
  if (::waitpid(pid_, &st, WNOHANG) == pid_ && (WIFEXITED(st) || WIFSIGNALED(st))) {
    status_ = st;
    ended_ = true;
  }
  return ended_;
}

// Shows only what the child has written to the file, not what its own buffers still hold.
std::string Running::out_so_far() const { return read_file(io_ / "stdout"); }

Run_result Running::wait() {
  while (!ended_) {
    if (::waitpid(pid_, &status_, 0) != pid_) break;
    if (WIFEXITED(status_) || WIFSIGNALED(status_)) ended_ = true;
  }
  return result_of(io_, status_);
}

Run_result run_varnu_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                                 const std::string& prompt, int answers, const std::vector<std::string>& env) {
  Temp_dir io;
  std::string out_path = io / "stdout";
  // O_NOCTTY keeps the test process from adopting this terminal; O_CLOEXEC keeps the master end
  // out of the program being run.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no terminal");
  std::string slave_name = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    int slave = ::open(slave_name.c_str(), O_RDWR);
    if (slave < 0) ::_exit(127);
    // Bytes pass unchanged and typed answers are not echoed.
    struct termios t;
    ::tcgetattr(slave, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(slave, TCSANOW, &t);
    // Standard output bypasses the terminal, so prompts are recognised only in what the child
    // writes to the terminal, such as standard error.
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(slave, 0);
    ::dup2(out, 1);
    ::dup2(slave, 2);
    exec_varnu(args, cwd, env);
  }
  Run_result r;
  int prompts = 0;
  // A program that waits for input it was never sent is stopped after a
  // minute (far beyond any normal run) so that the test fails, not hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // The 200 ms limit lets the deadline be checked even when the child is silent.
    int ready = ::poll(&p, 1, 200);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (ready <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program has closed the terminal
    r.err.append(buf, static_cast<std::size_t>(n));
    int seen = 0;
    // Counting over the whole text finds a prompt split between two reads. `prompt` must not be
    // empty, or the search would not advance.
    for (std::size_t at = 0; (at = r.err.find(prompt, at)) != std::string::npos; at += prompt.size()) ++seen;
    for (; prompts < seen; ++prompts) {
      // With `answers` 2, the first two prompts get a newline and the third gets Ctrl-D, which the
      // terminal turns into end of file.
      const char* answer = prompts < answers ? "\n" : "\x04";
      if (::write(master, answer, 1) != 1) break;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  r.out = read_file(out_path);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace Test
