// Helpers shared by the test executables: temporary folders, whole-file
// reads and writes, and running the built program as a process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Test {

// A fresh temporary folder, removed with everything in it when destroyed.
class Temp_dir {
 public:
  Temp_dir();
  ~Temp_dir();
  Temp_dir(const Temp_dir&) = delete;
  Temp_dir& operator=(const Temp_dir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Writes a file, creating its parent folders.
void write_file(const std::string& path, const std::string& bytes);
// Reads a whole file; fails the test when it cannot.
std::string read_file(const std::string& path);
bool exists(const std::string& path);

// The printed form of what `f` throws ("Failure(\"...\")"), or "" when it
// returns normally.
std::string error_of(const std::function<void()>& f);

struct Run_result {
  std::string out;
  std::string err;
  int code = -1;
};

// Runs the built varnu with `args` in folder `cwd`, standard input from
// `input`, and the extra environment settings `env` ("NAME=value"; "NAME"
// alone removes the variable).
Run_result run_varnu(const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input = "", const std::vector<std::string>& env = {});
// Runs the program file `path` (found from `cwd` when relative) with the
// words `words`, the first being the name the program sees as its own.
Run_result run_program(const std::string& path, const std::vector<std::string>& words, const std::string& cwd,
                       const std::string& input = "", const std::vector<std::string>& env = {});

// Runs the built varnu with its standard input and standard error on a
// terminal of its own (standard output still goes to `out`). Whenever the
// program prints `prompt`, the test answers with Enter the first `answers`
// times, then ends the input (Ctrl-D). `err` is what the terminal showed,
// without the terminal's line-end translation. `env` as for run_varnu.
Run_result run_varnu_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                                 const std::string& prompt, int answers,
                                 const std::vector<std::string>& env = {});

// A run of the built varnu that goes on beside the test (standard input
// empty). Destroyed while running, it is killed.
class Running {
 public:
  Running(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {});
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  // Waits until the run has stopped (SIGSTOP) or ended; true when stopped.
  bool wait_stopped();
  void resume();
  // Whether it has ended (without waiting).
  bool ended();
  // What it has written to standard output so far.
  std::string out_so_far() const;
  // Waits for the end.
  Run_result wait();

 private:
  Temp_dir io_;
  int pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

}  // namespace Test
