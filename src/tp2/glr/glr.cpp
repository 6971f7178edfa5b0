// The engine's algorithm: the main loop with its fast path, the general
// step (enqueueing reduction paths, the worklist, shifting nonterminals and
// terminals), completion, the error report and the life cycle of nodes.

#include "tp2/glr/glr.h"

#include <climits>
#include <string>

#include "core/errors.h"
#include "core/util.h"

namespace Glr {

stack_node null_node;

namespace {

using Parsetables::getActionEntry;
using Parsetables::getProdInfo_lhsIndex;
using Parsetables::getProdInfo_rhsLen;

// A broken invariant of the engine: sound tables never cause one.
[[noreturn]] void internal(const char* check) {
  throw Failure(std::string("GLR engine: internal check failed: ") + check);
}
void require(bool ok, const char* check) {
  if (!ok) internal(check);
}

int symbolOf(const parser_state& ps, const stack_node& n) {
  return Parsetables::getStateSymbol(ps.tables, n.state);
}

Semval::value duplicateValue(parser_state& ps, int sym, const Semval::value& v) {
  if (Parsetables::symIsTerm(sym)) return ps.userActions.duplicateTerminalValue(Parsetables::symAsTerm(sym), v);
  if (Parsetables::symIsNonterm(sym))
    return ps.userActions.duplicateNontermValue(Parsetables::symAsNonterm(sym), v);
  internal("a value is duplicated for symbol 0");
}

void deallocValue(parser_state& ps, int sym, const Semval::value& v) {
  if (Parsetables::symIsTerm(sym))
    ps.userActions.deallocateTerminalValue(Parsetables::symAsTerm(sym), v);
  else if (Parsetables::symIsNonterm(sym))
    ps.userActions.deallocateNontermValue(Parsetables::symAsNonterm(sym), v);
  else
    internal("a value is deallocated for symbol 0");
}

// ---------------------------------------------------------------------------
// Nodes

stack_node* makeStackNode(parser_state& ps, int state) {
  stack_node* n = ps.nodePool.alloc();
  require(!n->hasSibling() && n->otherSiblings == nullptr, "a node from the pool has no links");
  n->state = state;
  n->refCt = 0;
  n->determinDepth = 1;
  n->owner = &ps;
  n->tokenPosition = ps.tokenPosition;
  n->minLeftPosition = INT_MAX;
  n->flatLinks = 0;
  return n;
}

void noteLinkTo(stack_node* n, const stack_node* left) {
  if (left->tokenPosition < n->minLeftPosition) n->minLeftPosition = left->tokenPosition;
  if (left->tokenPosition == n->tokenPosition) n->flatLinks++;
}

// The first link, without counting the reference (the fast path moves a
// reference it already holds).
void addFirstSiblingLink_noRefCt(stack_node* n, stack_node* left, Semval::value v) {
  n->firstSibling.leftNode = left;
  n->firstSibling.value = std::move(v);
  n->determinDepth = left->determinDepth + 1;
  noteLinkTo(n, left);
}

sibling_link* addSiblingLink(parser_state& ps, stack_node* n, stack_node* left, Semval::value v) {
  sibling_link* link;
  if (!n->hasSibling()) {
    addFirstSiblingLink_noRefCt(n, left, std::move(v));
    link = &n->firstSibling;
  } else {
    link = ps.linkPool.alloc();
    link->leftNode = left;
    link->value = std::move(v);
    link->next = n->otherSiblings;
    n->otherSiblings = link;
    n->determinDepth = 0;
    noteLinkTo(n, left);
  }
  left->refCt++;
  return link;
}

// The link from `n` to `left`, if any (none when `left` lies left of every
// node `n` links to).
sibling_link* getLinkTo(stack_node* n, const stack_node* left) {
  if (!n->hasSibling() || left->tokenPosition < n->minLeftPosition) return nullptr;
  if (n->firstSibling.leftNode == left) return &n->firstSibling;
  for (sibling_link* l = n->otherSiblings; l; l = l->next)
    if (l->leftNode == left) return l;
  return nullptr;
}

sibling_link& getUniqueLink(stack_node* n) {
  require(n->hasSibling() && n->otherSiblings == nullptr, "a unique link where one is required");
  return n->firstSibling;
}

void checkDepth(const stack_node* n) {
  require(n->determinDepth == computeDeterminDepth(*n), "the depth invariant");
}

void addTopmostParser(parser_state& ps, stack_node* n) {
  checkDepth(n);
  n->refCt++;
  ps.topmostParsers.push(n);
  if (ps.topmostParsers.length() > ps.stats.maxParsers) ps.stats.maxParsers = ps.topmostParsers.length();
}

// Drops one reference; a node left without any is emptied and goes back to
// the pool, and the release goes on to the left without recursion. The
// nodes go back in the order a recursive release would give them (the
// deepest first), so the pool hands out the node released last.
void decRefCt(parser_state& ps, stack_node* node) {
  require(node->refCt > 0, "no reference count below 0");
  if (--node->refCt > 0) return;
  auto drop = [&ps](stack_node* left) {
    require(left->refCt > 0, "no reference count below 0");
    if (--left->refCt == 0) ps.releaseWork.push(left);
  };
  ps.releaseWork.push(node);
  while (ps.releaseWork.isNotEmpty()) {
    stack_node* n = ps.releaseWork.pop();
    if (n->hasSibling()) {
      int sym = symbolOf(ps, *n);
      deallocValue(ps, sym, n->firstSibling.value);
      while (sibling_link* l = n->otherSiblings) {
        n->otherSiblings = l->next;
        deallocValue(ps, sym, l->value);
        l->value = Semval::value();
        stack_node* left = l->leftNode;
        l->leftNode = &null_node;
        l->next = nullptr;
        ps.linkPool.dealloc(l);
        drop(left);
      }
      stack_node* left = n->firstSibling.leftNode;
      n->firstSibling.value = Semval::value();
      n->firstSibling.leftNode = &null_node;
      drop(left);
    }
    ps.released.push(n);
  }
  while (ps.released.isNotEmpty()) ps.nodePool.dealloc(ps.released.pop());
}

// ---------------------------------------------------------------------------
// Reduction paths and their queue

void initPath(reduction_path* p, int startState, int production, int rhsLen) {
  p->startState = startState;
  p->production = production;
  p->startPosition = -1;
  p->leftEdge = &null_node;
  p->next = nullptr;
  if (rhsLen > 0) {
    Arraystack::ensureIndexDoubler(p->links, static_cast<std::size_t>(rhsLen - 1),
                                   static_cast<sibling_link*>(nullptr));
    Arraystack::ensureIndexDoubler(p->symbols, static_cast<std::size_t>(rhsLen - 1), 0);
  }
}

int lhsOrdinal(const parser_state& ps, const reduction_path* p) {
  return Parsetables::getNontermOrdinal(ps.tables, getProdInfo_lhsIndex(ps.tables, p->production));
}

// Paths whose left edge lies further right go first; then the nonterminal
// with the lower ordinal.
bool goesBefore(const parser_state& ps, const reduction_path* a, const reduction_path* b) {
  if (a->startPosition != b->startPosition) return a->startPosition > b->startPosition;
  return lhsOrdinal(ps, a) < lhsOrdinal(ps, b);
}

void insertPathCopy(parser_state& ps, const reduction_path* proto, stack_node* leftEdge) {
  int len = getProdInfo_rhsLen(ps.tables, proto->production);
  reduction_path* p = ps.pathQueue.pathPool.alloc();
  initPath(p, proto->startState, proto->production, len);
  p->leftEdge = leftEdge;
  p->startPosition = leftEdge->tokenPosition;
  for (int i = 0; i < len; i++) {
    p->links[i] = proto->links[i];
    p->symbols[i] = proto->symbols[i];
  }
  path_queue& q = ps.pathQueue;
  if (!q.head || goesBefore(ps, p, q.head)) {
    p->next = q.head;
    q.head = p;
    return;
  }
  reduction_path* prev = q.head;
  while (prev->next && !goesBefore(ps, p, prev->next)) prev = prev->next;
  p->next = prev->next;
  prev->next = p;
}

// The link every path enqueued must use, and the node it leaves from.
struct required_link {
  const sibling_link* link = nullptr;
  const stack_node* node = nullptr;
};

void rwlRecursiveEnqueue(parser_state& ps, reduction_path* proto, int popsRemaining, stack_node* node,
                         const required_link& req, bool used);

void rwlCollectPathLink(parser_state& ps, reduction_path* proto, int popsRemaining, stack_node* node,
                        sibling_link* link, const required_link& req, bool used) {
  ps.stats.pathLinks++;
  proto->links[popsRemaining - 1] = link;
  proto->symbols[popsRemaining - 1] = symbolOf(ps, *node);
  rwlRecursiveEnqueue(ps, proto, popsRemaining - 1, link->leftNode, req, used || link == req.link);
}

// Token positions never grow from a node to its left neighbours, so a path
// that has not used the required link yet can still use it only while it
// stays at the position of the link's node (every topmost parser stands
// there): from such a node only the required link itself and the links to
// nodes of the same position can lead to a path that counts. The other
// branches would insert nothing and are not followed. (When a reading of a
// long list collapses, one node gets a link per element; following all of
// them again for each new one made such lists cost the cube of their
// length.)
bool cannotReach(const stack_node* node, const required_link& req, bool used) {
  return req.link && !used && node->tokenPosition < req.node->tokenPosition;
}

void rwlRecursiveEnqueue(parser_state& ps, reduction_path* proto, int popsRemaining, stack_node* node,
                         const required_link& req, bool used) {
  if (popsRemaining == 0) {
    if (!req.link || used) insertPathCopy(ps, proto, node);
    return;
  }
  if (cannotReach(node, req, used)) return;
  require(node->hasSibling(), "a reduction path stays above the bottom of the stack");
  if (!req.link || used) {
    rwlCollectPathLink(ps, proto, popsRemaining, node, &node->firstSibling, req, used);
    for (sibling_link* l = node->otherSiblings; l; l = l->next)
      rwlCollectPathLink(ps, proto, popsRemaining, node, l, req, used);
    return;
  }
  // In link order, the required link and the flat links only, up to the
  // last of them.
  int flat = node->flatLinks;
  bool required_here = node == req.node;
  auto visit = [&](sibling_link* l) {
    bool is_flat = l->leftNode->tokenPosition == node->tokenPosition;
    if (l == req.link) required_here = false;
    if (is_flat) flat--;
    if (is_flat || l == req.link) rwlCollectPathLink(ps, proto, popsRemaining, node, l, req, used);
    return flat > 0 || required_here;
  };
  if (!visit(&node->firstSibling)) return;
  for (sibling_link* l = node->otherSiblings; l; l = l->next)
    if (!visit(l)) return;
}

// Enqueues the reductions of action `action` for parser `parser`; the
// number of actions it stands for (0 for an error).
int rwlEnqueueReductions(parser_state& ps, stack_node* parser, int action, const required_link& req = {}) {
  checkDepth(parser);
  const auto& t = ps.tables;
  if (Parsetables::isShiftAction(t, action)) return 1;
  if (Parsetables::isReduceAction(action)) {
    int prod = Parsetables::decodeReduce(action);
    int len = getProdInfo_rhsLen(t, prod);
    require(len >= 0 && len <= cMAX_RHSLEN, "right-hand-side length >= 0 and <= 30");
    reduction_path* proto = ps.pathQueue.pathPool.alloc();
    initPath(proto, parser->state, prod, len);
    try {
      rwlRecursiveEnqueue(ps, proto, len, parser, req, false);
    } catch (...) {
      ps.pathQueue.pathPool.dealloc(proto);
      throw;
    }
    ps.pathQueue.pathPool.dealloc(proto);
    return 1;
  }
  if (Parsetables::isErrorAction(action)) return 0;
  int index = Parsetables::decodeAmbigAction(t, action);
  int n = Parsetables::getAmbigEntry(t, index);
  for (int i = 1; i <= n; i++) {
    int code = Parsetables::getAmbigEntry(t, index + i);
    require(code != 0 && code <= t.numStates, "an ambiguous cell lists only shifts and reductions");
    rwlEnqueueReductions(ps, parser, code, req);
  }
  return n;
}

int currentAction(parser_state& ps, const stack_node* n) {
  return getActionEntry(ps.tables, n->state, ps.lexer->getTokType());
}

// ---------------------------------------------------------------------------
// Shifting

// Recomputes the depth of every topmost parser until nothing changes.
void recomputeDepths(parser_state& ps) {
  for (int pass = 1;; pass++) {
    require(pass < 1000, "fewer than 1000 depth passes");
    bool changed = false;
    for (std::size_t i = 0; i < ps.topmostParsers.length(); i++) {
      stack_node* n = ps.topmostParsers.elt(i);
      int d = computeDeterminDepth(*n);
      if (d != n->determinDepth) {
        n->determinDepth = d;
        changed = true;
      }
    }
    if (!changed) return;
  }
}

stack_node* findTopmostParser(parser_state& ps, int state) {
  for (std::size_t i = 0; i < ps.topmostParsers.length(); i++) {
    stack_node* n = ps.topmostParsers.elt(i);
    if (n->state == state) return n;
  }
  return nullptr;
}

// Shifts nonterminal `lhs` with value `v` from `left`; the new link when
// it joined an existing parser, for the reductions that can use it.
required_link rwlShiftNonterminal(parser_state& ps, stack_node* left, int lhs, Semval::value v) {
  int target = Parsetables::decodeGoto(Parsetables::getGotoEntry(ps.tables, left->state, lhs));
  require(target != Parsetables::no_goto && target >= 0 && target < ps.tables.numStates,
          "a goto exists for a reduced nonterminal");
  if (stack_node* r = findTopmostParser(ps, target)) {
    if (sibling_link* link = getLinkTo(r, left)) {
      // Two readings of one nonterminal over the same tokens.
      if (!Parsetables::isErrorAction(currentAction(ps, r))) {
        ps.stats.merges++;
        link->value = ps.userActions.mergeAlternativeParses(lhs, link->value, v);
      } else {
        deallocValue(ps, symbolOf(ps, *r), v);
      }
      return {};
    }
    sibling_link* link = addSiblingLink(ps, r, left, std::move(v));
    if (r->refCt > 1) recomputeDepths(ps);
    return {link, r};
  }
  stack_node* r = makeStackNode(ps, target);
  addSiblingLink(ps, r, left, std::move(v));
  addTopmostParser(ps, r);
  rwlEnqueueReductions(ps, r, currentAction(ps, r));
  return {};
}

void rwlProcessWorklist(parser_state& ps) {
  path_queue& q = ps.pathQueue;
  while (reduction_path* path = q.head) {
    q.head = path->next;
    path->next = nullptr;
    int prod = path->production;
    int len = getProdInfo_rhsLen(ps.tables, prod);
    auto& vals = ps.reductionValues;
    for (int i = len - 1; i >= 0; i--) {
      sibling_link* l = path->links[i];
      vals[i] = l->value;
      l->value = duplicateValue(ps, path->symbols[i], vals[i]);
    }
    Semval::value v = ps.userActions.reductionAction(prod, std::span<const Semval::value>(vals.data(), len));
    for (int i = 0; i < len; i++) vals[i] = Semval::value();
    int lhs = getProdInfo_lhsIndex(ps.tables, prod);
    if (ps.userActions.keepNontermValue(lhs, v)) {
      required_link newLink = rwlShiftNonterminal(ps, path->leftEdge, lhs, std::move(v));
      if (newLink.link) {
        for (std::size_t i = 0; i < ps.topmostParsers.length(); i++) {
          stack_node* parser = ps.topmostParsers.elt(i);
          rwlEnqueueReductions(ps, parser, currentAction(ps, parser), newLink);
        }
      }
    }
    q.pathPool.dealloc(path);
  }
}

void rwlShiftTerminals(parser_state& ps) {
  ps.tokenPosition++;
  require(ps.previousTopmost.isEmpty(), "previousTopmost is empty before the exchange");
  ps.topmostParsers.swapWith(ps.previousTopmost);
  require(ps.topmostParsers.isEmpty(), "topmostParsers is empty after the exchange");
  const auto& t = ps.tables;
  int tok = ps.lexer->getTokType();
  sibling_link* prevLink = nullptr;
  while (ps.previousTopmost.isNotEmpty()) {
    stack_node* left = ps.previousTopmost.pop();
    require(left->refCt >= 1, "a shifting parser's count >= 1");
    int action = getActionEntry(t, left->state, tok);
    int target = -1;
    if (Parsetables::isShiftAction(t, action)) {
      target = Parsetables::decodeShift(action);
    } else if (action > t.numStates) {
      int index = Parsetables::decodeAmbigAction(t, action);
      int n = Parsetables::getAmbigEntry(t, index);
      for (int i = 1; i <= n; i++) {
        int code = Parsetables::getAmbigEntry(t, index + i);
        if (Parsetables::isShiftAction(t, code)) target = Parsetables::decodeShift(code);
      }
    }
    if (target >= 0) {
      Semval::value v = prevLink ? ps.userActions.duplicateTerminalValue(tok, prevLink->value)
                                 : ps.lexer->getSval();
      stack_node* r = findTopmostParser(ps, target);
      sibling_link* link;
      if (r) {
        link = addSiblingLink(ps, r, left, std::move(v));
      } else {
        r = makeStackNode(ps, target);
        link = addSiblingLink(ps, r, left, std::move(v));
        addTopmostParser(ps, r);
      }
      prevLink = link;
      require(r->refCt == 1, "the shift target's count is 1");
    }
    decRefCt(ps, left);
  }
}

// ---------------------------------------------------------------------------
// Errors, completion, the main loop

void printParseErrorMessage(parser_state& ps, int state) {
  std::string msg;
  if (state == -1) {
    msg = "(expected-token info not available due to nondeterministic mode\n";
  } else {
    msg = Util::sprintf("In state %d, I expected one of these tokens:\n", state);
    for (int k = 0; k < ps.tables.numTerms; k++)
      if (getActionEntry(ps.tables, state, k) != 0)
        msg += Util::sprintf("  [%d] %s\n", k, ps.lexer->tokenKindDesc(k));
  }
  msg += Util::sprintf("Parse error (state %d) at %s\n", state, ps.lexer->tokenDesc());
  Util::emit(msg, true, false);
}

// Takes the value of a node's only link, leaving a duplicate in the link.
Semval::value grab(parser_state& ps, stack_node* n) {
  sibling_link& link = getUniqueLink(n);
  Semval::value v = link.value;
  link.value = duplicateValue(ps, symbolOf(ps, *n), v);
  return v;
}

bool cleanupAfterParse(parser_state& ps, Semval::value& result) {
  std::size_t n = ps.topmostParsers.length();
  if (n != 1) {
    Util::emit(Util::sprintf("parsing finished with %d active parsers!\n", static_cast<int>(n)), true, false);
    return false;
  }
  stack_node* last = ps.topmostParsers.elt(0);
  auto& vals = ps.reductionValues;
  vals[0] = grab(ps, getUniqueLink(last).leftNode);
  vals[1] = grab(ps, last);
  result = ps.userActions.reductionAction(ps.tables.finalProduction, std::span<const Semval::value>(vals.data(), 2));
  vals[0] = Semval::value();
  vals[1] = Semval::value();
  while (ps.topmostParsers.isNotEmpty()) decRefCt(ps, ps.topmostParsers.pop());
  return true;
}

enum class fast_result { next, general, accept, fail };

// One deterministic step with the single topmost parser.
fast_result fastStep(parser_state& ps) {
  const auto& t = ps.tables;
  stack_node* top = ps.topmostParsers.elt(0);
  require(top->refCt == 1, "the single topmost parser has count 1");
  int action = getActionEntry(t, top->state, ps.lexer->getTokType());
  if (Parsetables::isReduceAction(action)) {
    int prod = Parsetables::decodeReduce(action);
    int len = getProdInfo_rhsLen(t, prod);
    if (len > top->determinDepth) return fast_result::general;
    auto& vals = ps.fastValues;
    stack_node* p = top;
    for (int i = len - 1; i >= 0; i--) {
      require(p->refCt == 1 && p->hasSibling(), "every node the fast path pops has count 1");
      stack_node* popped = p;
      vals[i] = std::move(popped->firstSibling.value);
      p = popped->firstSibling.leftNode;
      popped->firstSibling.leftNode = &null_node;
      ps.nodePool.dealloc(popped);
    }
    require(p->refCt == 1, "the node the fast path reaches has count 1");
    Semval::value v = ps.userActions.reductionAction(prod, std::span<const Semval::value>(vals.data(), len));
    for (int i = 0; i < len; i++) vals[i] = Semval::value();
    int lhs = getProdInfo_lhsIndex(t, prod);
    int target = Parsetables::decodeGoto(Parsetables::getGotoEntry(t, p->state, lhs));
    require(target != Parsetables::no_goto && target >= 0 && target < t.numStates,
            "a goto exists for a reduced nonterminal");
    stack_node* n = makeStackNode(ps, target);
    addFirstSiblingLink_noRefCt(n, p, std::move(v));
    n->refCt = 1;
    checkDepth(n);
    ps.topmostParsers.setElt(0, n);
    ps.stats.fastReductions++;
    if (!ps.userActions.keepNontermValue(lhs, n->firstSibling.value)) {
      printParseErrorMessage(ps, n->state);
      return fast_result::fail;
    }
    return fast_result::next;
  }
  if (Parsetables::isShiftAction(t, action)) {
    ps.tokenPosition++;
    stack_node* n = makeStackNode(ps, Parsetables::decodeShift(action));
    addFirstSiblingLink_noRefCt(n, top, ps.lexer->getSval());
    n->refCt = 1;
    checkDepth(n);
    ps.topmostParsers.setElt(0, n);
    ps.stats.fastShifts++;
    if (ps.lexer->atEOF()) return fast_result::accept;
    ps.lexer->getToken();
    return fast_result::next;
  }
  return fast_result::general;
}

// The general step for the current token; false when no parser survives.
bool glrParseToken(parser_state& ps) {
  ps.stats.generalSteps++;
  int lastToDie = -1;
  for (std::size_t i = 0; i < ps.topmostParsers.length(); i++) {
    stack_node* parser = ps.topmostParsers.elt(i);
    if (rwlEnqueueReductions(ps, parser, currentAction(ps, parser)) == 0) lastToDie = parser->state;
  }
  rwlProcessWorklist(ps);
  rwlShiftTerminals(ps);
  if (ps.topmostParsers.isEmpty()) {
    printParseErrorMessage(ps, lastToDie);
    return false;
  }
  return true;
}

bool innerGlrParse(parser_state& ps, Semval::value& result) {
  ps.tokenPosition = 0;
  addTopmostParser(ps, makeStackNode(ps, 0));
  for (;;) {
    if (ps.topmostParsers.length() == 1) {
      switch (fastStep(ps)) {
        case fast_result::next:
          continue;
        case fast_result::accept:
          return cleanupAfterParse(ps, result);
        case fast_result::fail:
          return false;
        case fast_result::general:
          break;
      }
    }
    if (!glrParseToken(ps)) return false;
    if (ps.lexer->atEOF()) return cleanupAfterParse(ps, result);
    ps.lexer->getToken();
  }
}

// Empties every node, link and path and puts them all back in their
// pools, whatever state an error or an exception left them in.
void releaseEverything(parser_state& ps) {
  ps.nodePool.forEachMade([](stack_node& n) {
    n.firstSibling.value = Semval::value();
    n.firstSibling.leftNode = &null_node;
    n.otherSiblings = nullptr;
    n.refCt = 0;
    n.state = -1;
  });
  ps.nodePool.reclaimAll();
  ps.linkPool.forEachMade([](sibling_link& l) {
    l.value = Semval::value();
    l.leftNode = &null_node;
    l.next = nullptr;
  });
  ps.linkPool.reclaimAll();
  ps.pathQueue.pathPool.forEachMade([](reduction_path& p) {
    p.leftEdge = &null_node;
    p.next = nullptr;
  });
  ps.pathQueue.pathPool.reclaimAll();
  ps.pathQueue.head = nullptr;
  ps.topmostParsers.clear();
  ps.previousTopmost.clear();
  ps.releaseWork.clear();
  ps.released.clear();
  for (auto& v : ps.reductionValues) v = Semval::value();
  for (auto& v : ps.fastValues) v = Semval::value();
}

}  // namespace

int computeDeterminDepth(const stack_node& n) {
  if (!n.hasSibling()) return 1;
  if (n.otherSiblings == nullptr) return n.firstSibling.leftNode->determinDepth + 1;
  return 0;
}

path_queue::path_queue()
    : pathPool([] {
        auto p = std::make_unique<reduction_path>();
        p->links.assign(10, nullptr);
        p->symbols.assign(10, 0);
        return p;
      }) {}

parser_state::parser_state(const Parsetables::parse_tables& t, Useract::user_actions& ua)
    : userActions(ua),
      tables(t),
      topmostParsers(&null_node),
      previousTopmost(&null_node),
      nodePool([this] {
        auto n = std::make_unique<stack_node>();
        n->owner = this;
        return n;
      }),
      linkPool([] { return std::make_unique<sibling_link>(); }),
      releaseWork(&null_node),
      released(&null_node) {
  pathQueue.tables = &t;
}

parser_state::~parser_state() = default;

std::unique_ptr<parser_state> makeGLR(const Parsetables::parse_tables& tables, Useract::user_actions& userActions) {
  Parsetables::check_sizes(tables);
  for (int p = 0; p < tables.numProds; p++) {
    int len = getProdInfo_rhsLen(tables, p);
    if (len > cMAX_RHSLEN) {
      Util::emit(Util::sprintf("Production %d contains %d right-hand side symbols,\nbut the GLR core has been "
                               "compiled with a limit of %d.\nPlease adjust cMAX_RHSLEN and recompile the GLR core.\n",
                               p, len, cMAX_RHSLEN),
                 true, false);
      throw Failure("cannot continue");
    }
  }
  return std::make_unique<parser_state>(tables, userActions);
}

bool glrParse(parser_state& ps, Lexerint::lexer_interface& lexer, Semval::value& result) {
  if (ps.topmostParsers.isNotEmpty() || ps.pathQueue.head) releaseEverything(ps);
  ps.stats = parse_stats();
  ps.lexer = &lexer;
  bool ok = false;
  try {
    ok = innerGlrParse(ps, result);
  } catch (...) {
    releaseEverything(ps);
    ps.lexer = nullptr;
    throw;
  }
  // A grammar with empty rules can make a node its own left neighbour;
  // such a cycle keeps its counts after a successful parse, and is
  // reclaimed here with everything else.
  if (!ok || ps.nodePool.freeCount() + 1 != ps.nodePool.madeCount()) releaseEverything(ps);
  ps.lexer = nullptr;
  return ok;
}

}  // namespace Glr
