// Parsing: the table-driven LALR(1) parser runtime of every grammar.
//
// A grammar file NAME.y beside its unit is turned by byacc and
// scripts/yacc_tables.py into static tables (NAME_tables.cpp) and a header
// of its tokens and entry points (NAME_tokens.h, namespace Name). The
// unit supplies one semantic action per rule, in byacc's rule order, and
// builds its `tables` once with make_tables, which checks that order:
//
//   const Parsing::rule_action actions[] = {        // rules 1, 2, ...
//       {"file : STRING entries", [](Parsing::env& e) -> Parsing::value {
//          return Parsing::take<std::vector<X>>(e, 0); }},
//       ...
//       {"entry : ENTRY_FILE file", Parsing::accept},
//   };
//   const Parsing::tables& t() {
//     static const Parsing::tables tables = Parsing::make_tables(Name::grammar, actions);
//     return tables;
//   }
//   ... Parsing::parse<std::vector<X>>(t(), Name::ENTRY_FILE, lexer, lexbuf);
//
// A grammar has several entry points: tokens numbered 1, 2, 3 (declared
// %token ENTRY_FILE 1), one of which the runtime feeds as the first token;
// the entry rule `entry : ENTRY_FILE file` accepts with `Parsing::accept`.
//
// Every yyparse call runs in its own environment, pushed on a stack for
// the call's duration, so a semantic action may start another parse; the
// values and positions an action reads belong to the innermost parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/lexbuf.h"

namespace Parsing {

// ---------------------------------------------------------------------------
// Semantic values: one value of any type, checked at every access.

class value {
 public:
  value() noexcept = default;
  template <class T, class D = std::decay_t<T>,
            class = std::enable_if_t<!std::is_same_v<D, value>>>
  value(T&& v) {  // NOLINT: values convert implicitly
    emplace<D>(std::forward<T>(v));
  }
  value(value&& o) noexcept { steal(o); }
  value& operator=(value&& o) noexcept {
    if (this != &o) {
      reset();
      steal(o);
    }
    return *this;
  }
  value(const value&) = delete;
  value& operator=(const value&) = delete;
  ~value() { reset(); }

  bool has_value() const noexcept { return ops_ != nullptr; }
  template <class T>
  bool holds() const noexcept {
    return ops_ == &ops_for<T>;
  }
  // The held T; a value of another type (or none) is a program fault and
  // fails with Failure.
  template <class T>
  T& get() {
    if (!holds<T>()) wrong_type(typeid(T));
    return *static_cast<T*>(ptr());
  }
  template <class T>
  T take() {
    return std::move(get<T>());
  }
  void reset() noexcept {
    if (ops_) ops_->destroy(buf_);
    ops_ = nullptr;
  }
  // The name of the held type, for messages.
  const char* type_name() const noexcept;

 private:
  static constexpr std::size_t inline_size = 72;
  struct ops_t {
    void (*destroy)(void*) noexcept;
    void (*move)(void* dst, void* src) noexcept;  // move-constructs into dst, destroys src
    void* (*get)(void*) noexcept;
    const std::type_info& (*type)() noexcept;
  };
  template <class T>
  static constexpr bool fits_inline = sizeof(T) <= inline_size &&
                                      alignof(T) <= alignof(std::max_align_t) &&
                                      std::is_nothrow_move_constructible_v<T>;
  template <class T>
  static void* get_of(void* b) noexcept {
    if constexpr (fits_inline<T>)
      return std::launder(static_cast<T*>(b));
    else
      return *static_cast<T**>(b);
  }
  template <class T>
  static void destroy_of(void* b) noexcept {
    if constexpr (fits_inline<T>)
      std::launder(static_cast<T*>(b))->~T();
    else
      delete *static_cast<T**>(b);
  }
  template <class T>
  static void move_of(void* dst, void* src) noexcept {
    if constexpr (fits_inline<T>) {
      T* s = std::launder(static_cast<T*>(src));
      ::new (dst) T(std::move(*s));
      s->~T();
    } else {
      *static_cast<T**>(dst) = *static_cast<T**>(src);
    }
  }
  template <class T>
  static const std::type_info& type_of() noexcept {
    return typeid(T);
  }
  template <class T>
  static constexpr ops_t ops_for = {&destroy_of<T>, &move_of<T>, &get_of<T>, &type_of<T>};

  template <class T, class... A>
  void emplace(A&&... a) {
    if constexpr (fits_inline<T>)
      ::new (static_cast<void*>(buf_)) T(std::forward<A>(a)...);
    else
      *reinterpret_cast<T**>(buf_) = new T(std::forward<A>(a)...);
    ops_ = &ops_for<T>;
  }
  void steal(value& o) noexcept {
    if (o.ops_) {
      o.ops_->move(buf_, o.buf_);
      ops_ = o.ops_;
      o.ops_ = nullptr;
    }
  }
  void* ptr() noexcept { return ops_->get(buf_); }
  [[noreturn]] void wrong_type(const std::type_info& wanted) const;

  alignas(std::max_align_t) unsigned char buf_[inline_size];
  const ops_t* ops_ = nullptr;
};

// ---------------------------------------------------------------------------
// Tokens, as the lexers return them: a token without a value (its index
// among the grammar's valueless tokens) or a token with a value (its index
// among the valued ones). The generated NAME_tokens.h names them.

struct token {
  int index = 0;
  bool has_value = false;
  value val;
};

struct const_token {
  int index;
  operator token() const { return token{index, false, value()}; }  // NOLINT
};

template <class T>
struct block_token {
  int index;
  token operator()(T v) const { return token{index, true, value(std::move(v))}; }
};

// A lexer: the next token from the buffer.
using lexer = std::function<token(Lexbuf&)>;

// Lexer positions: byte offsets into the lexer buffer.
using position = std::int64_t;

// ---------------------------------------------------------------------------
// Tables

// What the generator writes for a grammar (static data, read in place).
struct grammar_data {
  const char* name;
  std::span<const std::int16_t> lhs, len, defred, dgoto, sindex, rindex, gindex;
  int tablesize;  // the largest valid index into table and check
  std::span<const std::int16_t> table, check;
  std::span<const int> transl_const, transl_block;  // each ends with a 0
  std::string_view names_const, names_block;       // each name followed by a NUL
  std::span<const char* const> rules;              // byacc's text of each rule
  int nstates;
};

struct env;
using action_fn = value (*)(env&);

// A semantic action and the rule text (as byacc writes it, "lhs : a b")
// that it was written for.
struct rule_action {
  const char* rule;
  action_fn action;
};

// The action of an entry rule (`entry : ENTRY_FILE file`): accepts with the
// value of the entry's symbol.
value accept(env& e);

using error_fn = void (*)(const std::string&);
// The default error function: does nothing, so the automaton recovers
// through the grammar's error rules.
void parse_error(const std::string& msg);

struct tables {
  std::vector<action_fn> actions;  // by rule number; rule 0 fails with "parser"
  std::span<const int> transl_const, transl_block;
  std::span<const std::int16_t> lhs, len, defred, dgoto, sindex, rindex, gindex;
  int tablesize;
  std::span<const std::int16_t> table, check;
  error_fn error_function;
  std::string_view names_const, names_block;
};

// Builds a grammar's tables from the generated data and the actions of
// rules 1, 2, ... in order. Fails (naming the first difference) unless
// every action's rule text is byacc's text for that rule number.
tables make_tables(const grammar_data& g, std::span<const rule_action> actions,
                   error_fn error_function);
// The check of make_tables alone.
void check_rule_numbering(const grammar_data& g, std::span<const rule_action> actions);

// ---------------------------------------------------------------------------
// Environments and parsing

struct env {
  std::vector<int> s_stack;
  std::vector<value> v_stack;
  std::vector<position> symb_start_stack;
  std::vector<position> symb_end_stack;
  int stacksize = 100;
  int stackbase = 0;
  int curr_char = 0;  // the lookahead's terminal number, -1 when none is held
  value lval;         // the lookahead's value
  position symb_start = 0;
  position symb_end = 0;
  int asp = 0;  // stack index of the last symbol of the rule being reduced
  int rule_len = 0;
  int rule_number = 0;
  int sp = 0;
  int state = 0;
  int errflag = 0;
  env();
};

// Parses from entry point `start` with tokens from `lex` over `lb`; the
// value of the entry's symbol. Every error passes through unchanged, after
// the call's environment is popped.
value yyparse(const tables& t, int start, const lexer& lex, Lexbuf& lb);
template <class T>
T parse(const tables& t, int start, const lexer& lex, Lexbuf& lb) {
  return yyparse(t, start, lex, lb).take<T>();
}

// The value of the n-th symbol from the right end of the rule being
// reduced (0 is the last). The runtime releases the values of a rule's
// symbols as soon as its action has returned, so a value an action only
// looks at is freed with the ones it takes.
value& peek_val(env& e, int n);
template <class T>
T& peek(env& e, int n) {
  return peek_val(e, n).get<T>();
}
// The same, moved out (each symbol's value may be taken once).
template <class T>
T take(env& e, int n) {
  return peek_val(e, n).take<T>();
}

// Positions of the rule being reduced in the innermost parse, and of its
// n-th right-hand symbol (from 1). Only lexers that keep positions in the
// buffer give meaningful ones.
position symbol_start_pos();
position symbol_end_pos();
position rhs_start_pos(int n);
position rhs_end_pos(int n);
inline position symbol_start() { return symbol_start_pos(); }
inline position symbol_end() { return symbol_end_pos(); }
inline position rhs_start(int n) { return rhs_start_pos(n); }
inline position rhs_end(int n) { return rhs_end_pos(n); }

// Empties the value stack and the current value of the innermost parse.
void clear_parser();
// Whether `tok` is the lookahead at which the last failed parse stopped.
bool is_current_lookahead(const token& tok);

// The number of parses under way (the environment stack's height).
std::size_t depth();
// The innermost environment (Invalid_argument when no parse is running).
env& henv();
// Doubles the stacks of the innermost environment, keeping their contents.
void grow_stacks();

}  // namespace Parsing
