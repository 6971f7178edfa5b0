// Tables of grammar forms for the builder tests: each row builds a tree the
// way the grammars reduce a form and gives the tree's canonical text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tp2/tp_build.h"

namespace Forms {

using namespace Tp;
using namespace Tp::build;

struct Form {
  const char* source;  // the form as written in a TP2 file
  std::function<std::string()> tree;
  const char* expected;
};

// Checks every row; each failure names its row.
inline void check(const std::vector<Form>& forms) {
  // VARNU_PRINT_FORMS=1 prints the trees instead, for writing new rows.
  bool print = std::getenv("VARNU_PRINT_FORMS") != nullptr;
  for (const Form& f : forms) {
    std::string got = f.tree();
    if (print)
      std::cout << "{\"" << f.source << "\", R\"(" << got << ")\"},\n";
    else
      EXPECT_EQ(got, f.expected) << "form: " << f.source;
  }
}

// Leaves: an integer literal, a variable name, a value-side string, a
// literal string-table string, one-element lists.
inline tp_pe n(const char* text) { return get_pe_int(text); }
inline tp_pe_str v(const char* name) { return left_plain(name); }
inline tp_pe_str r(const char* text) { return right_plain(text); }
inline Dlg::tlk_string L(const char* text) { return lse(text, ""); }
inline text_list texts(std::initializer_list<std::string> t) { return text_list(t); }
inline list<tp_patch> P() { return patch_list_cons(patch_silent(), patch_list_nil()); }
inline list<tp_action> A() { return action_list_cons(action_silent(), action_list_nil()); }
inline list<tp_when> W() { return when_list_cons(when_but_only_if_it_changes(), when_list_nil()); }
inline str_pairs pairs(const char* a, const char* b) {
  return str_str_list_cons(a, b, str_str_list_nil());
}

}  // namespace Forms
