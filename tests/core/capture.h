// Captures what the program writes on its standard output (file
// descriptor 1) while an object of this type lives.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/util.h"

namespace Test {

class Capture_stdout {
 public:
  Capture_stdout() {
    std::fflush(stdout);
    char tmpl[] = "/tmp/varnu_capture_XXXXXX";
    fd_ = ::mkstemp(tmpl);
    path_ = tmpl;
    saved_ = ::dup(1);
    ::dup2(fd_, 1);
  }
  ~Capture_stdout() { finish(); }
  Capture_stdout(const Capture_stdout&) = delete;
  Capture_stdout& operator=(const Capture_stdout&) = delete;

  // Stops capturing (once) and returns everything written so far.
  std::string text() {
    finish();
    return text_;
  }

 private:
  void finish() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (f) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text_.append(buf, n);
      std::fclose(f);
    }
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  int fd_ = -1;
  int saved_ = -1;
  std::string path_;
  std::string text_;
};

// Resets the program-wide switches of the loggers to their start values,
// closing any log left open by an earlier test.
inline void reset_logger_state() {
  Util::close_log();
  Util::log_file_name.clear();
  Util::log_append = false;
  Util::silent = false;
  Util::modder_mode = false;
  Util::component_warnings = false;
}

}  // namespace Test
