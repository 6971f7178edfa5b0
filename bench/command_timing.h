// Timing whole commands as processes, for the benchmarks that compare the
// program with cp and cat in the same run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"

namespace Bench {

// The built program (the one next to the benchmarks).
inline const std::string varnu = VARNU_EXE;

// The text in single quotes for the shell.
inline std::string quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Seconds the shell command took; it must succeed. A command too long to
// be one argument of the shell is run from a script file.
inline double time_command(const std::string& command) {
  std::string run = command;
  std::string script;
  if (command.size() > 100000) {
    char name[] = "/tmp/varnu-bench-command-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0 || ::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
      throw Failure("cannot write a command script");
    ::close(fd);
    script = name;
    run = "sh " + script;
  }
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(run.c_str());
  if (!script.empty()) ::unlink(script.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (rc != 0) throw Failure("command failed: " + command.substr(0, 200));
  return s;
}

// Writes a file of the fixture (its folder made first), outside the
// program's own file layer.
inline void write_plain(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) throw Failure("cannot write " + path);
  std::fclose(f);
}

// The times of several rounds of one command.
struct Figures {
  std::vector<double> times;
  double best() const { return *std::min_element(times.begin(), times.end()); }
  double median() const {
    std::vector<double> t = times;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
};

}  // namespace Bench
