#include <gtest/gtest.h>

#include "core/util_file.h"

// The built-in patch file is found by name without touching the disk, also
// when the name is written with a folder separator the other way round.
TEST(Tph, PrettyPrintPatchIsBuiltIn) {
  std::string text = Util::load_file("qv#pretty_print.tpp");
  EXPECT_EQ(text.size(), 468u);
  EXPECT_EQ(text.substr(0, 17), "\n\t\tREAD_2DA_ENTRY");
  EXPECT_NE(text.find("REPLACE_EVALUATE ~^\\(%qv#pretty_print_header%  *\\)~ BEGIN\n"), std::string::npos);
  EXPECT_EQ(text.back(), '\t');
}
