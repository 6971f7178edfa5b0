// The tree's values: persistent lists, shared nodes, the small constructors
// and the dump's quoting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tp2/tp_build.h"

namespace {

using namespace Tp;
using namespace Tp::build;

TEST(TpTree, ListsShareTheirTails) {
  text_list tail = string_list_cons("b", string_list_cons("c", string_list_nil()));
  text_list one = string_list_cons("a1", tail);
  text_list two = string_list_cons("a2", tail);
  EXPECT_EQ(one.to_vector(), (std::vector<std::string>{"a1", "b", "c"}));
  EXPECT_EQ(two.to_vector(), (std::vector<std::string>{"a2", "b", "c"}));
  EXPECT_EQ(tail.to_vector(), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(one.rest().shares(tail));
  EXPECT_TRUE(two.rest().shares(tail));
  EXPECT_EQ(text_list({"x", "y"}).to_vector(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(text_list::from({"p", "q", "r"}).size(), 3u);
  EXPECT_TRUE(text_list().empty());
}

// Two readings of one stretch of input may hold the same child; building
// them changes neither the child nor the other reading.
TEST(TpTree, NodesAreSharedNotCopied) {
  tp_pe child = pe_binary<K::PLUS>(get_pe_int("1"), get_pe_int("2"));
  std::string before = dump(child);
  tp_patch first = patch_write_byte(child, get_pe_int("0"));
  tp_patch second = patch_set(left_plain("x"), child);
  EXPECT_TRUE(first.get<patch::WRITE_BYTE>().offset.same(child));
  EXPECT_TRUE(second.get<patch::SET>().value.same(child));
  EXPECT_EQ(dump(child), before);
  tp_patch copy = first;
  EXPECT_TRUE(copy.same(first));
  EXPECT_EQ(first.index(), 25u);  // WRITE_BYTE in declaration order
  EXPECT_TRUE(first.is<patch::WRITE_BYTE>());
  EXPECT_EQ(first.get_if<patch::SET>(), nullptr);
}

TEST(TpTree, DeclarationOrder) {
  EXPECT_EQ(std::variant_size_v<tp_action_node::variant_type>, 58u);
  EXPECT_EQ(std::variant_size_v<tp_patch_node::variant_type>, 97u);
  EXPECT_EQ(std::variant_size_v<tp_pe_node::variant_type>, 42u);
  EXPECT_EQ(std::variant_size_v<tp_pe_str_node::variant_type>, 5u);
  EXPECT_EQ(std::variant_size_v<tp_when_node::variant_type>, 5u);
  EXPECT_EQ(std::variant_size_v<tp_flag_node::variant_type>, 12u);
  EXPECT_EQ(std::variant_size_v<tp_mod_flag_node::variant_type>, 9u);
  EXPECT_EQ(action_print(get_lse("x")).index(), 55u);
  EXPECT_EQ(action_if(get_pe_int("1"), {}).index(), 56u);
  EXPECT_EQ(
      tp_patch(patch::Compress{get_pe_int("0"), get_pe_int("0"), get_pe_int("0"), ReplaceFile{}})
          .index(),
      96u);
  EXPECT_EQ(get_pe_int("1").index(), 2u);  // Atom
}

// Destroying a deeply nested tree does not recurse once per level: a chain
// of a hundred thousand operators, and blocks nested as deep, each with a
// branch still held elsewhere, go without overflowing the stack.
TEST(TpTree, DeepTreesAreDestroyedWithoutRecursion) {
  const int n = 100000;
  tp_pe kept = get_pe_int("7");
  {
    tp_pe e = get_pe_int("0");
    for (int i = 0; i < n; i++) e = pe_binary<K::PLUS>(e, i == n / 2 ? kept : get_pe_int("1"));
    tp_pe negated = pe_not(e);
    for (int i = 0; i < n; i++) negated = pe_not(negated);
  }
  EXPECT_EQ(dump(kept), dump(get_pe_int("7")));
  tp_action inner = action_print(get_lse("in"));
  {
    tp_action a = inner;
    for (int i = 0; i < n; i++)
      a = action_if(pe_atom(left_plain("x")), action_list_cons(a, action_list_nil()));
    tp_patch p = patch_silent();
    for (int i = 0; i < n; i++)
      p = patch_if_else(get_pe_int("1"), patch_list_nil(), patch_list_cons(p, patch_list_nil()));
    a = action_outer_patch("", patch_list_cons(p, patch_list_nil()));
  }
  EXPECT_EQ(dump(inner), dump(action_print(get_lse("in"))));
}

// Destroying a long list releases its cells one after the other.
TEST(TpTree, LongListsAreDestroyedWithoutRecursion) {
  const int n = 100000;
  {
    list<tp_patch> patches;
    for (int i = 0; i < n; i++)
      patches = patch_list_cons(patch_write_byte(get_pe_int(std::to_string(i)), get_pe_int("1")),
                                patches);
    list<tp_action> actions = action_list_cons(
        action_copy_existing(backup_none(), str_str_list_cons("a", "b", str_str_list_nil()),
                             patches, when_list_nil()),
        action_list_nil());
    EXPECT_EQ(patches.size(), static_cast<std::size_t>(n));
    // A suffix still held elsewhere survives the rest.
    list<tp_patch> suffix = patches;
    for (int i = 0; i < n / 2; i++) suffix = suffix.rest();
    patches = list<tp_patch>();
    actions = list<tp_action>();
    EXPECT_EQ(suffix.size(), static_cast<std::size_t>(n / 2));
    EXPECT_EQ(dump(suffix.front()),
              dump(patch_write_byte(get_pe_int(std::to_string(n / 2 - 1)), get_pe_int("1"))));
  }
  {
    text_list words;
    for (int i = 0; i < n; i++) words = string_list_cons("w", words);
    EXPECT_EQ(words.size(), static_cast<std::size_t>(n));
  }
}

// The small constructors the grammars and the interpreter share.
TEST(TpTree, Helpers) {
  EXPECT_EQ(dump(get_pe_int("10")), "Atom\n  string: Plain \"10\"\n");
  EXPECT_EQ(dump(get_pe_int("not a number")), "Atom\n  string: Plain \"not a number\"\n");
  EXPECT_EQ(dump(get_pe_string("x")), "Plain \"x\"\n");
  EXPECT_EQ(dump(get_pe_tlk_string("x")), "PeString\n  string: Plain \"x\"\n");
  EXPECT_EQ(dump(make_lse_internal("m", "ms", "f", "fs")),
            "LocalString male=\"m\" male_sound=\"ms\" female=\"f\" female_sound=\"fs\"\n");
  EXPECT_EQ(dump(get_lse("t")),
            "LocalString male=\"t\" male_sound=\"\" female=\"t\" female_sound=\"\"\n");
  Dlg::tlk_string s = get_lse("t");
  ASSERT_TRUE(std::holds_alternative<Dlg::LocalString>(s));
  EXPECT_EQ(std::get<Dlg::LocalString>(s).text, (Tlk::lse{"t", "", "t", ""}));
}

// Texts are quoted with escapes, so any bytes have one dump.
TEST(TpTree, DumpQuoting) {
  EXPECT_EQ(dump(get_pe_string("a\"b\\c\n\r\t\x01\xE9")),
            "Plain \"a\\\"b\\\\c\\n\\r\\t\\x01\\xE9\"\n");
  EXPECT_EQ(dump(Dlg::tlk_string(Dlg::TransRef{-4})), "@-4\n");
  EXPECT_EQ(dump(action_list_nil()), "[0]\n");
  EXPECT_EQ(dump(patch_list_cons(patch_silent(), patch_list_nil())), "[1]\n  - PATCH_SILENT\n");
  EXPECT_EQ(dump(when_if_eval(pe_buffer_length())), "IF_EVAL\n  condition: BUFFER_LENGTH\n");
  EXPECT_EQ(dump(local_set(left_plain("x"), pe_buffer_length())),
            "LOCAL_SET\n  var: Plain \"x\"\n  value: BUFFER_LENGTH\n");
  EXPECT_EQ(dump(*flag_readme("r")), "README file=\"r\"\n");
  EXPECT_EQ(dump(mod_flag_no_log_record()), "NO_LOG_RECORD\n");
}

}  // namespace
