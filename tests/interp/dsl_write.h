// Builders of the actions that write the game, for the interpreter's tests,
// named after their keywords (see dsl.h):
//
//   COPY_EXISTING("sw1h01.itm", "override").patch({...}).when({BUT_ONLY()})
//
// is COPY_EXISTING ~sw1h01.itm~ ~override~ <patches> BUT_ONLY_IF_IT_CHANGES.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsl.h"

namespace Dsl {

// Component 0 of a file made of `actions`, installed into the game.
inline Harness::Result install(const Game_dir& game, Acts actions, const Harness::Options& o = {}) {
  // The 0 is the component number and has to match the 0 in the backup path and in the restore of
  // Written_game below.
  return Harness::run(game.path(), Harness::one_component(std::move(actions)), 0, o);
}

// A test of actions that write the game: its folder, read and tested by
// relative names, and the snapshot (`before`, taken by snap()) that a
// restore must give back.
struct Written_game : ::testing::Test {
  // The leading :: is needed here: inside a fixture derived from ::testing::Test, plain Test names
  // that base class and not the namespace with the file helpers.
  std::string read(const std::string& rel) const { return ::Test::read_file(game / rel); }
  bool exists(const std::string& rel) const { return ::Test::exists(game / rel); }
  std::string uninstall_list() const { return read("backup/0/UNINSTALL.0"); }
  // Call it after the test has put its own files in place and before install(); expect_restored()
  // compares with whatever was stored here last.
  void snap() { before = Harness::snapshot(game.path()); }
  // Undoes component 0 and compares the game with the snapshot.
  void expect_restored() const {
    Harness::restore(game.path(), "backup", 0);
    // The backup folder is skipped in the new snapshot alone, so snap() belongs before the install
    // that creates it. An empty string means no difference; otherwise the failed check prints the
    // text.
    EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})), "");
  }
  Game_dir game;
  Harness::Snapshot before;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Whens = Tp::list<Tp::tp_when>;

// COPY, COPY_EXISTING, COPY_EXISTING_REGEXP with their options.
struct Copy {
  Tp::copy_spec s;
  // Each option changes this object and returns it, so calls can be chained. A second patch()
  // replaces the first list and does not add to it; when() works the same way.
  Copy& patch(Patches p) {
    s.patches = std::move(p);
    return *this;
  }
  Copy& when(Whens w) {
    s.conditions = std::move(w);
    return *this;
  }
  Copy& plus() {  // "+": neither recorded nor backed up
    s.backup = false;
    return *this;
  }
  // Sets inlined and leaves backup alone, so plus() and minus() are independent and do not cancel
  // each other.
  Copy& minus() {  // "-": kept as an inlined file
    s.inlined = true;
    return *this;
  }
  Copy& glob() {
    s.glob = true;
    return *this;
  }
  // Implicit so that a Copy can stand directly in an Acts list among other actions. It copies s,
  // so the same builder can be changed and used again afterwards.
  operator tp_action() const { return Tp::action::COPY{s}; }  // NOLINT
};
// The two flags choose the keyword: false, false is COPY; true, false is COPY_EXISTING; true, true
// is COPY_EXISTING_REGEXP. Call this directly to copy several pairs in one action, as the three
// wrappers pass a single pair.
inline Copy copy_of(bool existing, bool regexp, Pairs files) {
  Copy c;
  c.s.existing = existing;
  c.s.regexp = regexp;
  c.s.files = Tp::list<std::pair<std::string, std::string>>::from(files);
  return c;
}
inline Copy COPY(std::string from, std::string to) { return copy_of(false, false, {{std::move(from), std::move(to)}}); }
inline Copy COPY_EXISTING(std::string from, std::string to) {
  return copy_of(true, false, {{std::move(from), std::move(to)}});
}
inline Copy COPY_EXISTING_REGEXP(std::string from, std::string to) {
  return copy_of(true, true, {{std::move(from), std::move(to)}});
}
// Returns a finished action, so backup and glob are arguments here and not chained calls; backup =
// false corresponds to plus() on Copy.
inline tp_action COPY_LARGE(Pairs files, bool backup = true, bool glob = false) {
  Tp::copy_large_spec s;
  s.files = Tp::list<std::pair<std::string, std::string>>::from(files);
  s.backup = backup;
  s.glob = glob;
  return Tp::action::COPY_LARGE{s};
}
// Each inner vector becomes one text list: {{"a", "b"}, {"c", "d", "e"}} gives two groups, of two
// and three names.
inline tp_action COPY_RANDOM(std::vector<std::vector<std::string>> groups, Patches p = {}, Whens w = {}) {
  std::vector<Tp::text_list> lists;
  for (const auto& g : groups) lists.push_back(Tp::text_list::from(g));
  return Tp::action::COPY_RANDOM{Tp::list<Tp::text_list>::from(lists), std::move(p), std::move(w)};
}
inline tp_action COPY_ALL_GAM_FILES(Patches p = {}, Whens w = {}) {
  return Tp::action::COPY_ALL_GAM_FILES{std::move(p), std::move(w)};
}

// Conditions
inline Tp::tp_when BUT_ONLY() { return Tp::when::BUT_ONLY_IF_IT_CHANGES{}; }
inline Tp::tp_when IF(std::string pattern) { return Tp::when::IF{S(std::move(pattern))}; }
inline Tp::tp_when UNLESS(std::string pattern) { return Tp::when::UNLESS{S(std::move(pattern))}; }
inline Tp::tp_when IF_SIZE_IS(int n) { return Tp::when::IF_SIZE_IS{n}; }
// Takes a value expression, where IF and UNLESS take a pattern as text.
inline Tp::tp_when IF_EVAL(tp_pe e) { return Tp::when::IF_EVAL{std::move(e)}; }

// COMPILE and EXTEND
inline tp_action COMPILE(Tp::text_list files, Tp::text_list tra = {}, bool evaluate = false) {
  // evaluate is the node's first field but the last parameter, so that callers can leave it out.
  return Tp::action::COMPILE{evaluate, std::move(files), std::move(tra)};
}
// regexp is likewise moved to the end. To pass tra without patches, give {} for p.
inline tp_action EXTEND_TOP(std::string target, std::string source, Patches p = {}, Tp::text_list tra = {},
                            bool regexp = false) {
  return Tp::action::EXTEND_TOP{regexp, std::move(target), std::move(source), std::move(p), std::move(tra)};
}
inline tp_action EXTEND_BOTTOM(std::string target, std::string source, Patches p = {}, Tp::text_list tra = {},
                               bool regexp = false) {
  return Tp::action::EXTEND_BOTTOM{regexp, std::move(target), std::move(source), std::move(p), std::move(tra)};
}

// Tables
inline tp_action APPEND(std::string file, std::string line, Whens w = {}) {
  return Tp::action::APPEND{std::move(file), std::move(line), std::move(w), true};
}
// Differs from APPEND just in the last field, false here and true there.
inline tp_action APPEND_OUTER(std::string file, std::string line, Whens w = {}) {
  return Tp::action::APPEND{std::move(file), std::move(line), std::move(w), false};
}
// values is one string for the whole column, while SET_COL takes a list with separate entries.
inline tp_action APPEND_COL(std::string file, std::string values, int prepend = 0, Whens w = {}) {
  return Tp::action::APPEND_COL{std::move(file), std::move(values), prepend, std::move(w)};
}
inline tp_action SET_COL(std::string file, Tp::text_list values, int position) {
  return Tp::action::SET_COL{std::move(file), std::move(values), position};
}

// Strings
inline tp_action STRING_SET(std::vector<std::pair<std::string, Dlg::tlk_string>> pairs,
                            std::optional<std::string> tra = std::nullopt) {
  return Tp::action::STRING_SET{Tp::list<std::pair<std::string, Dlg::tlk_string>>::from(pairs), std::move(tra)};
}
// The keys are value expressions here, so a string number can be computed; STRING_SET takes them
// as text.
inline tp_action STRING_SET_EVALUATE(std::vector<std::pair<tp_pe, Dlg::tlk_string>> pairs,
                                     std::optional<std::string> tra = std::nullopt) {
  return Tp::action::STRING_SET_EVALUATE{Tp::list<std::pair<tp_pe, Dlg::tlk_string>>::from(pairs), std::move(tra)};
}
inline tp_action STRING_SET_RANGE(tp_pe first, tp_pe last, std::string tra) {
  return Tp::action::STRING_SET_RANGE{std::move(first), std::move(last), std::move(tra)};
}
// An index into the game's own string table, where Ref names an entry of a translation file. Both
// take an int, so picking the wrong one still compiles.
inline Dlg::tlk_string Index(int n) { return Dlg::TlkIndex{n}; }

// Archives, folders, files, commands
inline tp_action MAKE_BIFF(std::string name, std::vector<Tp::str_reg> folders) {
  return Tp::action::BIFF{std::move(name), Tp::list<Tp::str_reg>::from(folders)};
}
inline tp_action MKDIR(Tp::text_list folders) { return Tp::action::MKDIR{std::move(folders)}; }
inline tp_action REQUIRE_FILE(std::string file, Dlg::tlk_string message) {
  return Tp::action::REQUIRE_FILE{std::move(file), std::move(message)};
}
inline tp_action FORBID_FILE(std::string file, Dlg::tlk_string message) {
  return Tp::action::FORBID_FILE{std::move(file), std::move(message)};
}
inline tp_action AT_EXIT(std::string c) { return Tp::action::AT_EXIT{std::move(c)}; }
inline tp_action AT_NOW(std::string c) { return Tp::action::AT_NOW{std::move(c)}; }
inline tp_action AT_INTERACTIVE_EXIT(std::string c) { return Tp::action::AT_INTERACTIVE_EXIT{std::move(c)}; }
inline tp_action AT_INTERACTIVE_NOW(std::string c) { return Tp::action::AT_INTERACTIVE_NOW{std::move(c)}; }
inline tp_action AT_UNINSTALL(std::string c) { return Tp::action::AT_UNINSTALL{std::move(c)}; }
// component is an expression, so component 0 is written N(0).
inline tp_action UNINSTALL(std::string tp2, tp_pe component) {
  return Tp::action::UNINSTALL{std::move(tp2), std::move(component)};
}

// File flags
inline Tp::tp_flag AUTO_TRA(std::string path) { return Tp::flag::AUTO_TRA{std::move(path)}; }
inline Tp::tp_flag NO_IF_EVAL_BUG() { return Tp::flag::NO_IF_EVAL_BUG{}; }
// Returns a tp_lang and not a tp_flag, so it cannot be put in the same list as AUTO_TRA.
inline Tp::tp_lang LANGUAGE(std::string name, std::string folder, Tp::text_list tra = {}) {
  return Tp::tp_lang{std::move(name), std::move(folder), std::move(tra)};
}

}  // namespace Dsl
