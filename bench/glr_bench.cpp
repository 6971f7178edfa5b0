// Parses a 1,000,000-token deterministic input with the GLR engine and, in
// the same run, with the byacc parser of the same grammar on the LALR
// runtime; then an input with an ambiguous statement every 100 tokens with
// the GLR engine. Tokens are read from a prepared array, so the figures are
// the parsers' own. Prints the best time of several runs of each, their
// ratios, and the heap allocations of one parse (after a first parse has
// filled the engine's pools).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/lexbuf.h"
#include "core/parsing.h"
#include "glrbench_glr.h"
#include "glrbench_yacc_tokens.h"
#include "tp2/glr/glr.h"

namespace {

// Counts calls to the replaced operator new. Code that calls malloc directly is not counted. A
// plain integer is enough, as this program starts no threads of its own.
std::size_t allocations = 0;

}  // namespace

// Replaces the global operator for the whole program, so library containers are counted too. A
// request for zero bytes becomes one byte, because malloc(0) may return null and that would be
// taken for exhausted memory.
void* operator new(std::size_t n) {
  allocations++;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so it must go back through free. The sized
// form below is replaced as well, since the compiler may call either.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The GLR grammar's actions: every value is an integer (no allocation).
namespace Glrbench {
namespace {
std::int64_t n(const Semval::value& v) { return v.as_int(); }
// Keeps the low 24 bits, as yacc_mask does on the other side, so the two results can be compared.
// A product of two masked values stays below 2^48 and fits the 64-bit integer.
Semval::value num(std::int64_t x) { return Semval::value::of_int(x & 0xFFFFFF); }
}  // namespace
Semval::value no_stmts(std::span<const Semval::value>) { return num(0); }
Semval::value add_stmt(std::span<const Semval::value> v) { return num(n(v[0]) + n(v[1])); }
// Values are indexed from the left here: in "ID ASSIGN expr SEMI" the expression is v[2].
Semval::value assign(std::span<const Semval::value> v) { return v[2]; }
// This action and the next both return their second value, so neither reading of the ambiguous
// statement does arithmetic of its own.
Semval::value amb_direct(std::span<const Semval::value> v) { return v[1]; }
Semval::value amb_named(std::span<const Semval::value> v) { return v[1]; }
Semval::value plus(std::span<const Semval::value> v) { return num(n(v[0]) + n(v[2])); }
Semval::value times(std::span<const Semval::value> v) { return num(n(v[0]) * n(v[2])); }
Semval::value paren(std::span<const Semval::value> v) { return v[1]; }
}  // namespace Glrbench

namespace {

using Parsing::env;
using Parsing::value;

int yacc_mask(int x) { return x & 0xFFFFFF; }

// take counts from the right end of the rule, with 0 for the last symbol, so the expression in "ID
// ASSIGN expr SEMI" is 1, where the GLR action uses v[2]. There is no rule for the ambiguous
// statement, so this parser gets only the deterministic input.
const Parsing::rule_action yacc_actions[] = {
    {"prog : stmts EOF", [](env& e) -> value { return Parsing::take<int>(e, 1); }},
    {"stmts :", [](env&) -> value { return 0; }},
    {"stmts : stmts stmt",
     [](env& e) -> value { return yacc_mask(Parsing::take<int>(e, 1) + Parsing::take<int>(e, 0)); }},
    {"stmt : ID ASSIGN expr SEMI", [](env& e) -> value { return Parsing::take<int>(e, 1); }},
    {"expr : expr PLUS term",
     [](env& e) -> value { return yacc_mask(Parsing::take<int>(e, 2) + Parsing::take<int>(e, 0)); }},
    {"expr : term", [](env& e) -> value { return Parsing::take<int>(e, 0); }},
    {"term : term TIMES factor",
     [](env& e) -> value { return yacc_mask(Parsing::take<int>(e, 2) * Parsing::take<int>(e, 0)); }},
    {"term : factor", [](env& e) -> value { return Parsing::take<int>(e, 0); }},
    {"factor : NUM", [](env& e) -> value { return Parsing::take<int>(e, 0); }},
    {"factor : ID", [](env& e) -> value { return Parsing::take<int>(e, 0); }},
    {"factor : LP expr RP", [](env& e) -> value { return Parsing::take<int>(e, 1); }},
    {"entry : ENTRY prog", Parsing::accept},
};

// A token: its GLR terminal number and value.
struct tok {
  int kind;
  // Used for numbers and identifiers only; make_input stores 0 for the other kinds.
  int val;
};

// Statements "ID = expression ;" with expressions of a few terms and
// factors, some parenthesised; with `amb`, an "amb ID ;" about every 100
// tokens.
std::vector<tok> make_input(std::size_t count, bool amb) {
  using namespace Glrbench;
  std::vector<tok> out;
  // The seed is set anew in each call, so the same arguments give the same tokens.
  std::uint32_t seed = 12345;
  auto rnd = [&seed](std::uint32_t m) {
    // Unsigned arithmetic wraps by definition, which the generator relies on. The result is taken
    // from the upper half because the low bits of such a generator repeat after short periods. m
    // must not be zero.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % m;
  };
  std::size_t next_amb = 100;
  // A lambda cannot name itself, so it receives itself as an argument for the recursion. Half of
  // the factors are numbers. Parentheses can open at depths 0, 1 and 2; at depth 3 a draw of 8 or
  // 9 becomes an identifier, which bounds the nesting and ends the recursion.
  auto factor = [&](auto& self, int depth) -> void {
    std::uint32_t r = rnd(10);
    if (r < 5) {
      out.push_back({tok_NUM, static_cast<int>(rnd(100))});
    } else if (r < 8 || depth > 2) {
      out.push_back({tok_ID, static_cast<int>(rnd(100))});
    } else {
      out.push_back({tok_LP, 0});
      // One to three summands, each a single factor; products appear only at the statement level.
      std::uint32_t terms = 1 + rnd(3);
      for (std::uint32_t t = 0; t < terms; t++) {
        if (t) out.push_back({tok_PLUS, 0});
        self(self, depth + 1);
      }
      out.push_back({tok_RP, 0});
    }
  };
  // The size is tested only between statements, so no statement is cut short and the result may
  // run slightly past count.
  while (out.size() < count) {
    // A statement may overshoot the mark, so the spacing is approximate. If it passes two marks,
    // two ambiguous statements follow each other: at size 203 with the mark at 100, one is added,
    // the mark moves to 200, and the next pass adds another.
    if (amb && out.size() >= next_amb) {
      out.push_back({tok_AMB, 0});
      out.push_back({tok_ID, 7});
      out.push_back({tok_SEMI, 0});
      next_amb += 100;
      continue;
    }
    out.push_back({tok_ID, static_cast<int>(rnd(100))});
    out.push_back({tok_ASSIGN, 0});
    // One to four terms of one to three factors each.
    std::uint32_t terms = 1 + rnd(4);
    for (std::uint32_t t = 0; t < terms; t++) {
      if (t) out.push_back({tok_PLUS, 0});
      std::uint32_t factors = 1 + rnd(3);
      for (std::uint32_t f = 0; f < factors; f++) {
        if (f) out.push_back({tok_TIMES, 0});
        factor(factor, 0);
      }
    }
    out.push_back({tok_SEMI, 0});
  }
  return out;
}

// Feeds the prepared tokens to the GLR engine one at a time. It keeps a reference to the vector,
// so the vector must outlive the lexer, and a new lexer is needed to read the input again.
class array_lexer : public Lexerint::lexer_interface {
 public:
  explicit array_lexer(const std::vector<tok>& t) : t_(t) {}
  void getToken() override {
    if (i_ < t_.size()) {
      tokType = t_[i_].kind;
      // Tokens of the other kinds get an empty value, so that the value of the token before does
      // not stay attached to them.
      if (tokType == Glrbench::tok_NUM || tokType == Glrbench::tok_ID)
        setIntSval(t_[i_].val);
      else
        sval = Semval::value();
      i_++;
    } else {
      // Past the end, each further call reports kind 0 again and the index stays put.
      tokType = 0;
      sval = Semval::value();
    }
  }
  std::string tokenDesc() override { return Glrbench::terminal_descriptions[tokType]; }
  std::string tokenKindDesc(int k) override { return Glrbench::terminal_descriptions[k]; }

 private:
  const std::vector<tok>& t_;
  std::size_t i_ = 0;
};

// Converts a token during the byacc parse, so this small cost is part of its time. Kinds not
// listed, the ambiguous keyword among them, become end of input, so only input made without them
// suits this parser.
Parsing::token yacc_token(const tok& t) {
  namespace Tok = Glrbench_yacc::Tok;
  switch (t.kind) {
    case Glrbench::tok_NUM:
      return Tok::NUM(t.val);
    case Glrbench::tok_ID:
      return Tok::ID(t.val);
    case Glrbench::tok_ASSIGN:
      return Tok::ASSIGN;
    case Glrbench::tok_SEMI:
      return Tok::SEMI;
    case Glrbench::tok_PLUS:
      return Tok::PLUS;
    case Glrbench::tok_TIMES:
      return Tok::TIMES;
    case Glrbench::tok_LP:
      return Tok::LP;
    case Glrbench::tok_RP:
      return Tok::RP;
    default:
      return Tok::EOF_;
  }
}

// best is the minimum over all runs, while allocs and result are overwritten by each run and show
// the last one.
struct measure {
  double best = 1e30;
  std::size_t allocs = 0;
  std::int64_t result = 0;
  Glr::parse_stats stats;
};

// The counter is read before and after the call, so allocs covers all that f allocates, including
// the lexer setup inside it.
template <class F>
void timed(measure& m, F&& f) {
  std::size_t before = allocations;
  auto start = std::chrono::steady_clock::now();
  m.result = f();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.allocs = allocations - before;
  m.best = std::min(m.best, s);
}

}  // namespace

int main() {
  const std::size_t count = 1000000;
  const int runs = 7;
  // Both inputs are built before any timing starts.
  std::vector<tok> det = make_input(count, false);
  std::vector<tok> amb = make_input(count, true);

  Useract::table_actions actions(Glrbench::grammar_actions());
  // One engine object serves all GLR parses below, so the pools filled by the first parse are
  // there for the timed ones.
  auto ps = Glr::makeGLR(Glrbench::tables(), actions);
  auto glr = [&ps](const std::vector<tok>& input) -> std::int64_t {
    array_lexer lex(input);
    // The first token is loaded before the parse starts; until then the lexer holds none of the
    // input.
    lex.getToken();
    Semval::value result;
    if (!Glr::glrParse(*ps, lex, result)) std::exit(1);
    return result.as_int();
  };
  // Built once, outside the timed calls. Being static, the tables can be used in the lambda below
  // without a capture.
  static const Parsing::tables yacc_tables =
      Parsing::make_tables(Glrbench_yacc::grammar, yacc_actions, Parsing::parse_error);
  auto yacc = [](const std::vector<tok>& input) -> std::int64_t {
    std::size_t i = 0;
    Parsing::lexer lex = [&input, &i](Lexbuf&) -> Parsing::token {
      return i < input.size() ? yacc_token(input[i++]) : Parsing::token(Glrbench_yacc::Tok::EOF_);
    };
    // The parse call takes a buffer, but the lexer above ignores it and reads the array, so an
    // empty one will do.
    Lexbuf lb(std::string{});
    return Parsing::parse<int>(yacc_tables, Glrbench_yacc::ENTRY, lex, lb);
  };

  measure m_glr, m_yacc, m_amb;
  glr(det);  // fills the engine's pools
  // The three parses take turns within each round, so a slow spell of the machine does not fall on
  // one of them alone.
  for (int r = 0; r < runs; r++) {
    timed(m_yacc, [&] { return yacc(det); });
    timed(m_glr, [&] { return glr(det); });
    // Copied at once, because the ambiguous parse that follows runs on the same engine object.
    m_glr.stats = ps->stats;
    timed(m_amb, [&] { return glr(amb); });
    m_amb.stats = ps->stats;
  }
  // Equal results show that both parsers computed the same value for the input. If they differ, no
  // figures are printed and the exit status is 1. The ambiguous result is not compared, as byacc
  // does not parse that input.
  if (m_glr.result != m_yacc.result) {
    std::printf("glr_bench: the two parsers disagree (%lld, %lld)\n", static_cast<long long>(m_glr.result),
                static_cast<long long>(m_yacc.result));
    return 1;
  }
  std::printf("glr_bench: deterministic input, %zu tokens; best of %d runs\n", det.size(), runs);
  std::printf("  byacc (LALR runtime):  %8.2f ms, %zu allocations per parse\n", m_yacc.best * 1000, m_yacc.allocs);
  std::printf("  GLR engine:            %8.2f ms, %zu allocations per parse (%ld fast shifts, %ld fast reductions, "
              "%ld general steps)\n",
              m_glr.best * 1000, m_glr.allocs, m_glr.stats.fastShifts, m_glr.stats.fastReductions,
              m_glr.stats.generalSteps);
  std::printf("  ratio GLR / byacc:     %8.2f\n", m_glr.best / m_yacc.best);
  std::printf("glr_bench: ambiguous statement every 100 tokens, %zu tokens\n", amb.size());
  std::printf("  GLR engine:            %8.2f ms, %zu allocations per parse (%ld general steps, %ld merges)\n",
              m_amb.best * 1000, m_amb.allocs, m_amb.stats.generalSteps, m_amb.stats.merges);
  // Both ratios set the ambiguous input against the deterministic one. That is meaningful because
  // the two inputs have nearly the same number of tokens.
  std::printf("  ratio to deterministic GLR: %5.2f; to byacc: %5.2f\n", m_amb.best / m_glr.best,
              m_amb.best / m_yacc.best);
  return 0;
}
