// Util: the services every unit calls.
//
// This header holds the program-wide state, the output channels, the
// printf-style formatter, the six loggers, the little-endian field codecs
// and the small text utilities. The file layer and the parse contexts of
// the same unit have their own headers (util_file.h, util_parse.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <list>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace Util {

// ---------------------------------------------------------------------------
// Output channels

// An open output file (or the console). Writes go straight to the file and
// are flushed by the callers that need it; a failed write raises Sys_error.
class Out_channel {
 public:
  Out_channel() = default;
  // Takes ownership of `f` when `owned`; `name` is shown in errors.
  Out_channel(std::FILE* f, std::string name, bool owned = true)
      : f_(f), name_(std::move(name)), owned_(owned) {}
  Out_channel(const Out_channel&) = delete;
  Out_channel& operator=(const Out_channel&) = delete;
  Out_channel(Out_channel&& o) noexcept { *this = std::move(o); }
  Out_channel& operator=(Out_channel&& o) noexcept;
  ~Out_channel();

  // The console's standard output and standard error (never closed).
  static Out_channel& std_out();
  static Out_channel& std_err();

  bool is_open() const { return f_ != nullptr; }
  const std::string& name() const { return name_; }
  std::FILE* file() const { return f_; }

  void write(std::string_view s);
  void flush();
  // Closes an owned file (flushing it); raises Sys_error when that fails.
  void close();
  template <typename... A>
  void printf(std::string_view format, const A&... args);

 private:
  std::FILE* f_ = nullptr;
  std::string name_;
  bool owned_ = false;
};

// ---------------------------------------------------------------------------
// Formatting

// printf-style formatting into a byte string: %s %d %i %u %ld %x %X %o %c
// %f %e %g and %% with the flags - 0 + blank #, widths and precisions
// (also *). Widths and precisions count bytes, and texts may hold any byte,
// NUL included. Mismatches never fail: a number given for %s prints in
// decimal, a text given for a numeric conversion prints as text, a missing
// argument prints nothing.
namespace format_detail {
struct Arg {
  enum Kind { SIGNED, UNSIGNED, FLOAT, TEXT } kind;
  long long i = 0;           // SIGNED, UNSIGNED: the value
  unsigned long long u = 0;  // SIGNED, UNSIGNED: the value's bits at its own width
  double d = 0;
  std::string_view s;
  Arg(Kind k, long long iv, unsigned long long uv) : kind(k), i(iv), u(uv) {}
  explicit Arg(double dv) : kind(FLOAT), d(dv) {}
  explicit Arg(std::string_view sv) : kind(TEXT), s(sv) {}
};
template <typename T>
Arg make_arg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return Arg(Arg::SIGNED, v ? 1 : 0, v ? 1u : 0u);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Arg(Arg::SIGNED, static_cast<long long>(v),
               static_cast<unsigned long long>(static_cast<std::make_unsigned_t<T>>(v)));
  } else if constexpr (std::is_integral_v<T>) {
    return Arg(Arg::UNSIGNED, static_cast<long long>(v), static_cast<unsigned long long>(v));
  } else if constexpr (std::is_enum_v<T>) {
    return make_arg(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return Arg(static_cast<double>(v));
  } else if constexpr (std::is_pointer_v<T>) {
    static_assert(std::is_convertible_v<const T&, std::string_view>, "unsupported format argument");
    return Arg(v ? std::string_view(v) : std::string_view("(null)"));
  } else {
    static_assert(std::is_convertible_v<const T&, std::string_view>, "unsupported format argument");
    return Arg(std::string_view(v));
  }
}
std::string format(std::string_view fmt, const Arg* args, std::size_t n);
}  // namespace format_detail

template <typename... A>
std::string sprintf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return format_detail::format(format, nullptr, 0);
  } else {
    const format_detail::Arg a[] = {format_detail::make_arg(args)...};
    return format_detail::format(format, a, sizeof...(A));
  }
}

template <typename... A>
void Out_channel::printf(std::string_view format, const A&... args) {
  write(Util::sprintf(format, args...));
}

// ---------------------------------------------------------------------------
// Program-wide state

inline std::unique_ptr<Out_channel> log_channel;  // the debug log, if open
inline std::string log_file_name;
inline bool log_append = false;
inline bool silent = false;
inline bool modder_mode = false;
inline bool debug_mode = false;
inline bool component_warnings = false;
inline int exit_code = 0;
// Shell commands deferred to the end of the run, newest first.
inline std::list<std::string> exit_commands;
inline std::string program_version = "20600";

// ---------------------------------------------------------------------------
// Loggers. Each formats the whole message, writes it to its destinations
// (console first) and flushes each one at once.

// Writes an already formatted message; the routing of the loggers below.
void emit(const std::string& msg, bool to_console, bool to_log);

void log_and_print_str(const std::string& msg);
void log_and_print_modder_str(const std::string& msg);
void log_or_print_str(const std::string& msg);
void log_or_print_modder_str(const std::string& msg);
void log_only_str(const std::string& msg);
void log_only_modder_str(const std::string& msg);

template <typename... A>
void log_and_print(std::string_view f, const A&... a) {
  if (!silent || log_channel) log_and_print_str(sprintf(f, a...));
}
template <typename... A>
void log_and_print_modder(std::string_view f, const A&... a) {
  if (modder_mode) log_and_print_modder_str(sprintf(f, a...));
}
template <typename... A>
void log_or_print(std::string_view f, const A&... a) { log_or_print_str(sprintf(f, a...)); }
template <typename... A>
void log_or_print_modder(std::string_view f, const A&... a) {
  if (modder_mode) log_or_print_modder_str(sprintf(f, a...));
}
template <typename... A>
void log_only(std::string_view f, const A&... a) {
  if (log_channel) log_only_str(sprintf(f, a...));
}
template <typename... A>
void log_only_modder(std::string_view f, const A&... a) {
  if (modder_mode && log_channel) log_only_modder_str(sprintf(f, a...));
}

// "Warning at %s.%d\n", and marks the component as having warnings.
void set_errors(const std::string& file, int line);
// The same with the caller's own source position (the path from "src/" on).
void set_errors_here(std::source_location where = std::source_location::current());
// A compiled source path shortened to the part from its last "src/" folder.
std::string_view source_name(std::string_view path);

// The command line written into the log header: the program's name first.
inline std::vector<std::string> command_line;

// One line of standard input without its line end; End_of_file when the
// input has ended.
std::string read_line();

// Opens the debug log and writes its header; never fails.
void init_log(const std::string& version, const std::string& name);

// Writes and closes the debug log if one is open (the end of the run).
void close_log();

// Makes writes to a closed pipe fail with EPIPE instead of killing the
// program in the middle of writing a game file. The signal is caught by a
// handler that does nothing rather than set to "ignore", because an ignored
// signal stays ignored in the shell commands the program runs, and they
// must keep the ordinary behaviour.
void ignore_sigpipe();

// ---------------------------------------------------------------------------
// Little-endian field codecs. Offsets are 64-bit so that the bounds checks
// cannot overflow; out-of-range offsets and values raise Invalid_argument
// and leave the buffer unchanged.

std::int32_t int32_of_str_off(std::string_view s, std::int64_t off);
std::int32_t int_of_str_off(std::string_view s, std::int64_t off);
std::int32_t int_of_str(std::string_view s);
int short_of_str_off(std::string_view s, std::int64_t off);
int short_of_str(std::string_view s);
int byte_of_str_off(std::string_view s, std::int64_t off);
std::string get_string_of_size(std::string_view s, std::int64_t off, std::int64_t n);
// The 8-byte resource reference at `off`, cut at its first NUL.
inline std::string resref_of_str_off(std::string_view s, std::int64_t off) {
  return get_string_of_size(s, off, 8);
}

inline int signed_byte_of(int v) { return v > 127 ? v - 256 : v; }
inline int signed_short_of(int v) { return v > 32767 ? v - 65536 : v; }

std::string str_of_int32(std::int32_t v);
std::string str_of_int(std::int64_t v);
std::string str_of_short(std::int64_t v);
std::string str_of_byte(std::int64_t v);
std::string str_to_exact_size(std::string_view s, std::int64_t n);

void write_int(std::string& buf, std::int64_t off, std::int64_t v);
void write_int32(std::string& buf, std::int64_t off, std::int32_t v);
void write_short(std::string& buf, std::int64_t off, std::int64_t v);
void write_byte(std::string& buf, std::int64_t off, std::int64_t v);
void write_resref(std::string& buf, std::int64_t off, std::string_view name);

// Appending forms, for writers that build a file front to back.
void add_int(std::string& buf, std::int64_t v);
void add_short(std::string& buf, std::int64_t v);
void add_byte(std::string& buf, std::int64_t v);
void add_resref(std::string& buf, std::string_view name);

// Checks that [off, off + len) lies inside a buffer of `size` bytes (all in
// 64-bit arithmetic); used by the format readers before they allocate.
inline bool range_ok(std::int64_t off, std::int64_t len, std::int64_t size) {
  return off >= 0 && len >= 0 && off <= size && len <= size - off;
}

// ---------------------------------------------------------------------------
// Shared byte strings

// A byte string whose copies share one buffer. Tables read from game files
// hold one per entry, and entries that point at the same bytes of their
// file share one copy, so a table's memory is bounded by its file and not
// by how often its entries repeat a text. Read it as a const std::string;
// change it only by assigning a whole new value.
class Shared_string {
 public:
  Shared_string() = default;
  Shared_string(std::string s)
      : p_(s.empty() ? nullptr : std::make_shared<const std::string>(std::move(s))) {}
  Shared_string(const char* s) : Shared_string(std::string(s)) {}
  explicit Shared_string(std::string_view s) : Shared_string(std::string(s)) {}

  const std::string& str() const { return p_ ? *p_ : empty_string(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }

  std::size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  const char* data() const { return str().data(); }
  const char* c_str() const { return str().c_str(); }
  char operator[](std::size_t i) const { return str()[i]; }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return str().substr(pos, n); }
  std::size_t find(char c, std::size_t pos = 0) const { return str().find(c, pos); }
  std::size_t find(std::string_view s, std::size_t pos = 0) const { return str().find(s, pos); }
  // Whether the two hold one buffer between them (not merely equal bytes).
  bool shares_with(const Shared_string& o) const { return p_ && p_ == o.p_; }

  friend bool operator==(const Shared_string& a, const Shared_string& b) {
    return a.p_ == b.p_ || a.str() == b.str();
  }
  friend bool operator==(const Shared_string& a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend bool operator==(const Shared_string& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const Shared_string& a, const char* b) { return a.str() == b; }

 private:
  static const std::string& empty_string();
  std::shared_ptr<const std::string> p_;
};
// For test reports.
std::ostream& operator<<(std::ostream& os, const Shared_string& s);

// ---------------------------------------------------------------------------
// Text utilities

// Byte-wise upper- and lower-casing: a-z and the ISO 8859-1 small letters
// (224-246, 248-254) move by 32; every other byte stays.
inline unsigned char upper_byte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254)) return c - 32;
  return c;
}
inline unsigned char lower_byte(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222)) return c + 32;
  return c;
}
std::string uppercase(std::string_view s);
std::string lowercase(std::string_view s);
// Equal without regard to case (by the rule above).
bool equal_ci(std::string_view a, std::string_view b);

// (name without extension, extension) of a file name.
std::pair<std::string, std::string> split(std::string_view name);
// The text without its first and last character.
std::string strip(std::string_view s);
template <typename T>
T value_of_option(const std::optional<T>& v) {
  if (!v) throw Failure("value_of_option None");
  return *v;
}
inline bool bool_xor(bool a, bool b) { return a != b; }

// Every run of CR bytes becomes one CR.
std::string collapse_cr(std::string_view s);

}  // namespace Util
