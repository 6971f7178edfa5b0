// Parse contexts, the input-error report, integer reading and the driver
// that parses a whole file or text.

#include "core/util_parse.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>

#include "core/case_ins.h"
#include "core/util_file.h"

namespace Util {

namespace {
// A deque keeps references to the outer contexts valid while inner parses
// push and pop theirs.
std::deque<parse_context>& contexts() {
  // Built on first use and shared by all parses of the program, with no lock around it.
  static std::deque<parse_context> stack;
  return stack;
}
}  // namespace

std::size_t context_depth() { return contexts().size(); }

void push_context(const std::string& file, Lexbuf& lexbuf) {
  parse_context c;
  c.file = file;
  c.lexbuf = &lexbuf;
  contexts().push_back(std::move(c));
}

// An empty stack is reported but not thrown, because the destructor of Context_scope calls this
// and an exception leaving it would end the program.
void pop_context() {
  if (contexts().empty()) {
    log_and_print("ERROR: no current parsing context to pop!\n");
    return;
  }
  contexts().pop_back();
}

parse_context& the_context() {
  if (contexts().empty()) {
    log_and_print("ERROR: no current parsing context\n");
    // This is a Failure and not a Parse_error, since input_error itself needs a context to report
    // from.
    throw Failure("no current parsing context");
  }
  return contexts().back();
}

namespace {
// The whole file, read quietly: a file that cannot be opened or read is
// the caller's Sys_error, with no report.
std::string read_whole_file(const std::string& name) {
  int fd = Case_ins::unix_open(Case_ins::backslash_to_slash(name), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw sys_error(name);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // The error number is saved first, as close may overwrite it.
      int err = errno;
      ::close(fd);
      throw sys_error(name, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}
}  // namespace

std::unique_ptr<Lexbuf> lex_init(const std::string& file) {
  // The file is read before the push, so a read error leaves the stack as it was.
  auto lb = std::make_unique<Lexbuf>(read_whole_file(file));
  push_context(file, *lb);
  // The context holds a plain pointer to the buffer, which stays good while the unique_ptr is
  // handed on. The context has to be popped before the buffer is destroyed.
  return lb;
}

std::unique_ptr<Lexbuf> lex_init_from_string(const std::string& file, std::string text) {
  auto lb = std::make_unique<Lexbuf>(std::move(text));
  push_context(file, *lb);
  return lb;
}

std::unique_ptr<Lexbuf> lex_init_from_internal_string(const std::string& file, std::string text) {
  const parse_context& outer = the_context();
  int line = outer.line;
  // With the outer column at 30 and delta at 12, the inner text starts at column 18. The values
  // are taken before the push, which makes the new context the current one.
  int column = outer.column - outer.delta;
  auto lb = std::make_unique<Lexbuf>(std::move(text));
  push_context(file, *lb);
  parse_context& c = contexts().back();
  c.line = line;
  c.column = column;
  c.delta = 0;
  c.warning = true;
  return lb;
}

void newline() {
  parse_context& c = the_context();
  c.line++;
  c.column = 1;
  c.delta = 0;
}

void tab() {
  parse_context& c = the_context();
  // Moves to the next multiple of 8, and by a full 8 from a multiple: 3 becomes 8, 8 becomes 16.
  c.column = c.column - (c.column % 8) + 8;
}

void str_adj(Lexbuf& lb) {
  parse_context& c = the_context();
  // A report takes its near text from this buffer, so the context is pointed at the one that
  // matched last.
  c.lexbuf = &lb;
  // Each line feed starts a new line at column 1; every other byte moves
  // one column on. Long delimited texts are counted in one pass.
  const std::string_view s = lb.lexeme();
  const std::size_t last = s.rfind('\n');
  if (last == std::string_view::npos) {
    c.column += static_cast<int>(s.size());
    c.delta += static_cast<int>(s.size());
    return;
  }
  // For "ab\ncd\nxyz" the line grows by 2, the column becomes 4 and delta 3, which input_error
  // then shows as columns 1-3.
  c.line += static_cast<int>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(last) + 1, '\n'));
  const int after = static_cast<int>(s.size() - last - 1);
  c.column = 1 + after;
  c.delta = after;
}

void input_error(std::string_view kind, std::string_view msg) {
  const parse_context& c = the_context();
  if (report_input_errors) {
    std::string near = c.lexbuf ? std::string(c.lexbuf->lexeme()) : std::string();
    log_and_print("\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n", c.file,
                  std::string(kind), c.warning ? "WARNING" : "ERROR", c.line, c.column - c.delta,
                  c.column - 1, near, std::string(msg));
  }
  throw Parsing::Parse_error();
}

void lex_error(std::string_view msg) { input_error("LEXER", msg); }
void parse_error(std::string_view msg) { input_error("PARSE", msg); }
void parse_error_fn(const std::string& msg) { input_error("PARSE", msg); }

std::optional<int> int_of_string_opt(std::string_view s, bool wrap_decimal) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    i++;
  }
  unsigned base = 10;
  // Only a letter after the 0 changes the base, so "010" is decimal 10. A bare "0x" passes here
  // but fails the first-digit test below.
  if (i + 1 < s.size() && s[i] == '0') {
    switch (s[i + 1]) {
      case 'x': case 'X': base = 16; break;
      case 'o': case 'O': base = 8; break;
      case 'b': case 'B': base = 2; break;
      default: break;
    }
    if (base != 10) i += 2;
  }
  auto digit = [base](char ch) -> int {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return -1;
    // A digit too large for the base is refused, such as 8 in octal or f in decimal.
    return d < static_cast<int>(base) ? d : -1;
  };
  // Decimal numbers must fit a signed 32-bit integer (or, wrapping, reach
  // 2147483648 either way); the other bases may use all 32 bits
  // (0xFFFFFFFF is -1), as the games' files write them.
  const std::uint64_t limit = base != 10 ? 0xFFFFFFFFull
                              : (neg || wrap_decimal) ? 0x80000000ull
                                                      : 0x7FFFFFFFull;
  // Requiring a digit here turns away the empty text, a lone "-" and a leading underscore.
  if (i >= s.size() || digit(s[i]) < 0) return std::nullopt;
  std::uint64_t v = 0;
  for (; i < s.size(); i++) {
    if (s[i] == '_') continue;
    int d = digit(s[i]);
    if (d < 0) return std::nullopt;
    v = v * base + static_cast<unsigned>(d);
    // Testing after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow, whatever the length of the text.
    if (v > limit) return std::nullopt;
  }
  std::uint32_t u = static_cast<std::uint32_t>(v);
  // Negating as unsigned is defined for every value: "-0x1" becomes 0xFFFFFFFF and then -1, and
  // "-2147483648" stays 0x80000000, the smallest int.
  if (neg) u = 0u - u;
  return static_cast<std::int32_t>(u);
}

int my_int_of_string(std::string_view text) {
  if (auto v = int_of_string_opt(text)) return *v;
  // parse_error does not return, so no value is needed here. It reports from the current context,
  // so one must have been pushed.
  parse_error("Not An Integer");
}

const std::string& source_name(const parse_source& src) {
  // The reference points into src and lives no longer than it; Parse_run therefore keeps its own
  // copy.
  return std::visit([](const auto& s) -> const std::string& { return s.name; }, src);
}

namespace detail {

Parse_run::Parse_run(bool report, const parse_source& src) : name_(source_name(src)), report_(report) {
  report_input_errors = report;
  if (auto* s = std::get_if<parse_string_source>(&src)) {
    lb_ = std::make_unique<Lexbuf>(s->text);
  } else if (const std::string* text = find_builtin_file(name_)) {
    lb_ = std::make_unique<Lexbuf>(*text);
  } else {
    lb_ = std::make_unique<Lexbuf>(read_whole_file(name_));
  }
  // The push comes last, so a file that cannot be read leaves no context behind. parse_file builds
  // the run outside its try block, and such an error reaches the caller without passing through
  // failed.
  push_context(name_, *lb_);
}

// Exactly one of succeeded and failed must run after construction, as each pops the context pushed
// there.
void Parse_run::succeeded() {
  pop_context();
  log_or_print_modder("[%s] parsed\n", name_);
}

void Parse_run::failed() {
  std::string msg = printed_current_error();
  try {
    // Called only for its report, which needs the context still in place. The Parse_error it
    // raises is dropped, and parse_file then rethrows the original error.
    input_error("", msg);
  } catch (const Parsing::Parse_error&) {
  }
  pop_context();
  if (report_) log_and_print("ERROR: parsing [%s]: %s\n", name_, msg);
}

}  // namespace detail

}  // namespace Util
