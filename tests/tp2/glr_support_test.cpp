// The GLR engine's support code: the array stack, the object pool, semantic
// values and persistent lists, the table accessors and the small checks.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "test_support.h"
#include "tp2/glr/arraystack.h"
#include "tp2/glr/objpool.h"
#include "tp2/glr/parsetables.h"
#include "tp2/glr/semval.h"
#include "tp2/glr/smutil.h"
#include "tp2/glr/useract.h"

namespace {

using Arraystack::tArrayStack;

// The array starts with 16 slots, so the seventeenth push is the one that doubles it to 32. That
// push stores 16 * 10 = 160, which top reads without removing and pop then takes off.
TEST(ArrayStack, GrowsByDoublingFromSixteen) {
  tArrayStack<int> s(-1);
  EXPECT_EQ(s.capacity(), 16u);
  for (int i = 0; i < 17; i++) s.push(i * 10);
  EXPECT_EQ(s.capacity(), 32u);
  EXPECT_EQ(s.length(), 17u);
  EXPECT_EQ(s.top(), 160);
  EXPECT_EQ(s.pop(), 160);
  EXPECT_EQ(s.elt(3), 30);
  s.setElt(3, 7);
  EXPECT_EQ(s.elt(3), 7);
  std::string seen;
  // Iteration runs from the bottom of the stack to the top; the first twelve characters already
  // cover the replaced element, 7 at index 3.
  s.iter([&](int v) { seen += std::to_string(v) + " "; });
  EXPECT_EQ(seen.substr(0, 12), "0 10 20 7 40");
}

// Forty pushes take c past its initial array while d keeps its own, so the capacities tell
// afterwards which array each stack holds.
TEST(ArrayStack, SwapExchangesContentsWithoutCopying) {
  tArrayStack<int> c(0), d(0);
  for (int i = 0; i < 40; i++) c.push(i);
  d.push(99);
  std::size_t c_cap = c.capacity();
  c.swapWith(d);
  EXPECT_EQ(c.length(), 1u);
  EXPECT_EQ(c.top(), 99);
  EXPECT_EQ(d.length(), 40u);
  EXPECT_EQ(d.top(), 39);
  EXPECT_EQ(d.capacity(), c_cap);  // the array itself moved
  EXPECT_EQ(c.capacity(), 16u);
}

TEST(ArrayStack, SearchesAndBounds) {
  tArrayStack<int> s(0);
  for (int v : {5, 8, 12, 8}) s.push(v);
  // 8 stands at indexes 1 and 3; the search goes up from the bottom and stops at the first match.
  // A miss gives -1 here and an empty option from findOption.
  EXPECT_EQ(s.findIndex([](int v) { return v == 8; }), 1);
  EXPECT_EQ(s.findIndex([](int v) { return v > 100; }), -1);
  EXPECT_FALSE(s.findOption([](int v) { return v > 100; }).has_value());
  EXPECT_EQ(*s.findOption([](int v) { return v > 6; }), 8);
  EXPECT_TRUE(s.contains([](int v) { return v == 12; }));
  EXPECT_TRUE(s.isNotEmpty());
  // Four elements are held, so index 4 is refused although the array has at least 16 slots: the
  // bound is the length, not the capacity.
  EXPECT_EQ(::Test::error_of([&] { s.elt(4); }), "Invalid_argument(\"index out of bounds\")");
  tArrayStack<int> e(0);
  EXPECT_TRUE(e.isEmpty());
  EXPECT_THROW(e.pop(), Invalid_argument);
  EXPECT_THROW(e.top(), Invalid_argument);
}

// growArray takes the exact new size and pads with the filler. ensureIndexDoubler takes an index
// that must become valid: 9 already fits in 10 slots, while 35 needs 10 -> 20 -> 40.
TEST(ArrayStack, GrowArrayAndEnsureIndexDoubler) {
  std::vector<int> a{1, 2, 3};
  EXPECT_EQ(Arraystack::growArray(a, 5, 0), (std::vector<int>{1, 2, 3, 0, 0}));
  std::vector<int> cell(10, 0);
  Arraystack::ensureIndexDoubler(cell, 9, -1);
  EXPECT_EQ(cell.size(), 10u);
  Arraystack::ensureIndexDoubler(cell, 35, -1);
  EXPECT_EQ(cell.size(), 40u);
  EXPECT_EQ(cell[39], -1);
}

// The pool calls its factory once on construction for a filler that is not handed out, so two
// allocations bring the count to 3. Freed objects come back last in, first out: a then b go in, b
// then a come out.
TEST(ObjectPool, HandsOutTheMostRecentlyFreedFirst) {
  int made = 0;
  Objpool::tObjectPool<int> pool([&made] { return std::make_unique<int>(++made); });
  EXPECT_EQ(made, 1);  // the filler
  int* a = pool.alloc();
  int* b = pool.alloc();
  EXPECT_EQ(made, 3);
  pool.dealloc(a);
  pool.dealloc(b);
  EXPECT_EQ(pool.alloc(), b);
  EXPECT_EQ(pool.alloc(), a);
  EXPECT_EQ(made, 3);  // nothing new while objects were free
  pool.alloc();
  EXPECT_EQ(made, 4);
}

TEST(SemanticValues, AreSharedAndChecked) {
  Semval::value u;
  EXPECT_TRUE(u.is_unit());
  Semval::value i = Semval::value::of_int(-7);
  EXPECT_EQ(i.as_int(), -7);
  Semval::value s = Semval::value::make<std::string>("text");
  Semval::value t = s;
  // same compares identity, not contents: a copy shares the one stored object, whereas two values
  // made separately from equal text differ.
  EXPECT_TRUE(t.same(s));
  EXPECT_EQ(s.use_count(), 2);
  EXPECT_EQ(&t.get<std::string>(), &s.get<std::string>());
  EXPECT_THROW(s.get<int>(), Failure);
  EXPECT_THROW(s.as_int(), Failure);
  EXPECT_FALSE(Semval::value::make<std::string>("text").same(s));
}

// Two million cells are enough that freeing them with one nested destructor call per cell would be
// likely to exhaust the call stack.
TEST(SemanticValues, ALongListIsBuiltAndDestroyedWithoutRecursion) {
  Semval::value shared;
  {
    Semval::value list;
    for (int i = 0; i < 2000000; i++) {
      list = Semval::cons(Semval::value::of_int(i), std::move(list));
      // Taken after the eleventh cons, this holds the elements 10 down to 0. Those cells must
      // outlive the rest of the list, which is released at the end of the block.
      if (i == 10) shared = list;
    }
    EXPECT_EQ(Semval::length(list), 2000000u);
    // cons adds at the front, so the first element visited is the last one added.
    int first = -1;
    Semval::for_each(list, [&first](const Semval::value& v) {
      if (first < 0) first = static_cast<int>(v.as_int());
    });
    EXPECT_EQ(first, 1999999);
  }
  // The tail another value kept is still whole.
  EXPECT_EQ(Semval::length(shared), 11u);
  // A tail must be a list, with unit as the empty one; an integer is refused.
  EXPECT_THROW(Semval::cons(Semval::value(), Semval::value::of_int(1)), Failure);
}

TEST(ParseTables, DecodeActionCodes) {
  Parsetables::parse_tables t;
  t.numStates = 10;
  // With 10 states, 0 is an error, 1 to 10 are shifts, anything above 10 is ambiguous and negative
  // codes are reductions. The row for 11 therefore expects all three tests to be false.
  struct row {
    int code;
    bool shift, reduce, error;
  } rows[] = {{0, false, false, true}, {1, true, false, false}, {10, true, false, false},
              {11, false, false, false}, {-1, false, true, false}, {-147, false, true, false}};
  for (const row& r : rows) {
    EXPECT_EQ(Parsetables::isShiftAction(t, r.code), r.shift) << r.code;
    EXPECT_EQ(Parsetables::isReduceAction(r.code), r.reduce) << r.code;
    EXPECT_EQ(Parsetables::isErrorAction(r.code), r.error) << r.code;
  }
  // Codes are offset by one to keep 0 free: shift 4 is state 3, reduce -147 is production 146, and
  // ambiguous 11 is 11 - 10 - 1 = 0. Gotos are stored as they are.
  EXPECT_EQ(Parsetables::decodeShift(4), 3);
  EXPECT_EQ(Parsetables::decodeReduce(-147), 146);
  EXPECT_EQ(Parsetables::decodeAmbigAction(t, 11), 0);
  EXPECT_EQ(Parsetables::decodeGoto(65535), 65535);
  // Symbols use the sign in the same way: terminal 2 is 3, nonterminal 2 is -3, and 0 is neither.
  EXPECT_TRUE(Parsetables::symIsTerm(3));
  EXPECT_EQ(Parsetables::symAsTerm(3), 2);
  EXPECT_TRUE(Parsetables::symIsNonterm(-3));
  EXPECT_EQ(Parsetables::symAsNonterm(-3), 2);
  EXPECT_FALSE(Parsetables::symIsTerm(0) || Parsetables::symIsNonterm(0));
}

TEST(ParseTables, EveryIndexIsChecked) {
  static const std::int16_t action[] = {0, 2, -1, 0};
  static const std::uint16_t go[] = {1, 65535};
  static const std::int16_t rhs[] = {1}, lhs[] = {0}, sym[] = {0, 2}, order[] = {0};
  Parsetables::parse_tables t{2, 1, 1, 2, 2, action, 1, go, rhs, lhs, sym, 0, {}, order, 0, 0};
  Parsetables::check_sizes(t);
  // Rows are states, so state 1, column 0 is entry 1 * 2 + 0 = 2 of the action table.
  EXPECT_EQ(Parsetables::getActionEntry(t, 1, 0), -1);
  EXPECT_EQ(Parsetables::getGotoEntry(t, 1, 0), 65535);
  EXPECT_THROW(Parsetables::getActionEntry(t, 2, 0), Failure);
  // Column 2 of state 0 would land on entry 2, inside the array, so the column needs a check of
  // its own; a check on the flat index would miss it.
  EXPECT_THROW(Parsetables::getActionEntry(t, 0, 2), Failure);
  EXPECT_THROW(Parsetables::getActionEntry(t, -1, 1), Failure);
  EXPECT_THROW(Parsetables::getGotoEntry(t, 0, 1), Failure);
  EXPECT_THROW(Parsetables::getProdInfo_rhsLen(t, 1), Failure);
  EXPECT_THROW(Parsetables::getStateSymbol(t, 2), Failure);
  Parsetables::parse_tables bad = t;
  // Three states of two columns call for 6 entries where the array has 4.
  bad.numStates = 3;
  EXPECT_EQ(::Test::error_of([&] { Parsetables::check_sizes(bad); }),
            "Failure(\"GLR tables: actionTable holds 4 entries, not 6\")");
}

TEST(UserActions, NamesAndTheFailingLastReduction) {
  static const char* const terms[] = {"EOF", "THEN", ""};
  static const char* const nts[] = {"empty", ""};
  static const Useract::reduction_fn reds[] = {Useract::bad_production_index};
  Useract::table_actions ua(Useract::grammar_actions{reds, terms, nts});
  EXPECT_EQ(ua.terminalName(0), "EOF");
  EXPECT_EQ(ua.terminalName(1), "THEN");
  EXPECT_EQ(ua.terminalName(2), "");
  EXPECT_EQ(ua.terminalDescription(1, Semval::value()), "THEN");
  EXPECT_EQ(ua.nonterminalName(0), "empty");
  EXPECT_EQ(::Test::error_of([&] { ua.terminalName(3); }), "Invalid_argument(\"index out of bounds\")");
  // Index 0 reaches the table's only function, which raises Failure itself; index 1 is stopped
  // earlier by the bounds check, hence the different exception.
  EXPECT_EQ(::Test::error_of([&] { ua.reductionAction(0, {}); }), "Failure(\"bad production index\")");
  EXPECT_THROW(ua.reductionAction(1, {}), Invalid_argument);
  // The trivial hooks.
  Semval::value v = Semval::value::make<int>(3), w = Semval::value::make<int>(4);
  EXPECT_TRUE(ua.duplicateTerminalValue(0, v).same(v));
  EXPECT_TRUE(ua.duplicateNontermValue(0, v).same(v));
  // By default a merge keeps the first reading and drops the second.
  EXPECT_TRUE(ua.mergeAlternativeParses(0, v, w).same(v));
  EXPECT_TRUE(ua.keepNontermValue(0, v));
}

TEST(Smutil, ChecksAndOptions) {
  EXPECT_EQ(::Test::error_of([] { Smutil::getSome(std::optional<int>()); }), "Failure(\"getSome applied to None\")");
  EXPECT_EQ(Smutil::getSome(std::optional<int>(4)), 4);
  EXPECT_EQ(::Test::error_of([] { Smutil::xassert(false); }), "Failure(\"assertion failure\")");
  EXPECT_EQ(::Test::error_of([] { Smutil::xassertdb(false); }), "Failure(\"(db) assertion failure\")");
  Smutil::xassert(true);
  // Both integers are 0, so the failing comparison below shows that the pointers are compared, not
  // what they point to.
  int x = 0, y = 0;
  EXPECT_TRUE(Smutil::someEquals(std::optional<int*>(&x), &x));
  EXPECT_FALSE(Smutil::someEquals(std::optional<int*>(&x), &y));
  EXPECT_TRUE(Smutil::isNone(std::optional<int>()));
  EXPECT_TRUE(Smutil::isSome(std::optional<int>(1)));
  EXPECT_TRUE(Smutil::isEmpty(std::vector<int>()));
  EXPECT_TRUE(Smutil::isNotEmpty(std::vector<int>{1}));
}

}  // namespace
