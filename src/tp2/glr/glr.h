// Glr: the generalised LR parsing engine.
//
// The engine parses a token stream with tables that may be ambiguous or
// need more than one token of lookahead. It keeps a graph-structured stack:
// each stack node is one LR state of one or more parsers, linked to the
// nodes on its left by sibling links that carry the semantic value of the
// symbol between them. Nodes are reference counted (one count for being a
// topmost parser, one for every link that points at them) and recycled
// through a pool. While only one parser is alive, a deterministic fast path
// shifts and reduces without paths, queue or counting; otherwise each token
// runs the general step: every reduction path is found when its reduction
// is enqueued, paths run right to left (start position, then the grammar's
// nontermOrder, then arrival), two readings of one nonterminal over the same
// tokens are merged through the grammar's merge function, and finally every
// parser that can shift the token does.
//
// The engine knows nothing of the grammar it runs: it gets the tables
// (Parsetables), the grammar's hooks (Useract) and a lexer (Lexerint), and
// treats semantic values as opaque. Values are shared, never moved out of a
// link that keeps them.
//
//   auto ps = Glr::makeGLR(Name::tables(), actions);
//   lexer.getToken();                           // the first token
//   Semval::value result;
//   if (!Glr::glrParse(*ps, lexer, result)) ... // the report is printed
//
// A syntax error prints its report on standard output and makes glrParse
// return false; exceptions from the grammar's actions and from the lexer pass
// through unchanged. Either way the whole parser state is released, and the
// same parser state can run another parse.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "tp2/glr/arraystack.h"
#include "tp2/glr/lexerint.h"
#include "tp2/glr/objpool.h"
#include "tp2/glr/parsetables.h"
#include "tp2/glr/semval.h"
#include "tp2/glr/useract.h"

namespace Glr {

// The longest right-hand side the engine takes.
inline constexpr int cMAX_RHSLEN = 30;

struct stack_node;
class parser_state;

// The shared node that stands for no node (state -1, no links).
extern stack_node null_node;

struct sibling_link {
  stack_node* leftNode = &null_node;
  Semval::value value;           // the symbol between the two nodes
  sibling_link* next = nullptr;  // the next of a node's other siblings
};

struct stack_node {
  int state = -1;
  sibling_link* otherSiblings = nullptr;  // the links after the first, newest first
  sibling_link firstSibling;              // leftNode is null_node when there is none
  int refCt = 0;
  // How far the stack below is deterministic: 1 without a sibling, the
  // left node's depth + 1 with only the first, 0 with other siblings.
  int determinDepth = 0;
  parser_state* owner = nullptr;
  int tokenPosition = 0;
  // Of its links: the smallest token position of their left nodes, and how
  // many lead to a node of its own position. They let the engine skip links
  // that cannot matter (see glr.cpp) on nodes that hold very many.
  int minLeftPosition = 0;
  int flatLinks = 0;

  bool hasSibling() const noexcept { return firstSibling.leftNode != &null_node; }
};

struct reduction_path {
  int startState = -1;
  int production = -1;
  int startPosition = -1;
  stack_node* leftEdge = &null_node;
  std::vector<sibling_link*> links;  // index 0: the leftmost symbol
  std::vector<int> symbols;
  reduction_path* next = nullptr;
};

struct path_queue {
  reduction_path* head = nullptr;
  Objpool::tObjectPool<reduction_path> pathPool;
  const Parsetables::parse_tables* tables = nullptr;
  path_queue();
};

// Counts of what the last parse did, for tests and benchmarks.
struct parse_stats {
  long fastShifts = 0;
  long fastReductions = 0;
  long generalSteps = 0;
  long merges = 0;
  long pathLinks = 0;  // links followed while reduction paths are enumerated
  std::size_t maxParsers = 0;
};

class parser_state {
 public:
  parser_state(const Parsetables::parse_tables& t, Useract::user_actions& ua);
  parser_state(const parser_state&) = delete;
  parser_state& operator=(const parser_state&) = delete;
  ~parser_state();

  Useract::user_actions& userActions;
  const Parsetables::parse_tables& tables;
  Lexerint::lexer_interface* lexer = nullptr;  // only while glrParse runs
  Arraystack::tArrayStack<stack_node*> topmostParsers;
  std::array<Semval::value, cMAX_RHSLEN> reductionValues;
  Arraystack::tArrayStack<stack_node*> previousTopmost;
  Objpool::tObjectPool<stack_node> nodePool;
  path_queue pathQueue;
  int tokenPosition = 0;

  // Besides: the fast path's values, the pool of other sibling links, and
  // the work lists of node release.
  std::array<Semval::value, cMAX_RHSLEN> fastValues;
  Objpool::tObjectPool<sibling_link> linkPool;
  Arraystack::tArrayStack<stack_node*> releaseWork;
  Arraystack::tArrayStack<stack_node*> released;
  parse_stats stats;
};

// A fresh parser state for the tables and hooks (both must outlive it).
// A production longer than cMAX_RHSLEN prints its message and fails with
// "cannot continue".
std::unique_ptr<parser_state> makeGLR(const Parsetables::parse_tables& tables,
                                      Useract::user_actions& userActions);

// Parses the tokens of `lexer`, which must already hold the first one. On
// success stores the value of the final production in `result` and returns
// true; a syntax error prints its report and returns false.
bool glrParse(parser_state& ps, Lexerint::lexer_interface& lexer, Semval::value& result);

// The depth a node's links give it (see stack_node::determinDepth).
int computeDeterminDepth(const stack_node& n);

}  // namespace Glr
