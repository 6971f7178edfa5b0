// Parse contexts and the one error report of every language.
//
// Every lexer keeps the reading position (file, line, column) of the input
// it works on in the current parse context, the top of a program-wide
// stack; nested parses (a D file read while a TP2 file is being parsed, a
// trigger text checked inside a D file) push and pop their own. Lexer and
// parser errors are reported from the current context and raise
// Parsing::Parse_error.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/errors.h"
#include "core/lexbuf.h"
#include "core/stats.h"
#include "core/util.h"

namespace Util {

struct parse_context {
  int line = 1;
  int column = 0;  // just after the last character counted
  int delta = 0;   // characters counted since the last line end (tabs do not count)
  std::string file;
  Lexbuf* lexbuf = nullptr;  // where a report takes the current token's text from
  bool warning = false;      // report errors as WARNING instead of ERROR
};

// The contexts, innermost last.
std::size_t context_depth();

// Pushes a fresh context (line 1, column 0) over `lexbuf`, which must
// outlive it.
void push_context(const std::string& file, Lexbuf& lexbuf);
// Removes the innermost context; with none, says so and does nothing else.
void pop_context();
// The innermost context; with none, says so and fails.
parse_context& the_context();

// A buffer over the whole file `file` (read quietly: a file that cannot be
// read is the caller's Sys_error) with a context pushed for it.
std::unique_ptr<Lexbuf> lex_init(const std::string& file);
// A buffer over `text` with a context pushed for it.
std::unique_ptr<Lexbuf> lex_init_from_string(const std::string& file, std::string text);
// The same for a text that stands inside the current input (a trigger list
// inside a D file): the new context continues the current line, from the
// column where the current line's counted text began, and its errors are
// warnings.
std::unique_ptr<Lexbuf> lex_init_from_internal_string(const std::string& file, std::string text);

// Pops the context pushed by one of the above when the scope ends, however
// it ends.
class Context_scope {
 public:
  explicit Context_scope(std::unique_ptr<Lexbuf> lb) : lb_(std::move(lb)) {}
  ~Context_scope() { pop_context(); }
  Context_scope(const Context_scope&) = delete;
  Context_scope& operator=(const Context_scope&) = delete;
  Lexbuf& lexbuf() { return *lb_; }

 private:
  std::unique_ptr<Lexbuf> lb_;
};

// The counters every lexer rule calls: a line end, a tab, any other match.
void newline();
void tab();
void str_adj(Lexbuf& lb);

// Whether input errors are reported (set by every parse_file).
inline bool report_input_errors = true;

// The report: "[file] KIND ERROR|WARNING msg at line L column A-B", the text
// near the error and the message (only when reporting is on); then raises
// Parsing::Parse_error.
[[noreturn]] void input_error(std::string_view kind, std::string_view msg);
[[noreturn]] void lex_error(std::string_view msg);
[[noreturn]] void parse_error(std::string_view msg);
// The error function of every grammar's tables.
[[noreturn]] void parse_error_fn(const std::string& msg);

// An integer written as [-]digits, 0x.., 0o.., 0b.. (underscores after the
// first digit ignored); anything else is the parse error "Not An Integer".
int my_int_of_string(std::string_view text);
// The same reading without a report: nullopt when the text is no integer.
// With wrap_decimal, a decimal may also be 2147483648, which reads as
// -2147483648 (the reading of integer literals in TP2 values and options).
std::optional<int> int_of_string_opt(std::string_view text, bool wrap_decimal = false);

// What parse_file reads: a file (an in-memory file of that name first, else
// the file on disk) or a text with the name used in messages.
struct parse_file_source {
  std::string name;
};
struct parse_string_source {
  std::string name;
  std::string text;
};
using parse_source = std::variant<parse_file_source, parse_string_source>;
inline parse_source File(std::string name) { return parse_file_source{std::move(name)}; }
inline parse_source String(std::string name, std::string text) {
  return parse_string_source{std::move(name), std::move(text)};
}
const std::string& source_name(const parse_source& src);

namespace detail {
// One run of parse_file: prepares the buffer and context, and finishes.
class Parse_run {
 public:
  Parse_run(bool report, const parse_source& src);
  Lexbuf& lexbuf() { return *lb_; }
  void succeeded();
  void failed();  // inside a catch: reports the error being handled

 private:
  std::string name_;
  std::unique_ptr<Lexbuf> lb_;
  bool report_;
};
}  // namespace detail

// Parses a whole file or text with `parser` (a function of a lexer buffer)
// under the timing label `reason`. On success says "[name] parsed" in
// modder mode; on failure reports the position, says "ERROR: parsing [name]:
// error" when `report`, and passes the parser's error on. The result type
// is deduced from the parser unless given as T.
template <class T = void, class F>
auto parse_file(bool report, const parse_source& src, const std::string& reason, F&& parser) {
  using R = std::conditional_t<std::is_void_v<T>, std::invoke_result_t<F&, Lexbuf&>, T>;
  detail::Parse_run run(report, src);
  std::optional<R> result;
  try {
    Stats::time(reason, [&] { result.emplace(parser(run.lexbuf())); });
  } catch (...) {
    run.failed();
    throw;
  }
  run.succeeded();
  return R(std::move(*result));
}

}  // namespace Util
