#include "test_support.h"

#include "core/errors.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Test {

Temp_dir::Temp_dir() {
  std::string tmpl = (fs::temp_directory_path() / "varnu-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

Temp_dir::~Temp_dir() {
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
  ss << f.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) { return fs::exists(path); }

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return printed_error(e);
  }
  return "";
}


namespace {

pid_t start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const Temp_dir& io, const std::string& input) {
  std::string in_path = io / "stdin", out_path = io / "stdout", err_path = io / "stderr";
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
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    std::string exe = program;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

Run_result result_of(const Temp_dir& io, int status) {
  Run_result r;
  r.out = read_file(io / "stdout");
  r.err = read_file(io / "stderr");
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace

Run_result run_varnu(const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input, const std::vector<std::string>& env) {
  return run_program(VARNU_EXE, args, cwd, input, env);
}

Run_result run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& input, const std::vector<std::string>& env) {
  Temp_dir io;
  pid_t pid = start(program, args, cwd, env, io, input);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result_of(io, status);
}

Running::Running(const std::vector<std::string>& args, const std::string& cwd,
                 const std::vector<std::string>& env)
    : pid_(start(VARNU_EXE, args, cwd, env, io_, "")) {}

Running::~Running() {
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
}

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
  if (::waitpid(pid_, &st, WNOHANG) == pid_ && (WIFEXITED(st) || WIFSIGNALED(st))) {
    status_ = st;
    ended_ = true;
  }
  return ended_;
}

std::string Running::out_so_far() const { return read_file(io_ / "stdout"); }

Run_result Running::wait() {
  while (!ended_) {
    if (::waitpid(pid_, &status_, 0) != pid_) break;
    if (WIFEXITED(status_) || WIFSIGNALED(status_)) ended_ = true;
  }
  return result_of(io_, status_);
}

}  // namespace Test
