// The lexer buffer: the whole input of one lexer run and the lexer's place
// in it.
//
// How the program's lexers are written (one way for all of them):
//
//   Every lexer is a re2c source `name.re` beside its unit; the build turns
//   it into generated/name.cpp. A lexer rule is a function taking the
//   buffer, e.g.  Parsing::token Idslexer::initial(Lexbuf& lb),  and all of
//   its state lives in the buffer and in its own locals, never in statics:
//   a parse may start inside another parse's semantic action and must not
//   disturb the outer lexer. Each re2c block begins with
//
//       /*!include:re2c "core/lexbuf.re2c" */
//
//   (before the first block) which makes re2c scan bytes from lb.cur up to
//   lb.lim with lb.mar as its backtracking marker (so the buffer parameter
//   of every rule function is named lb). The buffer holds the
//   whole input, so there is no refilling; the byte after the text is a
//   NUL sentinel and the rule `$` matches the end of input, while a NUL
//   byte inside the text is an ordinary byte. A rule function calls
//   lb.start_token() before matching; the token's text is then
//   lb.lexeme(). Every rule keeps the parse context's position up to date
//   (Util::str_adj, Util::newline, Util::tab, see util_parse.h). Nested
//   constructs (block comments) are loops or recursive rule functions over
//   the same buffer. Longest match wins, the first rule among equals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Lexbuf {
 public:
  // A buffer over a text (the whole contents of a file, or a text to parse).
  explicit Lexbuf(std::string text) : text_(std::move(text)) { reset(); }
  // The buffer points into its own text: it is neither copied nor moved.
  Lexbuf(const Lexbuf&) = delete;
  Lexbuf& operator=(const Lexbuf&) = delete;

  // The scanner's registers, used by the generated lexers.
  const char* cur;  // the next byte to read
  const char* mar;  // backtracking marker
  const char* lim;  // the end of the text (a NUL byte is stored there)
  const char* tok;  // the start of the current token

  void start_token() { tok = cur; }
  // The text of the token just matched.
  std::string_view lexeme() const { return {tok, static_cast<size_t>(cur - tok)}; }
  // Byte offsets of the current token's start and end, and of the cursor.
  std::int64_t lexeme_start() const { return tok - text_.data(); }
  std::int64_t lexeme_end() const { return cur - text_.data(); }
  std::int64_t position() const { return cur - text_.data(); }
  bool at_end() const { return cur >= lim; }

  const std::string& text() const { return text_; }
  // Goes back to the start of the text.
  void reset() {
    cur = mar = tok = text_.data();
    lim = text_.data() + text_.size();
  }

 private:
  std::string text_;
};
