// Output channels, the loggers and the debug log.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "core/case_ins.h"
#include "core/util.h"

namespace Util {

Out_channel& Out_channel::operator=(Out_channel&& o) noexcept {
  if (this != &o) {
    if (owned_ && f_) std::fclose(f_);
    f_ = o.f_;
    name_ = std::move(o.name_);
    owned_ = o.owned_;
    o.f_ = nullptr;
    o.owned_ = false;
  }
  return *this;
}

Out_channel::~Out_channel() {
  if (owned_ && f_) std::fclose(f_);
}

Out_channel& Out_channel::std_out() {
  static Out_channel c(stdout, "<stdout>", false);
  return c;
}

Out_channel& Out_channel::std_err() {
  static Out_channel c(stderr, "<stderr>", false);
  return c;
}

void Out_channel::write(std::string_view s) {
  if (!f_) throw Sys_error("Bad file descriptor");
  if (s.empty()) return;
  if (std::fwrite(s.data(), 1, s.size(), f_) != s.size()) throw sys_error(name_);
}

void Out_channel::flush() {
  if (f_ && std::fflush(f_) != 0) throw sys_error(name_);
}

void Out_channel::close() {
  if (!f_) return;
  std::FILE* f = f_;
  f_ = nullptr;
  if (owned_) {
    owned_ = false;
    if (std::fclose(f) != 0) throw sys_error(name_);
  } else {
    std::fflush(f);
  }
}

// A failed write to the console is ignored: the message is lost, but the
// work that produced it (perhaps a rollback) must go on. A failed write to
// the debug log closes and disables the log after one warning on the
// console, for the same reason.
static void write_console(const std::string& msg) {
  try {
    auto& out = Out_channel::std_out();
    out.write(msg);
    out.flush();
  } catch (const Varnu_error&) {
    // Drop what could not be written, so that it is not retried (and
    // failed again) with every later message.
#if defined(__GLIBC__)
    __fpurge(stdout);
#endif
    std::clearerr(stdout);
  }
}

// Whether the message reached the log.
static bool write_log(const std::string& msg) {
  if (!log_channel) return false;
  try {
    log_channel->write(msg);
    log_channel->flush();
    return true;
  } catch (const Varnu_error& e) {
    std::unique_ptr<Out_channel> dead = std::move(log_channel);
    std::string name = log_file_name;
    log_file_name.clear();
    try {
      dead->close();
    } catch (const Varnu_error&) {
    }
    write_console("WARNING: writing the log file [" + name + "] failed: " + e.message() +
                  "\nWARNING: the log is closed for the rest of the run.\n");
    return false;
  }
}

void emit(const std::string& msg, bool to_console, bool to_log) {
  if (to_console) write_console(msg);
  if (to_log) write_log(msg);
}

void log_and_print_str(const std::string& msg) { emit(msg, !silent, log_channel != nullptr); }

void log_and_print_modder_str(const std::string& msg) {
  if (modder_mode) emit(msg, !silent, log_channel != nullptr);
}

// A message meant for the log when there is one goes to the console when
// the log fails on it, as it would with no log.
void log_or_print_str(const std::string& msg) {
  if (!write_log(msg)) write_console(msg);
}

void log_or_print_modder_str(const std::string& msg) {
  if (modder_mode) log_or_print_str(msg);
}

void log_only_str(const std::string& msg) { emit(msg, false, log_channel != nullptr); }

void log_only_modder_str(const std::string& msg) {
  if (modder_mode) emit(msg, false, log_channel != nullptr);
}

void set_errors(const std::string& file, int line) {
  log_and_print("Warning at %s.%d\n", file, line);
  component_warnings = true;
}

std::string_view source_name(std::string_view path) {
  auto k = path.rfind("src/");
  if (k != std::string_view::npos && (k == 0 || path[k - 1] == '/')) return path.substr(k);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void set_errors_here(std::source_location where) {
  set_errors(std::string(source_name(where.file_name())), static_cast<int>(where.line()));
}

void init_log(const std::string& version, const std::string& name) {
  std::string path = Case_ins::backslash_to_slash(name);
  // Not inherited by the programs the run starts or hands over to.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (log_append ? O_APPEND : O_TRUNC);
  mode_t mode = log_append ? 0777 : 0666;
  auto warn = [&](int err) {
    // No line end and no flush: the next console output continues the line.
    std::string msg = "WARNING: unable to open log file [" + name + "]: " + std::strerror(err);
    std::fwrite(msg.data(), 1, msg.size(), stdout);
  };
  int fd = Case_ins::unix_open(path, flags, mode);
  if (fd < 0) return warn(errno);
  std::FILE* f = ::fdopen(fd, log_append ? "a" : "w");
  if (!f) {
    int err = errno;
    ::close(fd);
    return warn(err);
  }
  log_channel = std::make_unique<Out_channel>(f, path, true);
  log_file_name = name;
  std::string header = "Varnu v " + version + " Log\n\n";
  for (const auto& w : command_line) header += " " + w;
  header += "\n";
  log_only_str(header);
}

void close_log() {
  if (!log_channel) return;
  std::unique_ptr<Out_channel> c = std::move(log_channel);
  try {
    c->close();
  } catch (const Varnu_error&) {
  }
}

static void on_sigpipe(int) {}

void ignore_sigpipe() {
  struct sigaction sa {};
  sa.sa_handler = on_sigpipe;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &sa, nullptr);
}

std::string read_line() {
  std::string line;
  if (!std::getline(std::cin, line)) throw End_of_file();
  return line;
}

}  // namespace Util
