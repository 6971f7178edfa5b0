// The lexer core of TP2 sources, shared by the GLR lexer (Tlexer) and the
// LALR lexer (Toldlexer); see core/lexbuf.h for how lexers are written.
//
// The rules: comments (block comments nest), blanks, the symbols, sounds in
// brackets, texts in tildes, double quotes or percent signs (no escapes, may
// span lines), long strings between five tildes, inlined files between a
// line of eight "<" and eight ">", string references #N, @N and !N, words.
// The longest match wins. Every matched lexeme is counted in the parse
// context's position before anything else happens; inside comments, long
// strings and inlined files only line ends are counted.
//
// The position is kept here with the same arithmetic as Util::str_adj,
// Util::tab and Util::newline, on the context fetched once per token: a
// lexeme without a line end moves the column by its length, one with line
// ends counts them and restarts the column after the last.

#include <cstdint>
#include <cstring>
#include <string>

#include "core/util_parse.h"
#include "tp2/tlexer.h"

/*!include:re2c "core/lexbuf.re2c" */

namespace {

using Tlexer::kind;
using Tlexer::token;
using Ctx = Util::parse_context;

// Counts the bytes [p, e) as Util::str_adj counts a lexeme.
inline void account(Ctx& c, const char* p, const char* e) {
  const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
  if (!nl) {
    int n = static_cast<int>(e - p);
    c.column += n;
    c.delta += n;
    return;
  }
  do {
    c.line++;
    p = static_cast<const char*>(nl) + 1;
    nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
  } while (nl);
  int n = static_cast<int>(e - p);
  c.column = 1 + n;
  c.delta = n;
}

// Util::str_adj of the current lexeme.
inline void adj(Ctx& c, Lexbuf& lb) {
  c.lexbuf = &lb;
  account(c, lb.tok, lb.cur);
}

// The same for a lexeme that cannot hold a line end (a symbol, a word, a
// reference, blanks).
inline void adj_line(Ctx& c, Lexbuf& lb) {
  c.lexbuf = &lb;
  int n = static_cast<int>(lb.cur - lb.tok);
  c.column += n;
  c.delta += n;
}

inline void newline(Ctx& c) {
  c.line++;
  c.column = 1;
  c.delta = 0;
}

// One Util::newline for every line end in [p, e).
inline void count_lines(Ctx& c, const char* p, const char* e) {
  while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p))) {
    newline(c);
    p = static_cast<const char*>(nl) + 1;
  }
}

inline token make(kind k) {
  token t;
  t.k = k;
  return t;
}

inline token make_text(kind k, const char* p, const char* e) {
  token t;
  t.k = k;
  t.text.assign(p, static_cast<std::size_t>(e - p));
  return t;
}

// Positions the buffer at the end of the input: what a report names as the
// text near an error found only when the input ran out.
inline void at_end(Lexbuf& lb) { lb.tok = lb.cur = lb.lim; }

[[noreturn]] void invalid_character(Lexbuf& lb) {
  Util::lex_error("invalid character [" + std::string(lb.lexeme()) +
                  "]\n HINT: edit .tp2, .tpa, .tph and .tpp files with a plain-text editor, not a "
                  "word processor, which may save curly quotes, byte-order marks or other characters "
                  "that TP2 does not read.");
}

// #N, @N, !N: the number after the first character, 32 bits signed.
token reference(Ctx& c, Lexbuf& lb, kind k) {
  adj_line(c, lb);
  const char* p = lb.tok + 1;
  bool neg = *p == '-';
  if (neg) ++p;
  std::uint64_t v = 0;
  const std::uint64_t limit = neg ? 0x80000000ull : 0x7FFFFFFFull;
  for (; p < lb.cur; ++p) {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    if (v > limit) throw Failure("int_of_string");
  }
  std::uint32_t u = static_cast<std::uint32_t>(v);
  if (neg) u = 0u - u;
  token t;
  t.k = k;
  t.number = static_cast<std::int32_t>(u);
  return t;
}

// The rest of a block comment after its "/*": comments nest.
void block_comment(Ctx& c, Lexbuf& lb) {
  int depth = 1;
  const char* p = lb.cur;
  const char* e = lb.lim;
  while (p < e) {
    char ch = *p;
    if (ch == '*' && p + 1 < e && p[1] == '/') {
      p += 2;
      if (--depth == 0) {
        lb.cur = p;
        return;
      }
      continue;
    }
    if (ch == '/' && p + 1 < e && p[1] == '*') {
      p += 2;
      ++depth;
      continue;
    }
    if (ch == '\n') newline(c);
    ++p;
  }
  at_end(lb);
  Util::lex_error("unterminated comment");
}

// The rest of a line comment after its "//"; false at the end of input.
bool line_comment(Ctx& c, Lexbuf& lb) {
  const void* nl = std::memchr(lb.cur, '\n', static_cast<std::size_t>(lb.lim - lb.cur));
  if (!nl) {
    at_end(lb);
    return false;
  }
  newline(c);
  lb.cur = static_cast<const char*>(nl) + 1;
  return true;
}

// A long string, after its opening "~~~~~": everything up to the next five
// tildes.
token long_string(Ctx& c, Lexbuf& lb) {
  const char* p = lb.cur;
  const void* end = memmem(p, static_cast<std::size_t>(lb.lim - p), "~~~~~", 5);
  if (!end) {
    count_lines(c, p, lb.lim);
    at_end(lb);
    Util::lex_error("unterminated ~~~~~ string");
  }
  const char* q = static_cast<const char*>(end);
  count_lines(c, p, q);
  lb.cur = q + 5;
  return make_text(kind::STRING, p, q);
}

// An inlined file: the header line (eight "<", blanks, the name, the line
// end) is the current lexeme; the contents run from the next line up to the
// first eight ">", wherever they stand.
token inlined_file(Ctx& c, Lexbuf& lb) {
  adj(c, lb);
  const char* name = lb.tok + 8;
  const char* name_end = lb.cur - 1;  // the line feed
  while (name < name_end && *name == ' ') ++name;
  if (name_end > name && name_end[-1] == '\r') --name_end;
  const char* p = lb.cur;
  const void* end = memmem(p, static_cast<std::size_t>(lb.lim - p), ">>>>>>>>", 8);
  if (!end) {
    count_lines(c, p, lb.lim);
    at_end(lb);
    Util::lex_error("unterminated inlined file");
  }
  const char* q = static_cast<const char*>(end);
  count_lines(c, p, q);
  token t;
  t.k = kind::INLINED_FILE;
  t.text.assign(name, static_cast<std::size_t>(name_end - name));
  t.contents.assign(p, static_cast<std::size_t>(q - p));
  lb.tok = q;
  lb.cur = q + 8;
  adj_line(c, lb);
  return t;
}

// The characters a word may hold after its first: letters, digits, "_",
// "#", "-", "." and, for the GLR lexer only, the apostrophe.
struct word_chars {
  bool in[256] = {};
  constexpr explicit word_chars(bool apostrophe) {
    for (int ch = 0; ch < 256; ch++)
      in[ch] = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
               ch == '_' || ch == '#' || ch == '-' || ch == '.' || (apostrophe && ch == '\'');
  }
};
constexpr word_chars glr_word_chars(true);
constexpr word_chars lalr_word_chars(false);

// A word: its first character matched, the rest taken here (no other rule
// starts with a word's first character, so this is the longest match). The
// byte at the end of the text is a NUL, which no word holds.
template <bool Glr>
inline void extend_word(Lexbuf& lb) {
  const bool* in = Glr ? glr_word_chars.in : lalr_word_chars.in;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(lb.cur);
  while (in[*p]) ++p;
  lb.cur = reinterpret_cast<const char*>(p);
}

inline token glr_word(Ctx& c, Lexbuf& lb) {
  adj_line(c, lb);
  std::string_view w = lb.lexeme();
  kind k = Tlexer::glr_word_kind(w);
  if (k != kind::STRING) return make(k);
  return make_text(kind::STRING, lb.tok, lb.cur);
}

inline token lalr_word(Ctx& c, Lexbuf& lb) {
  adj_line(c, lb);
  std::string_view w = lb.lexeme();
  kind k = Toldlexer::lalr_word_kind(w);
  if (k != kind::STRING) return make(k);
  return make_text(kind::STRING, lb.tok, lb.cur);
}

#define SYMBOL(K) adj_line(c, lb); return make(kind::K);

/*!rules:re2c:tp2
  "/*"      { adj_line(c, lb); block_comment(c, lb); continue; }
  "//"      { adj_line(c, lb); if (!line_comment(c, lb)) return make(kind::EOF_); continue; }
  [\r\f ]+  { adj_line(c, lb); continue; }
  "\t"      { c.column = c.column - (c.column % 8) + 8; continue; }
  "\n"      { newline(c); continue; }

  ";"       { SYMBOL(SEMICOLON) }
  "!="      { SYMBOL(NOTEQUALS) }
  ">>"      { SYMBOL(BLSR) }
  "<<"      { SYMBOL(BLSL) }
  "("       { SYMBOL(LPAREN) }
  "-="      { SYMBOL(MINUS_EQUALS) }
  ":"       { SYMBOL(COLON) }
  "`"       { SYMBOL(BNOT) }
  "?"       { SYMBOL(QUESTION) }
  "&&"      { SYMBOL(AND) }
  "^^="     { SYMBOL(BXOR_EQUALS) }
  "/"       { SYMBOL(DIVIDE) }
  "*"       { SYMBOL(TIMES) }
  "**"      { SYMBOL(TIMESTIMES) }
  "*="      { SYMBOL(TIMES_EQUALS) }
  "<<="     { SYMBOL(BLSL_EQUALS) }
  ">"       { SYMBOL(GT) }
  ")"       { SYMBOL(RPAREN) }
  "^"       { SYMBOL(STRING_CONCAT) }
  "&"       { SYMBOL(BAND) }
  "||"      { SYMBOL(OR) }
  "/="      { SYMBOL(DIVIDE_EQUALS) }
  "&="      { SYMBOL(AND_EQUALS) }
  ">="      { SYMBOL(GTE) }
  "^^"      { SYMBOL(BXOR) }
  "|="      { SYMBOL(OR_EQUALS) }
  "+="      { SYMBOL(PLUS_EQUALS) }
  "=="      { SYMBOL(EQUALSEQUALS) }
  "<="      { SYMBOL(LTE) }
  "="       { SYMBOL(EQUALS) }
  "+"       { SYMBOL(PLUS) }
  "=>"      { SYMBOL(EQUALSGREATER) }
  "$"       { SYMBOL(DOLLARS) }
  "<"       { SYMBOL(LT) }
  "-"       { SYMBOL(MINUS) }
  "|"       { SYMBOL(BOR) }
  "!"       { SYMBOL(NOT) }
  ">>="     { SYMBOL(BLSR_EQUALS) }

  "[" [^\]]* "]"   { adj(c, lb); return make_text(kind::SOUND, lb.tok + 1, lb.cur - 1); }
  "~" [^~]* "~"    { adj(c, lb); return make_text(kind::STRING, lb.tok + 1, lb.cur - 1); }
  "\"" [^"]* "\""  { adj(c, lb); return make_text(kind::STRING, lb.tok + 1, lb.cur - 1); }
  "%" [^%]* "%"    { adj(c, lb); return make_text(kind::STRING, lb.tok + 1, lb.cur - 1); }

  "#" "-"? [0-9]+  { return reference(c, lb, kind::STRING_REF); }
  "!" "-"? [0-9]+  { return reference(c, lb, kind::FORCED_STRING_REF); }
  "@" "-"? [0-9]+  { return reference(c, lb, kind::TRANS_REF); }

  "~~~~~"          { adj_line(c, lb); return long_string(c, lb); }
  "<<<<<<<<" [^\r\n]* "\r"? "\n"  { return inlined_file(c, lb); }

  $                { return make(kind::EOF_); }
  *                { invalid_character(lb); }
*/

}  // namespace

namespace Tlexer {

token initial(Lexbuf& lb) {
  Ctx& c = Util::the_context();
  for (;;) {
    lb.start_token();
    /*!use:re2c:tp2
      [A-Za-z0-9_]  { extend_word<true>(lb); return glr_word(c, lb); }
    */
  }
}

std::string string_of(const Lexbuf& lb) { return std::string(lb.lexeme()); }

}  // namespace Tlexer

namespace Toldlexer {

Tlexer::token initial(Lexbuf& lb) {
  Ctx& c = Util::the_context();
  for (;;) {
    lb.start_token();
    /*!use:re2c:tp2
      [A-Za-z0-9_]  { extend_word<false>(lb); return lalr_word(c, lb); }
    */
  }
}

std::string string_of(const Lexbuf& lb) { return std::string(lb.lexeme()); }

}  // namespace Toldlexer
