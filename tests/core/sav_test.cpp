/*
 * Checks how Sav turns archive bytes into an ordered list of name and contents pairs and back. The
 * helpers build archives field by field without the writer, so both directions are compared with
 * independently made bytes. Damaged archives come from the same helpers, by cutting, overwriting
 * or appending bytes, and the exception or the captured standard output is then checked. A
 * successful write empties the list it is given.
 */
#include <gtest/gtest.h>

#include "core/cbif.h"
#include "core/errors.h"
#include "core/sav.h"
#include "core/util.h"

using namespace std::string_literals;

namespace {

// Layout: name length, name, unpacked size, packed size, compressed bytes. Each number takes 4
// bytes, so after an 11-byte name the unpacked size starts 15 bytes into the member.
std::string packed_member(const std::string& name, const std::string& contents, int level = 6) {
  std::string out;
  Util::add_int(out, static_cast<std::int64_t>(name.size()));
  out += name;
  Util::add_int(out, static_cast<std::int64_t>(contents.size()));
  std::string z = Cbif::compress(level, contents, 0, static_cast<std::int64_t>(contents.size()));
  Util::add_int(out, static_cast<std::int64_t>(z.size()));
  return out + z;
}

// The s suffix keeps the zero byte as part of the name: the first two names are 11 bytes long, the
// third has no zero and is 9. Offsets in later tests depend on these lengths.
const Sav::sav members = {
    {"BALDUR.GAM\0"s, std::string(3000, 'g') + "\0\1\2"s},
    {"AR0602.ARE\0"s, "area bytes"},
    {"EMPTY.STO"s, ""},
};

std::string archive(const std::string& sig, const Sav::sav& ms) {
  std::string out = sig;
  for (const auto& [n, c] : ms) out += packed_member(n, c);
  return out;
}

TEST(Sav, ReadsBothSignatures) {
  for (const char* sig : {"SAV V1  ", "SAV V1.0"}) {
    Sav::sav s = Sav::sav_of_str(archive(sig, members));
    EXPECT_EQ(s, members) << sig;
  }
}

TEST(Sav, EmptyArchives) {
  EXPECT_TRUE(Sav::sav_of_str("SAV V1  ").empty());
  Sav::sav none;
  EXPECT_EQ(Sav::str_of_sav(9, none), "SAV V1.0");
}

TEST(Sav, OtherSignaturesFail) {
  for (std::string bad : {"SAV V2.0", "SAV", "", "sav v1.0"}) {
    try {
      Sav::sav_of_str(bad);
      ADD_FAILURE() << bad;
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), "Unknown SAV signature");
    }
  }
}

TEST(Sav, MemberChangedWrittenAndReadBack) {
  Sav::sav s = Sav::sav_of_str(archive("SAV V1  ", members));
  s[1].second = "changed area";
  // The copy must come before str_of_sav, which leaves s empty.
  Sav::sav expected = s;
  std::string out = Sav::str_of_sav(9, s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(out.substr(0, 8), "SAV V1.0");
  EXPECT_EQ(Sav::sav_of_str(out), expected);
}

TEST(Sav, WriterLayoutAndLevel) {
  Sav::sav s = members;
  std::string out = Sav::str_of_sav(1, s);
  std::string expected = "SAV V1.0";
  // The level must match the one given to str_of_sav, since packed bytes are compared exactly; the
  // helper's default is 6.
  for (const auto& [n, c] : members) expected += packed_member(n, c, 1);
  EXPECT_EQ(out, expected);
}

TEST(Sav, BadLevelLosesNoMember) {
  Sav::sav s = members;
  // Unlike a successful write, a refused level must leave the list as it was.
  EXPECT_THROW(Sav::str_of_sav(10, s), Invalid_argument);
  EXPECT_EQ(s, members);
}

// A member cut off anywhere in its fields is dropped with a warning that
// names it (or its position, when even the name is cut), never silently.
TEST(Sav, CutOffMemberIsDroppedWithAWarning) {
  const std::string whole = archive("SAV V1.0", members);
  const std::string two = archive("SAV V1.0", {members[0], members[1]});
  const std::string last = packed_member(members[2].first, members[2].second);
  struct Case {
    std::size_t keep;  // bytes of the last member kept
    const char* warning;
  };
  const std::string at = Util::sprintf("at offset %ld", static_cast<long>(two.size()));
  // The cuts fall inside the name length, 3 bytes into the 9-byte name, right after the name, 2
  // bytes into the packed size, and one byte before the end. An empty text marks a name that is
  // not whole, where the member's starting offset is expected instead.
  const Case cases[] = {
      {2, ""}, {4 + 3, ""}, {4 + 9, "[EMPTY.STO]"}, {4 + 9 + 6, "[EMPTY.STO]"},
      {last.size() - 1, "[EMPTY.STO]"},
  };
  for (const Case& k : cases) {
    std::string cut = two + last.substr(0, k.keep);
    testing::internal::CaptureStdout();
    Sav::sav s = Sav::sav_of_str(cut);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s, (Sav::sav{members[0], members[1]})) << k.keep;
    std::string named = *k.warning ? k.warning : at;
    EXPECT_EQ(printed.rfind("WARNING: save archive member ", 0), 0u) << printed;
    EXPECT_NE(printed.find(named), std::string::npos) << printed;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(Sav::sav_of_str(whole).size(), 3u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The warning names a member in at most 64 bytes, however long its name.
TEST(Sav, CutOffMemberWithALongNameIsNamedBriefly) {
  const std::string two = archive("SAV V1.0", {members[0], members[1]});
  for (std::size_t length : {std::size_t{64}, std::size_t{65}, std::size_t{100000}}) {
    std::string name(length, 'N');
    name[0] = 'A';
    std::string cut = two;
    Util::add_int(cut, static_cast<std::int64_t>(length));
    cut += name;  // then the sizes are missing
    testing::internal::CaptureStdout();
    Sav::sav s = Sav::sav_of_str(cut);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.size(), 2u);
    // A name over 64 bytes shows as its first 61 plus three dots, 64 in all; exactly 64 still fits
    // whole.
    std::string shown = length <= 64 ? name : name.substr(0, 61) + "...";
    EXPECT_EQ(printed, "WARNING: save archive member [" + shown + "] is cut off at the end of the archive and was dropped\n");
  }
}

TEST(Sav, NegativeLengthEndsReadingWithAWarning) {
  std::string bad = archive("SAV V1.0", {members[0]});
  // The -1 stands where the next name length belongs; the member before it is kept.
  Util::add_int(bad, -1);
  bad += "more bytes";
  testing::internal::CaptureStdout();
  Sav::sav s = Sav::sav_of_str(bad);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.size(), 1u);
  EXPECT_NE(printed.find("WARNING:"), std::string::npos);
}

// An unpacked size that the member's stream cannot reach fails; the
// compression layer never allocates room for it.
TEST(Sav, ImpossibleUnpackedSizeFails) {
  std::string bad = archive("SAV V1.0", {members[1]});
  // Signature 8, name length 4 and name 11 put the unpacked size at offset 23.
  Util::write_int(bad, 8 + 4 + 11, 0x7FFFFFFF);
  EXPECT_THROW(Sav::sav_of_str(bad), Cbif::Error);
}

TEST(Sav, WrongUnpackedSizeIsTheCompressionLayersFailure) {
  std::string bad = archive("SAV V1.0", {members[1]});
  // The contents are 10 bytes long, so a claimed size of 4 is too small.
  Util::write_int(bad, 8 + 4 + 11, 4);
  EXPECT_THROW(Sav::sav_of_str(bad), Cbif::Error);
}

TEST(Sav, DebugLines) {
  Sav::sav one = {{"A.GAM\0"s, "abc"}};
  std::string packed = Cbif::compress(9, "abc", 0, 3);
  Util::debug_mode = true;
  testing::internal::CaptureStdout();
  std::string out = Sav::str_of_sav(9, one);
  Sav::sav_of_str(out);
  std::string printed = testing::internal::GetCapturedStdout();
  Util::debug_mode = false;
  const std::string c = std::to_string(packed.size());
  // The writer prints no space after c and the reader prints one, which tells the two lines apart.
  EXPECT_NE(printed.find("A.GAM\0:\tu 3\tc"s + c + "\nstr_of_sav done\nBuffer flushed\n"s), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("A.GAM\0:\tu 3\tc "s + c + "\n"s), std::string::npos) << printed;
}

TEST(Sav, IntegerConversions) {
  EXPECT_EQ(Sav::i(-1), -1);
  // 0x100000001 is 2^32 + 1; the bit above the low 32 is dropped.
  EXPECT_EQ(Sav::i3(0x100000001LL), 1);
}

}  // namespace
