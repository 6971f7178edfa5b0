// The LALR(1) automaton over byacc's packed tables, with byacc's error
// recovery, run in one environment per parse.

#include "core/parsing.h"

#include <cstdlib>
#include <memory>

#include "core/util.h"

namespace Parsing {

namespace {

// The environments of the parses under way, innermost last.
std::vector<env*>& env_stack() {
  static std::vector<env*> stack;
  return stack;
}

// Where the last failed parse stopped: the translation arrays of its
// grammar and its lookahead's terminal number. Nothing before any failure.
struct failed_lookahead {
  bool set = false;
  std::span<const int> transl_const, transl_block;
  int curr_char = -1;
};
failed_lookahead last_failure;

class Env_push {
 public:
  explicit Env_push(env& e) { env_stack().push_back(&e); }
  ~Env_push() { env_stack().pop_back(); }
  Env_push(const Env_push&) = delete;
  Env_push& operator=(const Env_push&) = delete;
};

value reject(env&) { throw Failure("parser"); }

constexpr int errcode = 256;

std::string normalized(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

int translate(std::span<const int> transl, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= transl.size())
    throw Invalid_argument("token out of the grammar's range");
  return transl[index];
}

}  // namespace

const char* value::type_name() const noexcept { return ops_ ? ops_->type().name() : "nothing"; }

void value::wrong_type(const std::type_info& wanted) const {
  throw Failure(std::string("parser value holds ") + type_name() + ", not " + wanted.name());
}

value accept(env& e) {
  // Reached only when called outside the automaton, which recognises this
  // action and returns the value directly.
  (void)e;
  throw Failure("parser");
}

void parse_error(const std::string&) {}

env::env()
    : s_stack(100, 0), v_stack(100), symb_start_stack(100, 0), symb_end_stack(100, 0) {}

void check_rule_numbering(const grammar_data& g, std::span<const rule_action> actions) {
  std::size_t n = g.rules.size();
  if (actions.size() + 1 != n)
    throw Failure(Util::sprintf("grammar %s has %d rules after rule 0, its actions are %d", g.name,
                                static_cast<int>(n) - 1, static_cast<int>(actions.size())));
  for (std::size_t i = 0; i < actions.size(); i++) {
    std::string want = normalized(g.rules[i + 1]);
    std::string have = normalized(actions[i].rule ? actions[i].rule : "");
    if (want != have)
      throw Failure(Util::sprintf("grammar %s: rule %d is \"%s\" but its action is written for \"%s\"",
                                  g.name, static_cast<int>(i + 1), want, have));
    if (!actions[i].action)
      throw Failure(Util::sprintf("grammar %s: rule %d has no action", g.name, static_cast<int>(i + 1)));
  }
}

tables make_tables(const grammar_data& g, std::span<const rule_action> actions,
                   error_fn error_function) {
  check_rule_numbering(g, actions);
  tables t;
  t.actions.reserve(actions.size() + 1);
  t.actions.push_back(&reject);
  for (const auto& a : actions) t.actions.push_back(a.action);
  t.transl_const = g.transl_const;
  t.transl_block = g.transl_block;
  t.lhs = g.lhs;
  t.len = g.len;
  t.defred = g.defred;
  t.dgoto = g.dgoto;
  t.sindex = g.sindex;
  t.rindex = g.rindex;
  t.gindex = g.gindex;
  t.tablesize = g.tablesize;
  t.table = g.table;
  t.check = g.check;
  t.error_function = error_function ? error_function : &parse_error;
  t.names_const = g.names_const;
  t.names_block = g.names_block;
  return t;
}

std::size_t depth() { return env_stack().size(); }

env& henv() {
  if (env_stack().empty()) throw Invalid_argument("no parse is running");
  return *env_stack().back();
}

namespace {
void grow(env& e) {
  int size = e.stacksize * 2;
  e.s_stack.resize(size, 0);
  e.v_stack.resize(size);
  e.symb_start_stack.resize(size, 0);
  e.symb_end_stack.resize(size, 0);
  e.stacksize = size;
}

// Empties the value slots [from, to].
void release(env& e, int from, int to) {
  for (int i = from; i <= to; ++i) e.v_stack[i].reset();
}

// The automaton. Runs until the entry rule accepts (its value is the
// result) or an exception ends the parse.
value run(const tables& t, env& e, const lexer& lex, Lexbuf& lb) {
  const std::int16_t* sindex = t.sindex.data();
  const std::int16_t* rindex = t.rindex.data();
  const std::int16_t* table = t.table.data();
  const std::int16_t* check = t.check.data();
  const int tablesize = t.tablesize;
  auto valid = [tablesize](int i) { return i >= 0 && i <= tablesize; };
  // A state or symbol out of a table's range means the tables are not
  // byacc's: stop rather than read outside them.
  auto at = [](std::span<const std::int16_t> tab, int i) -> int {
    if (i < 0 || static_cast<std::size_t>(i) >= tab.size()) throw Failure("parser tables are damaged");
    return tab[i];
  };
  int n = 0, n1 = 0, n2 = 0;
  e.state = 0;
  e.errflag = 0;

loop:
  n = at(t.defred, e.state);
  if (n != 0) goto reduce;
  if (e.curr_char < 0) {
    token tok = lex(lb);
    e.symb_start = lb.lexeme_start();
    e.symb_end = lb.lexeme_end();
    if (tok.has_value) {
      e.curr_char = translate(t.transl_block, tok.index);
      e.lval = std::move(tok.val);
    } else {
      e.curr_char = translate(t.transl_const, tok.index);
      e.lval.reset();
    }
  }
  // Shift test, then reduce test.
  n1 = sindex[e.state];
  n2 = n1 + e.curr_char;
  if (n1 != 0 && valid(n2) && check[n2] == e.curr_char) goto shift;
  n1 = rindex[e.state];
  n2 = n1 + e.curr_char;
  if (n1 != 0 && valid(n2) && check[n2] == e.curr_char) {
    n = table[n2];
    goto reduce;
  }
  if (e.errflag <= 0) t.error_function("syntax error");

recover:
  if (e.errflag < 3) {
    e.errflag = 3;
    for (;;) {
      int s = e.s_stack[e.sp];
      n1 = at(t.sindex, s);
      n2 = n1 + errcode;
      if (n1 != 0 && valid(n2) && check[n2] == errcode) goto shift_recover;
      if (e.sp <= e.stackbase) throw Parse_error();
      e.v_stack[e.sp].reset();  // the symbol recovery discards
      e.sp--;
    }
  }
  if (e.curr_char == 0) throw Parse_error();
  e.curr_char = -1;
  goto loop;

shift:
  e.curr_char = -1;
  if (e.errflag > 0) e.errflag--;
  e.state = table[n2];
  e.sp++;
  if (e.sp >= e.stacksize) grow(e);
  e.s_stack[e.sp] = e.state;
  e.v_stack[e.sp] = std::move(e.lval);
  e.lval.reset();
  e.symb_start_stack[e.sp] = e.symb_start;
  e.symb_end_stack[e.sp] = e.symb_end;
  goto loop;

shift_recover:
  // The error token is shifted; the lookahead stays held.
  e.state = table[n2];
  e.sp++;
  if (e.sp >= e.stacksize) grow(e);
  e.s_stack[e.sp] = e.state;
  e.v_stack[e.sp].reset();
  e.symb_start_stack[e.sp] = e.symb_start;
  e.symb_end_stack[e.sp] = e.symb_end;
  goto loop;

reduce : {
  if (static_cast<std::size_t>(n) >= t.actions.size()) throw Failure("parser tables are damaged");
  int m = at(t.len, n);
  e.asp = e.sp;
  e.rule_number = n;
  e.rule_len = m;
  e.sp = e.sp - m + 1;
  if (e.sp < 1) throw Failure("parser tables are damaged");
  int lhs = at(t.lhs, n);
  int s = e.s_stack[e.sp - 1];
  n1 = at(t.gindex, lhs);
  n2 = n1 + s;
  if (n1 != 0 && valid(n2) && check[n2] == s)
    e.state = table[n2];
  else
    e.state = at(t.dgoto, lhs);
  if (e.sp >= e.stacksize) grow(e);
  action_fn act = t.actions[n];
  if (act == &accept) return std::move(e.v_stack[e.asp]);
  try {
    // The action reads the slots from sp up; its value replaces them only
    // once it has returned.
    e.v_stack[e.sp] = act(e);
  } catch (const Parse_error&) {
    release(e, e.sp + 1, e.asp);
    goto recover;
  }
  // What the rule consumed is released now, not when a later shift happens
  // to overwrite it: a long right-recursive list would otherwise keep every
  // value an action only looked at.
  release(e, e.sp + 1, e.asp);
  e.s_stack[e.sp] = e.state;
  e.symb_end_stack[e.sp] = e.symb_end_stack[e.asp];
  if (e.sp > e.asp) e.symb_start_stack[e.sp] = e.symb_end_stack[e.asp];
  goto loop;
}
}
}  // namespace

value yyparse(const tables& t, int start, const lexer& lex, Lexbuf& lb) {
  env e;
  Env_push pushed(e);
  e.stackbase = e.sp + 1;
  e.curr_char = start;
  e.symb_end = lb.position();
  try {
    return run(t, e, lex, lb);
  } catch (...) {
    last_failure.set = true;
    last_failure.transl_const = t.transl_const;
    last_failure.transl_block = t.transl_block;
    last_failure.curr_char = e.curr_char;
    throw;
  }
}

value& peek_val(env& e, int n) {
  int i = e.asp - n;
  if (i < 0 || i >= e.stacksize) throw Invalid_argument("index out of bounds");
  return e.v_stack[i];
}

position symbol_start_pos() {
  env& e = henv();
  // The start of the first right-hand symbol that covers any text; for a
  // rule that covers none, the end of the preceding symbol.
  for (int i = e.rule_len; i > 0; i--) {
    int k = e.asp - i + 1;
    if (e.symb_start_stack[k] != e.symb_end_stack[k]) return e.symb_start_stack[k];
  }
  return e.symb_end_stack[e.asp];
}

position symbol_end_pos() {
  env& e = henv();
  return e.symb_end_stack[e.asp];
}

namespace {
int rhs_index(const env& e, int n) {
  int i = e.asp - (e.rule_len - n);
  if (i < 0 || i >= e.stacksize) throw Invalid_argument("index out of bounds");
  return i;
}
}  // namespace

position rhs_start_pos(int n) {
  env& e = henv();
  return e.symb_start_stack[rhs_index(e, n)];
}

position rhs_end_pos(int n) {
  env& e = henv();
  return e.symb_end_stack[rhs_index(e, n)];
}

void clear_parser() {
  env& e = henv();
  for (auto& v : e.v_stack) v.reset();
  e.lval.reset();
}

bool is_current_lookahead(const token& tok) {
  if (!last_failure.set) return false;
  std::span<const int> transl = tok.has_value ? last_failure.transl_block : last_failure.transl_const;
  if (tok.index < 0 || static_cast<std::size_t>(tok.index) >= transl.size()) return false;
  return transl[tok.index] == last_failure.curr_char;
}

void grow_stacks() { grow(henv()); }

}  // namespace Parsing
