// Captures what the loggers write: while alive, messages go into a
// temporary debug log and not to the console.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/util.h"

class Log_capture {
 public:
  Log_capture() : file_(std::tmpfile()), was_silent_(Util::silent) {
    Util::log_channel = std::make_unique<Util::Out_channel>(file_, "captured log", false);
    Util::silent = true;
  }
  ~Log_capture() {
    Util::log_channel.reset();
    Util::silent = was_silent_;
    std::fclose(file_);
  }
  Log_capture(const Log_capture&) = delete;
  Log_capture& operator=(const Log_capture&) = delete;

  // Everything logged so far.
  std::string text() const {
    std::fflush(file_);
    std::string r;
    std::rewind(file_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) r.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return r;
  }

 private:
  std::FILE* file_;
  bool was_silent_;
};
