// Tp: the TP2 syntax tree, and the installer's run options (tp_options.h).
//
// What the two TP2 grammars build and the interpreter and installer read: a
// parsed TP2 file (header, flags, languages, components), actions, patches,
// value expressions, string expressions, text operands, copy conditions and
// macro declarations. The grammars build every node through the builders of
// tp_build.h.
//
// Nodes are immutable values shared by reference: copying a node copies a
// pointer, and one node may sit in several trees at once (the GLR parser
// keeps both readings of an ambiguous stretch of input side by side, and
// both may hold the same child). Each kind of node is a std::variant of its
// constructors, one struct each, named after the keyword that builds it and
// declared in the order the interpreter dispatches on; visit it or ask for
// one constructor:
//
//   if (auto* c = patch.get_if<Tp::patch::SET>()) ... c->var ... c->value
//   action.visit(overloaded{[](const Tp::action::COPY& c) {...}, ...});
//
// Lists are persistent singly linked lists (Tp::list): putting an element in
// front of a list shares the list instead of copying it, so the grammars'
// right-recursive lists cost one cell per element; a list is destroyed
// without recursion however long it is.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/load.h"
#include "tp2/tp_options.h"
#include "scripts/dlg.h"

namespace Tp {

// Builds a visitor from lambdas.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// ---------------------------------------------------------------------------
// Lists

template <class T>
class list {
  struct cell;

 public:
  using value_type = T;

  list() noexcept = default;
  list(std::initializer_list<T> xs) {
    for (auto it = std::rbegin(xs); it != std::rend(xs); ++it) *this = cons(*it, std::move(*this));
  }
  // The list of a vector's elements, in order.
  static list from(const std::vector<T>& xs) {
    list r;
    for (auto it = xs.rbegin(); it != xs.rend(); ++it) r = cons(*it, std::move(r));
    return r;
  }

  // `head` in front of `tail`; `tail` is shared, not copied.
  static list cons(T head, list tail) {
    list r;
    r.p_ = std::make_shared<cell>(std::move(head), std::move(tail.p_));
    return r;
  }

  bool empty() const noexcept { return !p_; }
  // The first element and the rest; the list must not be empty.
  const T& front() const { return p_->head; }
  list rest() const {
    list r;
    r.p_ = p_->tail;
    return r;
  }
  // Counts the cells.
  std::size_t size() const noexcept {
    std::size_t n = 0;
    for (const cell* c = p_.get(); c; c = c->tail.get()) n++;
    return n;
  }
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }
  // Whether both lists are the same cells (not only equal elements).
  bool shares(const list& o) const noexcept { return p_ == o.p_; }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    iterator() = default;
    explicit iterator(const cell* c) : c_(c) {}
    const T& operator*() const { return c_->head; }
    const T* operator->() const { return &c_->head; }
    iterator& operator++() {
      c_ = c_->tail.get();
      return *this;
    }
    iterator operator++(int) {
      iterator r = *this;
      ++*this;
      return r;
    }
    bool operator==(const iterator& o) const { return c_ == o.c_; }

   private:
    const cell* c_ = nullptr;
  };
  iterator begin() const { return iterator(p_.get()); }
  iterator end() const { return iterator(); }

 private:
  struct cell {
    T head;
    std::shared_ptr<const cell> tail;
    cell(T h, std::shared_ptr<const cell> t) : head(std::move(h)), tail(std::move(t)) {}
    // Releases the cells after this one that nothing else holds, one after
    // the other: a long list must not be destroyed by recursion.
    ~cell() {
      std::shared_ptr<const cell> next = std::move(tail);
      while (next && next.use_count() == 1) {
        // Every cell is made non-const by cons, so taking its tail is sound.
        std::shared_ptr<const cell> after = std::move(const_cast<cell&>(*next).tail);
        next = std::move(after);
      }
    }
  };
  std::shared_ptr<const cell> p_;
};

// `head` in front of `tail`, which is shared.
template <class T>
list<T> cons(T head, list<T> tail) {
  return list<T>::cons(std::move(head), std::move(tail));
}

// ---------------------------------------------------------------------------
// Shared nodes

// A node of a tree type: one of the constructors of `Node::variant_type`,
// held by a shared pointer to const.
template <class Node, class A>
struct is_constructor_of : std::bool_constant<Node::template is_constructor<A>> {};

// Trees can be very deep (an expression of many thousand terms, blocks
// nested as deep), and releasing a node releases its children from inside
// its own destructor. So that this does not take one level of the call
// stack per level of the tree, a node whose last reference goes while
// another node is being destroyed is set aside, and the outermost release
// destroys the nodes set aside one after the other.
class node_release {
 public:
  static void release(std::shared_ptr<const void>& p) noexcept {
    if (!p || p.use_count() != 1) return;  // others still hold it
    if (gone_) return;  // the thread is ending: released by the caller, as is
    if (releasing_) {
      try {
        pending_.nodes.push_back(std::move(p));
      } catch (...) {
        // No room to set it aside: the caller releases it at once.
      }
      return;
    }
    releasing_ = true;
    p.reset();
    std::vector<std::shared_ptr<const void>>& nodes = pending_.nodes;
    while (!nodes.empty()) {
      std::shared_ptr<const void> next = std::move(nodes.back());
      nodes.pop_back();
      next.reset();
    }
    releasing_ = false;
  }

 private:
  struct set_aside {
    std::vector<std::shared_ptr<const void>> nodes;
    ~set_aside() { gone_ = true; }
  };
  static inline thread_local bool releasing_ = false;
  static inline thread_local bool gone_ = false;  // pending_ is destroyed
  static inline thread_local set_aside pending_;
};

template <class Node>
class shared_node {
 public:
  // (Copies are not constructors; asking only then keeps Node's variant from
  // being asked about while it is being defined.)
  template <class A, class = std::enable_if_t<std::conjunction_v<
                         std::negation<std::is_same<std::decay_t<A>, shared_node>>,
                         is_constructor_of<Node, std::decay_t<A>>>>>
  shared_node(A&& a)  // NOLINT: a constructor converts to its node type
      : p_(std::make_shared<const Node>(std::forward<A>(a))) {}

  shared_node(const shared_node&) = default;
  shared_node(shared_node&&) noexcept = default;
  // Assigning drops the old node through the destructor of the temporary.
  shared_node& operator=(const shared_node& o) {
    shared_node(o).p_.swap(p_);
    return *this;
  }
  shared_node& operator=(shared_node&& o) noexcept {
    shared_node(std::move(o)).p_.swap(p_);
    return *this;
  }
  ~shared_node() {
    if (p_.use_count() != 1) return;
    std::shared_ptr<const void> p = std::move(p_);
    node_release::release(p);
  }

  // The constructor held, as a std::variant.
  const auto& variant() const { return p_->v; }
  // Its position in declaration order.
  std::size_t index() const { return p_->v.index(); }
  template <class A>
  const A* get_if() const {
    return std::get_if<A>(&p_->v);
  }
  template <class A>
  bool is() const {
    return std::holds_alternative<A>(p_->v);
  }
  template <class A>
  const A& get() const {
    return std::get<A>(p_->v);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), p_->v);
  }
  // Whether both are the very same node.
  bool same(const shared_node& o) const noexcept { return p_ == o.p_; }

 private:
  std::shared_ptr<const Node> p_;
};

template <class... A>
struct node_of {
  using variant_type = std::variant<A...>;
  template <class X>
  static constexpr bool is_constructor = (std::is_same_v<X, A> || ...);
  template <class X>
  explicit node_of(X&& x) : v(std::forward<X>(x)) {}
  variant_type v;
};

struct tp_pe_str_node;
struct tp_pe_tlk_str_node;
struct tp_pe_node;
struct tp_when_node;
struct tp_local_decl_node;
struct tp_patch_node;
struct tp_action_node;
struct tp_flag_node;
struct tp_mod_flag_node;

// A string expression: a variable's name or a string value.
using tp_pe_str = shared_node<tp_pe_str_node>;
// A text operand (SPRINT and its relatives): a string-table string or a
// string expression.
using tp_pe_tlk_str = shared_node<tp_pe_tlk_str_node>;
// A value expression, evaluated to a 32-bit signed integer.
using tp_pe = shared_node<tp_pe_node>;
// A copy condition, tested before a COPY-like action writes a file.
using tp_when = shared_node<tp_when_node>;
// A local declaration of a macro definition.
using tp_local_decl = shared_node<tp_local_decl_node>;
using tp_patch = shared_node<tp_patch_node>;
using tp_action = shared_node<tp_action_node>;
// A flag of the whole TP2 file.
using tp_flag = shared_node<tp_flag_node>;
// A flag of one component.
using tp_mod_flag = shared_node<tp_mod_flag_node>;

using text = std::string;
using text_list = list<std::string>;

// A (folder, match flag, pattern) triple of ACTION_BASH_FOR, PATCH_BASH_FOR
// and BIFF. The match flag: EXACT_MATCH true, EVALUATE_REGEXP false, absent
// when neither is written.
struct str_reg {
  std::string folder;
  std::optional<bool> exact_match;
  std::string pattern;
};

// ---------------------------------------------------------------------------
// String expressions

namespace str {
// The text of a STRING token as written.
struct Plain {
  std::string text;
};
// The inner expression, its variables substituted when used.
struct EVALUATE_BUFFER {
  tp_pe_str inner;
};
// Built by neither grammar.
struct LOWERCASE {
  tp_pe_str inner;
};
struct UPPERCASE {
  tp_pe_str inner;
};
// An array element, written $name(index ...); value_side where it stands
// for a value, not where it names a variable to set.
struct DOLLARS {
  tp_pe_str array;
  list<tp_pe_str> indices;
  bool value_side = false;
};
}  // namespace str

struct tp_pe_str_node
    : node_of<str::Plain, str::EVALUATE_BUFFER, str::LOWERCASE, str::UPPERCASE, str::DOLLARS> {
  using node_of::node_of;
};

namespace tlk {
struct TlkString {
  Dlg::tlk_string string;
};
struct PeString {
  tp_pe_str string;
};
}  // namespace tlk

struct tp_pe_tlk_str_node : node_of<tlk::TlkString, tlk::PeString> {
  using node_of::node_of;
};

// ---------------------------------------------------------------------------
// Value expressions

namespace pe {
// The literal 1.
struct One {};
// The length of the buffer being patched.
struct BUFFER_LENGTH {};
// A string expression read as a number when evaluated (every number written
// in a source is one).
struct Atom {
  tp_pe_str string;
};
// STRING_COMPARE, STRING_COMPARE_CASE, STRING_EQUAL, STRING_EQUAL_CASE.
struct STRING_COMPARE {
  tp_pe_str left, right;
  bool ignore_case = false;  // the _CASE keywords
  bool equal = false;        // the STRING_EQUAL keywords
};
// STRING_MATCHES_REGEXP (match_at_start) and STRING_CONTAINS_REGEXP.
struct STRING_MATCHES_REGEXP {
  tp_pe_str subject, pattern;
  bool match_at_start = false;
};
struct NOT {
  tp_pe operand;
};
struct PLUS {
  tp_pe left, right;
};
struct MINUS {
  tp_pe left, right;
};
struct TIMES {
  tp_pe left, right;
};
struct DIVIDE {
  tp_pe left, right;
};
// base ** (numerator / denominator).
struct TIMESTIMES {
  tp_pe base, numerator, denominator;
};
struct EQUALS {
  tp_pe left, right;
};
struct AND {
  tp_pe left, right;
};
struct OR {
  tp_pe left, right;
};
struct GT {
  tp_pe left, right;
};
struct GTE {
  tp_pe left, right;
};
struct LT {
  tp_pe left, right;
};
struct LTE {
  tp_pe left, right;
};
struct BAND {
  tp_pe left, right;
};
struct BOR {
  tp_pe left, right;
};
struct BNOT {
  tp_pe operand;
};
struct BXOR {
  tp_pe left, right;
};
struct BLSL {
  tp_pe left, right;
};
struct BLSR {
  tp_pe left, right;
};
struct BASR {
  tp_pe left, right;
};
struct ABS {
  tp_pe operand;
};
struct RANDOM {
  tp_pe low, high;
};
struct STRING_LENGTH {
  tp_pe_str string;
};
struct FILE_CONTAINS_EVALUATED {
  tp_pe_str file, pattern;
};
// condition ? then : else
struct QUESTION {
  tp_pe condition, then_value, else_value;
};
struct MOD_IS_INSTALLED {
  std::string tp2_file;
  int component = 0;
};
// GAME_IS (is_game_is) and ENGINE_IS: one or more names separated by
// blanks.
struct GAME_IS {
  std::string names;
  bool is_game_is = true;
};
struct VARIABLE_IS_SET {
  tp_pe_str variable;
};
struct IDS_OF_SYMBOL {
  std::string ids_file, symbol;
};
// Either the string or the (number, translation file) pair is present;
// the dialogue file is stored with ".dlg".
struct STATE_WHICH_SAYS {
  std::optional<Dlg::tlk_string> string;
  std::optional<std::pair<tp_pe, std::string>> translation;
  std::string dlg_file;
};
struct IS_AN_INT {
  tp_pe_str string;
};
struct FILE_MD5 {
  tp_pe_str file, digest;
};
struct FILE_EXISTS {
  tp_pe_str file;
};
struct FILE_IS_IN_COMPRESSED_BIF {
  tp_pe_str file;
};
struct FILE_EXISTS_IN_GAME {
  tp_pe_str file;
};
struct FILE_SIZE {
  tp_pe_str file;
  int size = 0;
};
struct FILE_CONTAINS {
  tp_pe_str file, pattern;
};
}  // namespace pe

struct tp_pe_node
    : node_of<pe::One, pe::BUFFER_LENGTH, pe::Atom, pe::STRING_COMPARE, pe::STRING_MATCHES_REGEXP,
              pe::NOT, pe::PLUS, pe::MINUS, pe::TIMES, pe::DIVIDE, pe::TIMESTIMES, pe::EQUALS,
              pe::AND, pe::OR, pe::GT, pe::GTE, pe::LT, pe::LTE, pe::BAND, pe::BOR, pe::BNOT,
              pe::BXOR, pe::BLSL, pe::BLSR, pe::BASR, pe::ABS, pe::RANDOM, pe::STRING_LENGTH,
              pe::FILE_CONTAINS_EVALUATED, pe::QUESTION, pe::MOD_IS_INSTALLED, pe::GAME_IS,
              pe::VARIABLE_IS_SET, pe::IDS_OF_SYMBOL, pe::STATE_WHICH_SAYS, pe::IS_AN_INT,
              pe::FILE_MD5, pe::FILE_EXISTS, pe::FILE_IS_IN_COMPRESSED_BIF, pe::FILE_EXISTS_IN_GAME,
              pe::FILE_SIZE, pe::FILE_CONTAINS> {
  using node_of::node_of;
};

// ---------------------------------------------------------------------------
// Copy conditions and local declarations

namespace when {
struct BUT_ONLY_IF_IT_CHANGES {};
struct IF {
  tp_pe_str pattern;
};
struct UNLESS {
  tp_pe_str pattern;
};
struct IF_SIZE_IS {
  int size = 0;
};
struct IF_EVAL {
  tp_pe condition;
};
}  // namespace when

struct tp_when_node : node_of<when::BUT_ONLY_IF_IT_CHANGES, when::IF, when::UNLESS,
                              when::IF_SIZE_IS, when::IF_EVAL> {
  using node_of::node_of;
};

namespace local {
struct LOCAL_SET {
  tp_pe_str var;
  tp_pe value;
};
struct LOCAL_SPRINT {
  tp_pe_str var;
  tp_pe_tlk_str value;
};
struct LOCAL_TEXT_SPRINT {
  tp_pe_str var;
  tp_pe_str value;
};
}  // namespace local

struct tp_local_decl_node
    : node_of<local::LOCAL_SET, local::LOCAL_SPRINT, local::LOCAL_TEXT_SPRINT> {
  using node_of::node_of;
};

// ---------------------------------------------------------------------------
// Records carried by patches and actions

// ADD_CRE_ITEM and REPLACE_CRE_ITEM.
struct cre_item_spec {
  std::string item;
  tp_pe charge1, charge2, charge3;
  std::string flags;  // e.g. IDENTIFIED, STOLEN&UNDROPPABLE
  std::string slots;  // e.g. WEAPON1, INV15
  bool equip = false;
  bool one_handed = true;  // false when TWOHANDED is written
};

// ADD_MAP_NOTE (the colour is written before the text).
struct map_note_spec {
  tp_pe x, y;
  Dlg::tlk_string text;
  std::string colour;
};

// Where ADD_STORE_ITEM puts a new item: empty (first), or one pair of an
// item name and a placement code: (name, 1) after it, (name, 2) before it,
// ("", 3) last.
using store_position = list<std::pair<std::string, int>>;

// Where Decompress and Compress put their result.
struct ReplaceFile {};
struct IntoVar {
  tp_pe_str var;
};
struct IntoFile {
  tp_pe start, end;
};
using compress_target = std::variant<ReplaceFile, IntoVar, IntoFile>;

// The backup option after COPY, COPY_EXISTING and COPY_EXISTING_REGEXP:
// nothing, "+" or "-".
enum class backup_option { none, plus, minus };

// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP.
struct copy_spec {
  bool existing = false;                            // the sources are game resources
  bool regexp = false;                              // the sources are regular expressions over them
  bool glob = false;                                // the sources are file-name patterns
  list<std::pair<std::string, std::string>> files;  // (source, destination)
  list<tp_patch> patches;
  list<tp_when> conditions;
  bool backup = true;        // false with "+": written without record or backup
  bool defer_write = false;  // set only by the interpreter (COPY_RANDOM)
  bool inlined = false;      // "-": kept as built-in files
};

// COPY_LARGE.
struct copy_large_spec {
  bool glob = false;
  list<std::pair<std::string, std::string>> files;
  bool backup = true;  // false with "+"
};

struct add_music_spec {
  std::string music_name, music_file;
};

struct add_projectile_spec {
  std::string projectile_file;
};

// ADD_KIT: its fourteen texts and three strings.
struct add_kit_spec {
  std::string kit_name;  // its KITLIST.2DA row name
  std::string clasweap, weapprof, abclasrq, abclsmod, abdcdsrq, abdcscrq, dualclas, alignmnt;
  std::string clab_file;  // the kit's ability-table file
  std::string kittable;   // the KITTABLE entries, a text of words
  Dlg::tlk_string lower, mixed, help;
  std::string kitlist_tail;  // the last columns of its KITLIST.2DA row
  text_list stweap;          // the 25STWEAP.2DA entries
  std::string luabbr;
};

// ---------------------------------------------------------------------------
// Patches

namespace patch {
struct PATCH_SILENT {};
struct PATCH_VERBOSE {};
struct REMOVE_KNOWN_SPELLS {};
struct REMOVE_MEMORIZED_SPELLS {};
struct REMOVE_CRE_EFFECTS {};
struct REMOVE_CRE_ITEMS {};
struct COMPILE_BAF_TO_BCS {};
struct DECOMPILE_BCS_TO_BAF {};
struct COMPILE_D_TO_DLG {};
struct DECOMPILE_DLG_TO_D {};
struct EVALUATE_BUFFER {};

struct PATCH_BASH_FOR {
  list<str_reg> folders;
  list<tp_patch> body;
};
struct PATCH_CLEAR_ARRAY {
  tp_pe_str array;
};
struct PATCH_DEFINE_ARRAY {
  tp_pe_str array;
  text_list values;
};
struct DEFINE_ASSOCIATIVE_ARRAY {
  tp_pe_str array;
  list<std::pair<tp_pe_str, tp_pe_str>> pairs;  // (key, value)
};
struct PATCH_PHP_EACH {
  tp_pe_str array, key_var, value_var;
  list<tp_patch> body;
};
struct PATCH_FOR_EACH {
  tp_pe_str var;
  text_list values;
  list<tp_patch> body;
};
struct SAY {
  tp_pe offset;
  Dlg::tlk_string string;
};
struct SAY_EVALUATED {
  tp_pe offset;
  std::string text;
};
// The flags: CASE_SENSITIVE true, CASE_INSENSITIVE false; EXACT_MATCH true,
// EVALUATE_REGEXP false; absent when nothing is written.
struct REPLACE {
  std::optional<bool> case_sensitive, exact_match;
  std::string pattern;
  Dlg::tlk_string replacement;
};
struct REPLACE_TEXTUALLY {
  std::optional<bool> case_sensitive, exact_match;
  std::string pattern, replacement;
  std::optional<tp_pe> length;
};
struct REPLACE_EVALUATE {
  std::optional<bool> case_sensitive;
  std::string pattern;
  list<tp_patch> patches;
  std::string replacement;
};
struct REPLACE_BCS_BLOCK {
  std::string old_file, new_file;
};
struct REPLACE_BCS_BLOCK_REGEXP {
  std::string old_file, new_file;
};
// APPLY_BCS_PATCH, and APPLY_BCS_PATCH_OR_COPY with the copy file.
struct APPLY_BCS_PATCH {
  std::string patch_file;
  std::optional<std::string> copy_file;
};
struct WRITE_BYTE {
  tp_pe offset, value;
};
struct WRITE_SHORT {
  tp_pe offset, value;
};
struct WRITE_LONG {
  tp_pe offset, value;
};
struct GET_STRREF {
  tp_pe index;
  tp_pe_str var;
};
struct READ_ASCII {
  tp_pe offset;
  tp_pe_str var;
  std::optional<std::string> default_value;
  tp_pe length;
  bool null_terminated = true;
};
struct READ_STRREF {
  tp_pe offset;
  tp_pe_str var;
  std::optional<std::string> default_value;
};
struct READ_BYTE {
  tp_pe offset;
  tp_pe_str var;
  std::optional<tp_pe> default_value;
};
struct READ_SBYTE {
  tp_pe offset;
  tp_pe_str var;
  std::optional<tp_pe> default_value;
};
struct READ_SSHORT {
  tp_pe offset;
  tp_pe_str var;
  std::optional<tp_pe> default_value;
};
struct READ_SHORT {
  tp_pe offset;
  tp_pe_str var;
  std::optional<tp_pe> default_value;
};
struct READ_LONG {
  tp_pe offset;
  tp_pe_str var;
  std::optional<tp_pe> default_value;
};
struct READ_SLONG {
  tp_pe offset;
  tp_pe_str var;
  std::optional<tp_pe> default_value;
};
struct PATCH_READLN {
  tp_pe_str var;
};
// Where a list's offset field lies and its width, where the count lies and
// its width, where an index field lies and its width, the entry length.
struct GET_OFFSET_ARRAY {
  tp_pe_str array;
  std::array<tp_pe, 7> values;
};
// A base offset, then the seven values above.
struct GET_OFFSET_ARRAY2 {
  tp_pe_str array;
  std::array<tp_pe, 8> values;
};
struct LAUNCH_PATCH_MACRO {
  std::string name;
};
struct ADD_KNOWN_SPELL {
  std::string spell;
  tp_pe level;
  std::string type;
};
struct ADD_MEMORIZED_SPELL {
  std::string spell;
  tp_pe level;
  std::string type;
  tp_pe count;
};
struct READ_2DA_ENTRY {
  tp_pe row, column, min_columns;
  tp_pe_str var;
};
struct READ_2DA_ENTRIES_NOW {
  std::string array;
  tp_pe min_columns;
};
struct READ_2DA_ENTRY_FORMER {
  std::string array;
  tp_pe row, column;
  std::string var;
};
struct COUNT_2DA_ROWS {
  tp_pe min_columns;
  tp_pe_str var;
};
struct COUNT_2DA_COLS {
  tp_pe_str var;
};
struct COUNT_REGEXP_INSTANCES {
  std::optional<bool> case_sensitive, exact_match;
  std::string pattern;
  tp_pe_str var;
};
struct DESCRIBE_ITEM {
  std::string var;
};
struct PATCH_PRINT {
  Dlg::tlk_string message;
};
struct SPRINT {
  tp_pe_str var;
  tp_pe_tlk_str value;
};
struct SPRINTF {
  tp_pe_str var;
  tp_pe_tlk_str format;
  list<tp_pe> args;
};
struct TEXT_SPRINT {
  tp_pe_str var, value;
};
struct SPACES {
  tp_pe_str var, value;
};
struct QUOTE {
  tp_pe_str var, value;
};
struct TO_LOWER {
  tp_pe_str var;
};
struct TO_UPPER {
  tp_pe_str var;
};
struct SNPRINT {
  tp_pe length;
  tp_pe_str var;
  tp_pe_tlk_str value;
};
// WRITE_ASCII, and WRITE_EVALUATED_ASCII (evaluate).
struct WRITE_ASCII {
  tp_pe offset;
  std::string text;
  bool evaluate = false;
  std::optional<tp_pe> length;
};
struct WRITE_ASCII_TERMINATED {
  tp_pe offset;
  std::string text;
};
struct INSERT_BYTES {
  tp_pe offset, count;
};
struct DELETE_BYTES {
  tp_pe offset, count;
};
// SET, the bare assignment and every compound assignment.
struct SET {
  tp_pe_str var;
  tp_pe value;
};
struct SET_IDS_SYMBOL_OF_INT {
  std::string var, ids_file;
  tp_pe value;
};
struct WHILE {
  tp_pe condition;
  list<tp_patch> body;
};
struct FOR {
  list<tp_patch> init;
  tp_pe condition;
  list<tp_patch> step, body;
};
struct PATCH_IF {
  tp_pe condition;
  list<tp_patch> then_patches, else_patches;
};
struct PATCH_REINCLUDE {
  text_list files;
};
struct PATCH_INCLUDE {
  text_list files;
};
struct PATCH_RANDOM_SEED {
  tp_pe seed;
};
struct INNER_ACTION {
  list<tp_action> actions;
};
struct INNER_PATCH {
  std::string buffer;
  list<tp_patch> patches;
};
struct INNER_PATCH_FILE {
  std::string file;
  list<tp_patch> patches;
};
struct INNER_PATCH_SAVE {
  std::string var, buffer;
  list<tp_patch> patches;
};
struct INSERT_2DA_ROW {
  tp_pe row, min_columns, row_text;
};
struct SET_2DA_ENTRY {
  tp_pe row, column, min_columns, value;
};
struct SET_2DA_ENTRY_LATER {
  std::string array;
  tp_pe row, column, value;
};
struct SET_2DA_ENTRIES_NOW {
  std::string array;
  tp_pe min_columns;
};
struct REMOVE_2DA_ROW {
  tp_pe row, min_columns;
};
struct PRETTY_PRINT_2DA {
  tp_pe indent;
};
struct EDIT_SAV_FILE {
  tp_pe level;
  list<tp_patch> patches;
};
struct ADD_MAP_NOTE {
  map_note_spec note;
};
struct PATCH_GAM {
  std::string cre, area;
  tp_pe x, y;
};
struct ADD_CRE_ITEM {
  cre_item_spec item;
};
struct REPLACE_CRE_ITEM {
  cre_item_spec item;
};
struct ADD_STORE_ITEM {
  bool skip_if_present = true;  // no "+" written: an item the store holds is skipped
  std::string item;
  store_position position;
  tp_pe charge1, charge2, charge3;
  std::string flags;
  tp_pe stock;
  std::optional<std::string> supply;
};
struct REMOVE_CRE_ITEM {
  text_list items;
};
struct SET_BG2_PROFICIENCY {
  tp_pe proficiency, points;
};
struct REMOVE_KNOWN_SPELL {
  text_list spells;
};
struct REMOVE_MEMORIZED_SPELL {
  text_list spells;
};
struct REMOVE_STORE_ITEM {
  text_list items;
};
struct EXTEND_MOS {
  std::string mode;
  tp_pe amount;
};
// WRITE_FILE, and INSERT_FILE (insert).
struct WRITE_FILE {
  tp_pe offset;
  std::string file;
  bool insert = false;
};
// APPEND_FILE, and APPEND_FILE_EVALUATE (evaluate).
struct APPEND_FILE {
  std::string file;
  bool evaluate = false;
};
struct Decompress {
  tp_pe start, length, expected_size;
  compress_target target;
};
struct Compress {
  tp_pe start, length, level;
  compress_target target;
};
}  // namespace patch

struct tp_patch_node
    : node_of<patch::PATCH_SILENT, patch::PATCH_VERBOSE, patch::REMOVE_KNOWN_SPELLS,
              patch::REMOVE_MEMORIZED_SPELLS, patch::REMOVE_CRE_EFFECTS, patch::REMOVE_CRE_ITEMS,
              patch::COMPILE_BAF_TO_BCS, patch::DECOMPILE_BCS_TO_BAF, patch::COMPILE_D_TO_DLG,
              patch::DECOMPILE_DLG_TO_D, patch::EVALUATE_BUFFER, patch::PATCH_BASH_FOR,
              patch::PATCH_CLEAR_ARRAY, patch::PATCH_DEFINE_ARRAY, patch::DEFINE_ASSOCIATIVE_ARRAY,
              patch::PATCH_PHP_EACH, patch::PATCH_FOR_EACH, patch::SAY, patch::SAY_EVALUATED,
              patch::REPLACE, patch::REPLACE_TEXTUALLY, patch::REPLACE_EVALUATE,
              patch::REPLACE_BCS_BLOCK, patch::REPLACE_BCS_BLOCK_REGEXP, patch::APPLY_BCS_PATCH,
              patch::WRITE_BYTE, patch::WRITE_SHORT, patch::WRITE_LONG, patch::GET_STRREF,
              patch::READ_ASCII, patch::READ_STRREF, patch::READ_BYTE, patch::READ_SBYTE,
              patch::READ_SSHORT, patch::READ_SHORT, patch::READ_LONG, patch::READ_SLONG,
              patch::PATCH_READLN, patch::GET_OFFSET_ARRAY, patch::GET_OFFSET_ARRAY2,
              patch::LAUNCH_PATCH_MACRO, patch::ADD_KNOWN_SPELL, patch::ADD_MEMORIZED_SPELL,
              patch::READ_2DA_ENTRY, patch::READ_2DA_ENTRIES_NOW, patch::READ_2DA_ENTRY_FORMER,
              patch::COUNT_2DA_ROWS, patch::COUNT_2DA_COLS, patch::COUNT_REGEXP_INSTANCES,
              patch::DESCRIBE_ITEM, patch::PATCH_PRINT, patch::SPRINT, patch::SPRINTF,
              patch::TEXT_SPRINT, patch::SPACES, patch::QUOTE, patch::TO_LOWER, patch::TO_UPPER,
              patch::SNPRINT, patch::WRITE_ASCII, patch::WRITE_ASCII_TERMINATED,
              patch::INSERT_BYTES, patch::DELETE_BYTES, patch::SET, patch::SET_IDS_SYMBOL_OF_INT,
              patch::WHILE, patch::FOR, patch::PATCH_IF, patch::PATCH_REINCLUDE,
              patch::PATCH_INCLUDE, patch::PATCH_RANDOM_SEED, patch::INNER_ACTION,
              patch::INNER_PATCH, patch::INNER_PATCH_FILE, patch::INNER_PATCH_SAVE,
              patch::INSERT_2DA_ROW, patch::SET_2DA_ENTRY, patch::SET_2DA_ENTRY_LATER,
              patch::SET_2DA_ENTRIES_NOW, patch::REMOVE_2DA_ROW, patch::PRETTY_PRINT_2DA,
              patch::EDIT_SAV_FILE, patch::ADD_MAP_NOTE, patch::PATCH_GAM, patch::ADD_CRE_ITEM,
              patch::REPLACE_CRE_ITEM, patch::ADD_STORE_ITEM, patch::REMOVE_CRE_ITEM,
              patch::SET_BG2_PROFICIENCY, patch::REMOVE_KNOWN_SPELL, patch::REMOVE_MEMORIZED_SPELL,
              patch::REMOVE_STORE_ITEM, patch::EXTEND_MOS, patch::WRITE_FILE, patch::APPEND_FILE,
              patch::Decompress, patch::Compress> {
  using node_of::node_of;
};

// ---------------------------------------------------------------------------
// Actions

namespace action {
struct CLEAR_MEMORY {};
struct CLEAR_IDS_MAP {};
struct SILENT {};
struct VERBOSE {};

struct ACTION_BASH_FOR {
  list<str_reg> folders;
  list<tp_action> body;
};
struct ACTION_DEFINE_ARRAY {
  tp_pe_str array;
  text_list values;
};
struct ACTION_PHP_EACH {
  tp_pe_str array, key_var, value_var;
  list<tp_action> body;
};
struct ACTION_FOR_EACH {
  tp_pe_str var;
  text_list values;
  list<tp_action> body;
};
struct ACTION_READLN {
  tp_pe_str var;
};
struct COPY_ALL_GAM_FILES {
  list<tp_patch> patches;
  list<tp_when> conditions;
};
// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP.
struct COPY {
  copy_spec spec;
};
struct COPY_LARGE {
  copy_large_spec spec;
};
struct COPY_RANDOM {
  list<text_list> groups;
  list<tp_patch> patches;
  list<tp_when> conditions;
};
struct RANDOM_SEED {
  tp_pe seed;
};
struct COMPILE {
  bool evaluate = false;  // EVALUATE_BUFFER before the files
  text_list files, tra_files;
};
struct LAUNCH_ACTION_MACRO {
  std::string name;
};
struct REINCLUDE {
  text_list files;
};
struct INCLUDE {
  text_list files;
};
struct LOAD_TRA {
  text_list files;
};
// An inlined file, as the lexer delivered it.
struct InlinedFile {
  std::string name, contents;
};
// GET_FILE_ARRAY, and GET_DIRECTORY_ARRAY (directories).
struct GET_FILE_ARRAY {
  tp_pe_str array, folder, pattern;
  bool directories = false;
};
struct DEFINE_ACTION_MACRO {
  std::string name;
  list<tp_local_decl> locals;
  list<tp_action> body;
};
struct DEFINE_PATCH_MACRO {
  std::string name;
  list<tp_local_decl> locals;
  list<tp_patch> body;
};
struct BIFF {
  std::string name;
  list<str_reg> folders;
};
struct MKDIR {
  text_list folders;
};
// The header of OUTER_FOR is written with patches.
struct OUTER_FOR {
  list<tp_patch> init;
  tp_pe condition;
  list<tp_patch> step;
  list<tp_action> body;
};
// Also written OUTER_INNER_PATCH; its timing label is that word.
struct OUTER_PATCH {
  std::string buffer;
  list<tp_patch> patches;
};
// Also written OUTER_INNER_PATCH_SAVE; its timing label is that word.
struct OUTER_PATCH_SAVE {
  std::string var, buffer;
  list<tp_patch> patches;
};
struct OUTER_SET {
  tp_pe_str var;
  tp_pe value;
};
struct OUTER_SPRINT {
  tp_pe_str var;
  tp_pe_tlk_str value;
};
struct OUTER_TEXT_SPRINT {
  tp_pe_str var, value;
};
struct ACTION_DEFINE_ASSOCIATIVE_ARRAY {
  tp_pe_str array;
  list<std::pair<tp_pe_str, tp_pe_str>> pairs;
};
struct OUTER_WHILE {
  tp_pe condition;
  list<tp_action> body;
};
struct REQUIRE_FILE {
  std::string file;
  Dlg::tlk_string message;
};
struct FORBID_FILE {
  std::string file;
  Dlg::tlk_string message;
};
// APPEND (in_game: a game resource), and APPEND_OUTER (a file on disk).
struct APPEND {
  std::string file, line;
  list<tp_when> conditions;
  bool in_game = true;
};
struct APPEND_COL {
  std::string file, values;
  int prepend = 0;  // empty cells put in front of the values
  list<tp_when> conditions;
};
// Made only by the interpreter's kit actions: no keyword.
struct SET_COL {
  std::string file;
  text_list values;
  int position = 0;
};
// EXTEND_TOP, and EXTEND_TOP_REGEXP (regexp).
struct EXTEND_TOP {
  bool regexp = false;
  std::string target, source;
  list<tp_patch> patches;
  text_list tra_files;
};
struct EXTEND_BOTTOM {
  bool regexp = false;
  std::string target, source;
  list<tp_patch> patches;
  text_list tra_files;
};
struct AT_EXIT {
  std::string command;
};
struct AT_INTERACTIVE_EXIT {
  std::string command;
};
struct AT_UNINSTALL {
  std::string command;
};
struct AT_INTERACTIVE_UNINSTALL {
  std::string command;
};
struct AT_NOW {
  std::string command;
};
struct AT_INTERACTIVE_NOW {
  std::string command;
};
struct ADD_KIT {
  std::shared_ptr<const add_kit_spec> kit;
};
struct COPY_KIT {
  std::string old_kit, new_kit;
  list<std::pair<std::string, std::string>> changes;
};
struct ADD_MUSIC {
  add_music_spec music;
};
struct ADD_PROJECTILE {
  add_projectile_spec projectile;
};
struct ADD_SPELL {
  std::string file;
  tp_pe type, level;
  std::string ids_name;  // its SPELL.IDS name
  list<tp_patch> patches;
  list<tp_when> conditions;
};
struct STRING_SET {
  list<std::pair<std::string, Dlg::tlk_string>> pairs;  // (index text, string)
  std::optional<std::string> tra_file;
};
struct STRING_SET_EVALUATE {
  list<std::pair<tp_pe, Dlg::tlk_string>> pairs;
  std::optional<std::string> tra_file;
};
struct STRING_SET_RANGE {
  tp_pe first, last;
  std::string tra_file;
};
struct FAIL {
  Dlg::tlk_string message;
};
// Its timing label is PATCH_PRINT.
struct PRINT {
  Dlg::tlk_string message;
};
// Its timing label is PATCH_IF.
struct ACTION_IF {
  tp_pe condition;
  list<tp_action> then_actions, else_actions;
};
struct UNINSTALL {
  std::string tp2_file;
  tp_pe component;
};
}  // namespace action

struct tp_action_node
    : node_of<action::CLEAR_MEMORY, action::CLEAR_IDS_MAP, action::SILENT, action::VERBOSE,
              action::ACTION_BASH_FOR, action::ACTION_DEFINE_ARRAY, action::ACTION_PHP_EACH,
              action::ACTION_FOR_EACH, action::ACTION_READLN, action::COPY_ALL_GAM_FILES,
              action::COPY, action::COPY_LARGE, action::COPY_RANDOM, action::RANDOM_SEED,
              action::COMPILE, action::LAUNCH_ACTION_MACRO, action::REINCLUDE, action::INCLUDE,
              action::LOAD_TRA, action::InlinedFile, action::GET_FILE_ARRAY,
              action::DEFINE_ACTION_MACRO, action::DEFINE_PATCH_MACRO, action::BIFF, action::MKDIR,
              action::OUTER_FOR, action::OUTER_PATCH, action::OUTER_PATCH_SAVE, action::OUTER_SET,
              action::OUTER_SPRINT, action::OUTER_TEXT_SPRINT,
              action::ACTION_DEFINE_ASSOCIATIVE_ARRAY, action::OUTER_WHILE, action::REQUIRE_FILE,
              action::FORBID_FILE, action::APPEND, action::APPEND_COL, action::SET_COL,
              action::EXTEND_TOP, action::EXTEND_BOTTOM, action::AT_EXIT,
              action::AT_INTERACTIVE_EXIT, action::AT_UNINSTALL, action::AT_INTERACTIVE_UNINSTALL,
              action::AT_NOW, action::AT_INTERACTIVE_NOW, action::ADD_KIT, action::COPY_KIT,
              action::ADD_MUSIC, action::ADD_PROJECTILE, action::ADD_SPELL, action::STRING_SET,
              action::STRING_SET_EVALUATE, action::STRING_SET_RANGE, action::FAIL, action::PRINT,
              action::ACTION_IF, action::UNINSTALL> {
  using node_of::node_of;
};

// ---------------------------------------------------------------------------
// TP2 files

namespace flag {
struct ASK_EVERY_COMPONENT {};
struct VERSION {
  Dlg::tlk_string version;
};
struct AUTO_TRA {
  std::string path;
};
struct NO_IF_EVAL_BUG {};
struct MENU_STYLE {
  std::string style;
};
struct ALWAYS {
  list<tp_action> actions;
};
struct DEFINE_ACTION_MACRO {
  std::string name;
  list<tp_local_decl> locals;
  list<tp_action> body;
};
struct DEFINE_PATCH_MACRO {
  std::string name;
  list<tp_local_decl> locals;
  list<tp_patch> body;
};
// The names upper-cased.
struct ALLOW_MISSING {
  text_list files;
};
struct SCRIPT_STYLE {
  Load::script_style style;
};
struct LOAD {
  text_list macros;
};
struct README {
  std::string file;
};
}  // namespace flag

struct tp_flag_node
    : node_of<flag::ASK_EVERY_COMPONENT, flag::VERSION, flag::AUTO_TRA, flag::NO_IF_EVAL_BUG,
              flag::MENU_STYLE, flag::ALWAYS, flag::DEFINE_ACTION_MACRO, flag::DEFINE_PATCH_MACRO,
              flag::ALLOW_MISSING, flag::SCRIPT_STYLE, flag::LOAD, flag::README> {
  using node_of::node_of;
};

namespace mod_flag {
struct NO_LOG_RECORD {};
struct INSTALL_BY_DEFAULT {};
struct DEPRECATED {
  Dlg::tlk_string message;
};
struct REQUIRE_COMPONENT {
  std::string tp2_file;
  int component = 0;
  Dlg::tlk_string message;
};
struct FORBID_COMPONENT {
  std::string tp2_file;
  int component = 0;
  Dlg::tlk_string message;
};
struct REQUIRE_PREDICATE {
  tp_pe condition;
  Dlg::tlk_string message;
};
// SUBCOMPONENT, and FORCED_SUBCOMPONENT (forced); the condition is One when
// none is written.
struct SUBCOMPONENT {
  Dlg::tlk_string group;
  tp_pe condition;
  bool forced = false;
};
struct DESIGNATED {
  int number = 0;
};
struct GROUP {
  Dlg::tlk_string group;
};
}  // namespace mod_flag

struct tp_mod_flag_node
    : node_of<mod_flag::NO_LOG_RECORD, mod_flag::INSTALL_BY_DEFAULT, mod_flag::DEPRECATED,
              mod_flag::REQUIRE_COMPONENT, mod_flag::FORBID_COMPONENT, mod_flag::REQUIRE_PREDICATE,
              mod_flag::SUBCOMPONENT, mod_flag::DESIGNATED, mod_flag::GROUP> {
  using node_of::node_of;
};

// One LANGUAGE entry.
struct tp_lang {
  std::string lang_name;      // shown in the language menu
  std::string lang_dir_name;  // the language's folder
  text_list lang_tra_files;
};

// One component (its flags come before its actions in the source).
struct tp_mod {
  Dlg::tlk_string mod_name;
  list<tp_action> mod_parts;
  list<tp_mod_flag> mod_flags;
};

// A parsed TP2 file.
struct tp_file {
  // The BACKUP text as written; the installer puts the TP2 file's name here
  // right after parsing.
  std::string tp_filename;
  std::string backup;  // the BACKUP text with slashes for backslashes
  std::string author;
  list<tp_flag> flags;
  list<tp_lang> languages;
  list<tp_mod> module_list;
};

// What a GLR parse gives: a TP2 file, a TPA/TPH file (actions) or a TPP
// file (patches).
struct Tp2File {
  tp_file file;
};
struct TpaFile {
  list<tp_action> actions;
};
struct TppFile {
  list<tp_patch> patches;
};
using tp_parse_result = std::variant<Tp2File, TpaFile, TppFile>;

// ---------------------------------------------------------------------------
// Small constructors the grammars and the interpreter share

// A literal string of four texts.
Dlg::tlk_string make_lse_internal(std::string male, std::string male_sound, std::string female,
                                  std::string female_sound);
// A literal string: the text as male and female text, no sounds.
Dlg::tlk_string get_lse(std::string text);
// The integer literal of a decimal text: Atom (Plain text). Not checked.
tp_pe get_pe_int(std::string text);
tp_pe_str get_pe_string(std::string text);
tp_pe_tlk_str get_pe_tlk_string(std::string text);

// ---------------------------------------------------------------------------
// The canonical text of a tree, one line per node in a stable field order,
// for tests that compare trees.

std::string dump(const tp_file& f);
std::string dump(const tp_parse_result& r);
std::string dump(const tp_action& a);
std::string dump(const list<tp_action>& l);
std::string dump(const tp_patch& p);
std::string dump(const list<tp_patch>& l);
std::string dump(const tp_pe& e);
std::string dump(const tp_pe_str& s);
std::string dump(const tp_pe_tlk_str& s);
std::string dump(const tp_when& w);
std::string dump(const tp_local_decl& d);
std::string dump(const tp_flag& f);
std::string dump(const tp_mod_flag& f);
std::string dump(const Dlg::tlk_string& s);

}  // namespace Tp
