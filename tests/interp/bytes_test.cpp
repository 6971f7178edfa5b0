// The byte patches through the harness: writes and their check, reads and
// their defaults, inserting and deleting, offset arrays, the result-size
// limit, and the read pass run ahead of the patches.

#include <gtest/gtest.h>

#include "core/load.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "patch_dsl.h"

using namespace Dsl;

namespace {

// The name OUTER_PATCH gives the buffer in messages.
const std::string file = "INNER_PATCH \"%qv#test_buffer%\"";
// A second name for the same string, used in the failure texts. It and the constants built from it
// must stay below file, because the initialisers in this file run from top to bottom.
const std::string& quoted_file = file;
// Printed once per failing row, by the action that holds the patches.
const std::string stop = "Stopping installation because of error.\n";

// One case of a table. An empty failure marks a case that must succeed and be compared by bytes;
// otherwise bytes is not looked at.
struct Row {
  const char* written;
  Patches patches;
  std::string bytes;    // the buffer afterwards, when the patches succeed
  std::string failure;  // else the failure's printed form
  std::string out;      // what they print ("" unless said)
};

// Runs the rows one after another in the same game, each from the same start bytes. Good rows
// stand before failing ones, so a buffer saved by an earlier row must not show up in the result of
// a later failure.
void check(const std::string& start, const std::vector<Row>& rows) {
  Game_dir game;
  game.basic();
  for (const Row& r : rows) {
    Patched p = patched(game, start, r.patches);
    if (r.failure.empty()) {
      EXPECT_EQ(p.run.code, 0) << r.written << "\n" << p.run.out << p.run.failure;
      EXPECT_EQ(p.bytes, r.bytes) << r.written;
      EXPECT_EQ(p.run.out, r.out) << r.written;
    } else {
      EXPECT_EQ(p.run.code, 1) << r.written;
      EXPECT_EQ(p.run.failure, r.failure) << r.written;
      EXPECT_EQ(p.run.out, r.out + stop) << r.written;
      EXPECT_EQ(p.bytes, "") << r.written;  // nothing was saved
    }
  }
}

// Builds the line printed for a refused write. The text is the raw bytes that would have been
// written, NULs included, so callers pass strings with an explicit length where those occur.
std::string oob_write(int n, const std::string& text, int offset, int size) {
  return Util::sprintf("ERROR: illegal %d-byte write (%s) offset %d of %d-byte file %s\n", n, text, offset, size,
                       file);
}
// A refused read has no bytes to show, so its line gives just the width, offset and size.
std::string oob_read(int n, int offset, int size) {
  return Util::sprintf("ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n", n, offset, size, file);
}
const std::string write_failure = "Failure(\"" + quoted_file +
                                  ": write out of bounds\")";
const std::string read_failure = "Failure(\"" + quoted_file +
                                 ": read out of bounds\")";

// Numbers are stored low byte first: 0x41424344 at offset 4 becomes DCBA. The whole width must
// fit, so a long at 5 would need 9 of 8 bytes and is refused. Offset 2147483646 plus 4 does not
// fit in 32 bits, so the bounds check must not be fooled by a wrapped sum.
TEST(Writes, StayInsideTheBufferAndWriteTheirLowBytes) {
  const std::string b = "ABCDEFGH";
  // WRITE_BYTE checks its value's range and then keeps the low byte: -1 gives ff and -256 gives 0.
  // WRITE_SHORT just keeps the low 16 bits: 65794 is 65536 + 258, and 258 is stored as 02 01.
  // Expected texts are split after a hex escape because the escape would otherwise swallow the
  // letters A to F that follow, and those holding a NUL need their length.
  check(b, {
               {"WRITE_LONG 4 0x41424344", {WRITE_LONG(N(4), N("0x41424344"))}, "ABCDDCBA", "", ""},
               {"WRITE_LONG 5 0x41424344", {WRITE_LONG(N(5), N("0x41424344"))}, "", write_failure,
                oob_write(4, "DCBA", 5, 8)},
               {"WRITE_LONG ~-1~ 0", {WRITE_LONG(N("-1"), N(0))}, "", write_failure,
                oob_write(4, std::string(4, '\0'), -1, 8)},
               {"WRITE_LONG 2147483646 0x41424344", {WRITE_LONG(N(2147483646), N("0x41424344"))}, "",
                write_failure, oob_write(4, "DCBA", 2147483646, 8)},
               {"WRITE_BYTE 0 ~-1~", {WRITE_BYTE(N(0), N("-1"))}, "\xff" "BCDEFGH", "", ""},
               {"WRITE_BYTE 0 ~-256~", {WRITE_BYTE(N(0), N("-256"))}, std::string("\0BCDEFGH", 8), "", ""},
               {"WRITE_BYTE 7 255", {WRITE_BYTE(N(7), N(255))}, "ABCDEFG\xff", "", ""},
               {"WRITE_BYTE 0 256", {WRITE_BYTE(N(0), N(256))}, "",
                "Invalid_argument(\"WRITE_BYTE: 256 is not a byte value (-256 to 255)\")", ""},
               {"WRITE_BYTE 0 ~-257~", {WRITE_BYTE(N(0), N("-257"))}, "",
                "Invalid_argument(\"WRITE_BYTE: -257 is not a byte value (-256 to 255)\")", ""},
               {"WRITE_BYTE 8 0", {WRITE_BYTE(N(8), N(0))}, "", write_failure,
                oob_write(1, std::string(1, '\0'), 8, 8)},
               {"WRITE_SHORT 0 65794", {WRITE_SHORT(N(0), N(65794))}, "\x02\x01" "CDEFGH", "", ""},
               {"WRITE_SHORT 6 ~-1~", {WRITE_SHORT(N(6), N("-1"))}, "ABCDEF\xff\xff", "", ""},
               {"WRITE_SHORT 7 0", {WRITE_SHORT(N(7), N(0))}, "", write_failure,
                oob_write(2, std::string(2, '\0'), 7, 8)},
           });
}

// A length fixes how many bytes are written: AB with 4 is padded with NULs, and ABCDEFGH with 4 is
// cut to ABCD. Without a length the text's own size counts. The bounds check uses the padded size,
// so A with 3 at offset 6 needs 9 bytes and fails.
TEST(Writes, AsciiTextsWithAndWithoutALength) {
  // Digits as the starting bytes make it plain which ones were left alone. They are also the
  // reason for the split literals below: a digit right after \0 would be read as part of the octal
  // escape.
  const std::string b = "12345678";
  // WRITE_ASCII stores %v% as three literal bytes, while WRITE_EVALUATED_ASCII substitutes it
  // first. WRITE_ASCIIT adds a NUL that counts towards the bounds, so AB fits at 5 but not at 6. A
  // bad length is refused before the bounds are tested, which is why those rows expect no
  // out-of-bounds line.
  check(b, {
               {"WRITE_ASCII 0 ~AB~ #4", {WRITE_ASCII(N(0), "AB", N(4))}, std::string("AB\0\0" "5678", 8), "", ""},
               {"WRITE_ASCII 0 ~ABCDEFGH~ #4", {WRITE_ASCII(N(0), "ABCDEFGH", N(4))}, "ABCD5678", "", ""},
               {"WRITE_ASCII 1 ~AB~", {WRITE_ASCII(N(1), "AB")}, "1AB45678", "", ""},
               {"WRITE_ASCII 6 ~ABC~", {WRITE_ASCII(N(6), "ABC")}, "", write_failure, oob_write(3, "ABC", 6, 8)},
               {"WRITE_ASCII 6 ~A~ #3", {WRITE_ASCII(N(6), "A", N(3))}, "", write_failure,
                oob_write(3, std::string("A\0\0", 3), 6, 8)},
               {"WRITE_ASCII 0 ~A~ (~-1~)", {WRITE_ASCII(N(0), "A", N("-1"))}, "",
                "Invalid_argument(\"WRITE_ASCII: negative length -1\")", ""},
               {"WRITE_ASCII 0 ~A~ (2147483647)", {WRITE_ASCII(N(0), "A", N(2147483647))}, "",
                "Failure(\"WRITE_ASCII: the result would be longer than 16777211 bytes\")", ""},
               {"WRITE_ASCII 0 ~%v%~", {TEXT_SPRINT("v", "xy"), WRITE_ASCII(N(0), "%v%")}, "%v%45678", "", ""},
               {"WRITE_EVALUATED_ASCII 0 ~%v%~ #3",
                {TEXT_SPRINT("v", "xy"), WRITE_EVALUATED_ASCII(N(0), "%v%", N(3))},
                std::string("xy\0" "45678", 8), "", ""},
               {"WRITE_ASCIIT 5 ~AB~", {WRITE_ASCIIT(N(5), "AB")}, std::string("12345AB\0", 8), "", ""},
               {"WRITE_ASCIIT 6 ~AB~", {WRITE_ASCIIT(N(6), "AB")}, "", write_failure,
                oob_write(3, std::string("AB\0", 3), 6, 8)},
           });
}

// An offset equal to the length is accepted: inserting there appends, and deleting 0 bytes there
// changes nothing. One further is refused. For a delete, offset plus count must stay within the
// buffer: 2 + 3 is 5, past the 4 bytes.
TEST(InsertAndDelete, ChangeTheLengthWithinTheBuffer) {
  const std::string b = "ABCD";
  // The size limit applies to the result, not to the count: 4 + 16777208 is 16777212, one over
  // 16777211. In the WHILE row the length is evaluated again on each pass, so the buffer grows
  // from 4 to 10 bytes and the loop ends.
  check(b, {
               {"INSERT_BYTES 4 2", {INSERT_BYTES(N(4), N(2))}, std::string("ABCD\0\0", 6), "", ""},
               {"INSERT_BYTES 1 1", {INSERT_BYTES(N(1), N(1))}, std::string("A\0BCD", 5), "", ""},
               {"INSERT_BYTES 5 1", {INSERT_BYTES(N(5), N(1))}, "",
                "Invalid_argument(\"INSERT_BYTES: offset 5 is outside the 4-byte file " +
                    quoted_file + "\")",
                ""},
               {"INSERT_BYTES 0 ~-1~", {INSERT_BYTES(N(0), N("-1"))}, "",
                "Invalid_argument(\"INSERT_BYTES: negative count -1\")", ""},
               {"INSERT_BYTES 0 2147483647", {INSERT_BYTES(N(0), N(2147483647))}, "",
                "Failure(\"INSERT_BYTES: the result would be longer than 16777211 bytes\")", ""},
               {"INSERT_BYTES 0 16777208", {INSERT_BYTES(N(0), N(16777208))}, "",
                "Failure(\"INSERT_BYTES: the result would be longer than 16777211 bytes\")", ""},
               {"DELETE_BYTES 1 2", {DELETE_BYTES(N(1), N(2))}, "AD", "", ""},
               {"DELETE_BYTES 4 0", {DELETE_BYTES(N(4), N(0))}, "ABCD", "", ""},
               {"DELETE_BYTES 2 3", {DELETE_BYTES(N(2), N(3))}, "",
                "Invalid_argument(\"DELETE_BYTES: 3 bytes at offset 2 are outside the 4-byte file " +
                    quoted_file + "\")",
                ""},
               // Not the bytes before the offset twice: refused.
               {"DELETE_BYTES 2 ~-1~", {DELETE_BYTES(N(2), N("-1"))}, "",
                "Invalid_argument(\"DELETE_BYTES: negative count -1\")", ""},
               {"WHILE BUFFER_LENGTH < 10 INSERT_BYTES BUFFER_LENGTH 1",
                {WHILE(Lt(Length(), N(10)), {INSERT_BYTES(Length(), N(1))})}, std::string("ABCD") + std::string(6, '\0'),
                "", ""},
           });
}

TEST(InsertAndDelete, TheLargestBufferIsAllowedAndOneByteMoreIsNot) {
  Game_dir game;
  game.basic();
  // 2 + 16777209 is exactly 16777211. The length is read inside the same patch list, which avoids
  // comparing a buffer of that size.
  Patched p = patched(game, "AB", {INSERT_BYTES(N(2), N(16777209)), SET("n", Length())}, {"n"});
  EXPECT_EQ(p.run.code, 0) << p.run.failure;
  EXPECT_EQ(p.vars["n"], "16777211");
  // One byte more gives 16777212 and is refused.
  p = patched(game, "AB", {INSERT_BYTES(N(2), N(16777210))});
  EXPECT_EQ(p.run.failure, "Failure(\"INSERT_BYTES: the result would be longer than 16777211 bytes\")");
}

// One read with its expected result. As in Row, an empty failure selects the succeeding case, and
// value is compared in that case alone.
struct ReadRow {
  const char* written;
  tp_patch read;
  std::string value;    // of v
  std::string failure;  // or the failure
  std::string out;
};

// Runs each read on a fresh copy of the start bytes and reports the variable v. A good read must
// also leave the buffer as it was, and a failed one must leave v without a value, which is
// reported as <unset>.
void check_reads(const std::string& start, const std::vector<ReadRow>& rows) {
  Game_dir game;
  game.basic();
  for (const ReadRow& r : rows) {
    // x gets a value first so that the rows can show whether a default text is substituted.
    Patched p = patched(game, start, {TEXT_SPRINT("x", "seven"), r.read}, {"v"});
    if (r.failure.empty()) {
      EXPECT_EQ(p.run.code, 0) << r.written << "\n" << p.run.out << p.run.failure;
      EXPECT_EQ(p.vars["v"], r.value) << r.written;
      EXPECT_EQ(p.run.out, r.out) << r.written;
      EXPECT_EQ(p.bytes, start) << r.written;
    } else {
      EXPECT_EQ(p.run.failure, r.failure) << r.written;
      EXPECT_EQ(p.run.out, r.out + stop) << r.written;
      EXPECT_EQ(p.vars["v"], "<unset>") << r.written;
    }
  }
}

// The same ff bytes give 255 or -1 depending on the signed form. READ_LONG and READ_SLONG agree,
// because a number here is a signed 32-bit value. An ELSE value replaces both the failure and its
// printed line, and it covers negative offsets as well as those past the end.
TEST(Reads, NumbersWithTheirSignsAndDefaults) {
  // The second half shows the byte order: 01 02 is 1 + 2 * 256 = 513, and 01 02 03 04 is
  // 0x04030201 = 67305985.
  const std::string b("\xff\xff\xff\xff\x01\x02\x03\x04", 8);
  check_reads(b, {
                     {"READ_BYTE 0 v", READ_BYTE(N(0), "v"), "255", "", ""},
                     {"READ_SBYTE 0 v", READ_SBYTE(N(0), "v"), "-1", "", ""},
                     {"READ_SBYTE 4 v", READ_SBYTE(N(4), "v"), "1", "", ""},
                     {"READ_SHORT 0 v", READ_SHORT(N(0), "v"), "65535", "", ""},
                     {"READ_SSHORT 0 v", READ_SSHORT(N(0), "v"), "-1", "", ""},
                     {"READ_SHORT 4 v", READ_SHORT(N(4), "v"), "513", "", ""},
                     {"READ_LONG 0 v", READ_LONG(N(0), "v"), "-1", "", ""},
                     {"READ_SLONG 0 v", READ_SLONG(N(0), "v"), "-1", "", ""},
                     {"READ_LONG 4 v", READ_LONG(N(4), "v"), "67305985", "", ""},
                     {"READ_LONG 6 v", READ_LONG(N(6), "v"), "", read_failure, oob_read(4, 6, 8)},
                     {"READ_LONG 6 v ELSE 7", READ_LONG(N(6), "v", N(7)), "7", "", ""},
                     {"READ_LONG ~-1~ v ELSE 7", READ_LONG(N("-1"), "v", N(7)), "7", "", ""},
                     {"READ_LONG 2147483646 v", READ_LONG(N(2147483646), "v"), "", read_failure,
                      oob_read(4, 2147483646, 8)},
                     {"READ_BYTE 8 v", READ_BYTE(N(8), "v"), "", read_failure, oob_read(1, 8, 8)},
                     {"READ_SHORT 7 v ELSE ~-2~", READ_SHORT(N(7), "v", N("-2")), "-2", "", ""},
                 });
}

// Without a length READ_ASCII takes eight bytes and stops at the first NUL: AB at 0, CDEFGHIJ at
// 3. With a length it keeps NULs, unless the final flag asks for the text to be cut there.
TEST(Reads, AsciiFormsAndDefaults) {
  const std::string b("AB\0CDEFGHIJK", 12);
  // The defaults differ: READ_ASCII substitutes its ELSE text, giving seven, while READ_STRREF
  // stores %x% as written. READ_STRREF reads a four-byte number, so at offset 10 of 12 it is out
  // of bounds.
  check_reads(b, {
                     {"READ_ASCII 0 v", READ_ASCII(N(0), "v"), "AB", "", ""},
                     {"READ_ASCII 3 v", READ_ASCII(N(3), "v"), "CDEFGHIJ", "", ""},
                     {"READ_ASCII 0 v (12)", READ_ASCII(N(0), "v", std::nullopt, N(12)), b, "", ""},
                     {"READ_ASCII 0 v (12) NULL", READ_ASCII(N(0), "v", std::nullopt, N(12), true), "AB", "", ""},
                     {"READ_ASCII 10 v (2)", READ_ASCII(N(10), "v", std::nullopt, N(2)), "JK", "", ""},
                     // Eight bytes are needed even where the text ends sooner.
                     {"READ_ASCII 8 v", READ_ASCII(N(8), "v"), "", read_failure, oob_read(8, 8, 12)},
                     {"READ_ASCII 8 v ELSE ~%x%~", READ_ASCII(N(8), "v", "%x%"), "seven", "", ""},
                     {"READ_ASCII 0 v (~-1~)", READ_ASCII(N(0), "v", std::nullopt, N("-1")), "",
                      "Invalid_argument(\"READ_ASCII: negative length -1\")", ""},
                     {"READ_STRREF 10 v ELSE ~%x%~", READ_STRREF(N(10), "v", "%x%"), "%x%", "", ""},
                     {"READ_STRREF 10 v", READ_STRREF(N(10), "v"), "", read_failure, oob_read(4, 10, 12)},
                 });
}

// READ_STRREF fetches a number from the buffer and looks it up, while GET_STRREF is given the
// number itself. An index without an entry is not a failure: the variable receives a marker text
// that names the index.
TEST(Reads, StringTableTexts) {
  const std::string b("\x01\x00\x00\x00\xff\xff\xff\xff\x09\x00\x00\x00", 12);
  check_reads(b, {
                     {"READ_STRREF 0 v", READ_STRREF(N(0), "v"), "text 1", "", ""},
                     {"READ_STRREF 4 v", READ_STRREF(N(4), "v"), "<Invalid Strref -1>", "", ""},
                     {"READ_STRREF 8 v", READ_STRREF(N(8), "v"), "<Invalid Strref 9>", "", ""},
                     {"GET_STRREF 2 v", GET_STRREF(N(2), "v"), "text 2", "", ""},
                     {"GET_STRREF 5 v", GET_STRREF(N(5), "v"), "<Invalid Strref 5>", "", ""},
                 });
}

TEST(Reads, TheVariableNameIsSubstituted) {
  Game_dir game;
  game.basic();
  // The name %n%_b becomes w_b before the value is stored. The byte is the letter A, 65.
  Patched p = patched(game, "A", {TEXT_SPRINT("n", "w"), READ_BYTE(N(0), "%n%_b")}, {"w_b"});
  EXPECT_EQ(p.vars["w_b"], "65");
}

// An item header with the equipping effects' offset (at 106), first index
// (at 110) and count (at 112).
std::string item_header(int offset, int index, int count) {
  // The count's two bytes at 112 are the last ones. A four-byte read at 112 therefore ends at 116,
  // past the buffer, which the out-of-bounds case below relies on.
  std::string b(114, '\0');
  Util::write_int(b, 106, offset);
  Util::write_short(b, 110, index);
  Util::write_short(b, 112, count);
  return b;
}

// An element is offset + (first index + i) * record length. With offset 200, first index 2 and
// records of 48 bytes, the first is 200 + 2 * 48 = 296. The count of 3 ends the array at fx_2.
TEST(OffsetArrays, TheEffectsOfAnItem) {
  Game_dir game;
  game.basic();
  Patched p = patched(game, item_header(200, 2, 3), {GET_OFFSET_ARRAY("fx", ITM_V10_GEN_EFFECTS())},
                      {"fx_0", "fx_1", "fx_2", "fx_3"});
  EXPECT_EQ(p.run.code, 0) << p.run.failure;
  EXPECT_EQ(p.vars["fx_0"], "296");  // effect 2
  EXPECT_EQ(p.vars["fx_1"], "344");
  EXPECT_EQ(p.vars["fx_2"], "392");
  EXPECT_EQ(p.vars["fx_3"], "<unset>");

  // The keys are the array's elements, in order.
  Tp::tp_action each = PHP_EACH("fx", "k", "v", {PRINT("%k_0%=%v%")});
  // The action runs inside the patch list, so it sees the array as soon as the patch before it has
  // built it. With first index 0 the elements start at the offset itself: 200, then 248.
  Patched q = patched(game, item_header(200, 0, 2), {GET_OFFSET_ARRAY("fx", ITM_V10_GEN_EFFECTS()),
                                                   INNER_ACTION({each})});
  EXPECT_EQ(q.run.out, "\n0=200\n\n1=248\n");
}

TEST(OffsetArrays, FieldsWidthsAndWrapping) {
  Game_dir game;
  game.basic();
  // No records: the array exists without elements.
  Harness::Options o;
  // An array without elements sets no variable that could be reported, so the registry is asked at
  // the end of the run and the answer is passed out through a file in the game folder.
  o.after = [] { ::Test::write_file("array.txt", Var::arrays().count("none") ? "yes" : "no"); };
  Patched p = patched(game, item_header(200, 0, 0), {GET_OFFSET_ARRAY("none", ITM_V10_GEN_EFFECTS())}, {}, o);
  EXPECT_EQ(p.run.code, 0);
  EXPECT_EQ(::Test::read_file(game / "array.txt"), "yes");

  // The numbers are position and width of the offset, of the count and of the first index, then
  // the record length. Widths 1 and 3 are refused for the offset field. A width of 0 for the index
  // is accepted, and the elements then start at the offset itself.
  for (const char* width : {"1", "3"}) {
    p = patched(game, item_header(200, 0, 1),
                {GET_OFFSET_ARRAY("a", {N(106), N(width), N(112), N(2), N(0), N(0), N(48)})});
    EXPECT_EQ(p.run.failure, "Failure(\"TP_PatchGetOffsetArray internal\")") << width;
  }
  // The offset field is placed at 112 with width 4, two bytes beyond the end. The failure text
  // adds the patch's name to the usual one, while the printed line is the same as for a plain
  // read.
  p = patched(game, item_header(200, 0, 1), {GET_OFFSET_ARRAY("a", {N(112), N(4), N(112), N(2), N(0), N(0), N(48)})});
  EXPECT_EQ(p.run.failure, "Failure(\"" + quoted_file + ": read out of bounds (GET_OFFSET_ARRAY)\")");
  EXPECT_EQ(p.run.out, oob_read(4, 112, 114) + stop);

  // offset + i * length wraps in 32 bits.
  p = patched(game, item_header(0x7ffffff0, 0, 2), {GET_OFFSET_ARRAY("w", {N(106), N(4), N(112), N(2), N(0), N(0), N(16)})},
              {"w_0", "w_1"});
  // 0x7ffffff0 is 2147483632. Adding one record of 16 gives 2^31, which becomes the lowest 32-bit
  // number.
  EXPECT_EQ(p.vars["w_0"], "2147483632");
  EXPECT_EQ(p.vars["w_1"], "-2147483648");
  // The first index is read as a 16-bit field, but counting goes on past it: after 32767 comes
  // 32768, not -32768. The record length 65537 makes the two give different results.
  p = patched(game, item_header(0, 0x7fff, 2),
              {GET_OFFSET_ARRAY("w", {N(106), N(4), N(112), N(2), N(110), N(2), N(65537)})}, {"w_0", "w_1"});
  EXPECT_EQ(p.vars["w_0"], "2147450879");   // 32767 * 65537
  EXPECT_EQ(p.vars["w_1"], "-2147450880");  // 32768 * 65537, past 2^31
}

// The first number is the base. The count and first index are read relative to it, while the
// offset field at 106 is still taken from the start of the buffer.
TEST(OffsetArrays, TheSecondFormCountsFromABase) {
  Game_dir game;
  game.basic();
  // An extended header at 114 whose effect count (at +30) is 2 and first
  // index (at +32) is 1.
  std::string b = item_header(300, 0, 0) + std::string(56, '\0');
  // These two fields are 144 and 146 bytes into the buffer. The count in the item header itself is
  // 0, so elements can appear only if the second form reads the fields counted from the base.
  Util::write_short(b, 114 + 30, 2);
  Util::write_short(b, 114 + 32, 1);
  // Offset 300 plus first index 1 times 48 gives 348, and the second element is 48 further at 396.
  // A count of 2 leaves h_2 without a value.
  Patched p = patched(game, b,
                      {GET_OFFSET_ARRAY2("h", {N(114), N(106), N(4), N(30), N(2), N(32), N(2), N(48)})},
                      {"h_0", "h_1", "h_2"});
  EXPECT_EQ(p.run.code, 0) << p.run.failure;
  EXPECT_EQ(p.vars["h_0"], "348");
  EXPECT_EQ(p.vars["h_1"], "396");
  EXPECT_EQ(p.vars["h_2"], "<unset>");
}

// The read pass alone reads the unpatched buffer; the patches then read
// again, after the writes before them.
TEST(ReadPass, ReadsRunAheadOnTheUnpatchedBufferAndAgainInTheirPlace) {
  // This test calls the interpreter directly instead of installing a mod, because the harness
  // would run both passes and hide what the first one did.
  Load::game g = Load::load_null_game();
  Tpwork::handlers h;
  Tpwork::context c(g, h, Tp::tp_file{});
  // The write stands before the read so that the passes differ: y is 65 (A) when read ahead and 90
  // (Z) when read in its place. The counter n shows how often SET has run.
  const Patches list{WRITE_BYTE(N(0), N(90)), READ_BYTE(N(0), "y"), SET("n", Plus(N("n"), One()))};
  std::string buffer = "AB";
  // n needs a value before the list runs, since SET adds to it.
  Var::set_int32("n", 0);
  Tpwork::run_on_interpreter_stack([&] {
    // process_patch1 is the read pass for a single patch. WRITE_BYTE does nothing in it, so the
    // buffer is still AB afterwards.
    for (const tp_patch& p : list) Tpwork::process_patch1("t.bin", g, buffer, p);
  });
  EXPECT_EQ(buffer, "AB");
  EXPECT_EQ(Var::get_int32("%y%"), 65);
  EXPECT_EQ(Var::get_int32("%n%"), 0);  // SET has no read pass
  // The full run applies the patches in order, so y is read again after the write and its earlier
  // value is replaced. n ends at 1, which shows that SET ran once in the full run.
  c.process_patches("t.bin", g, buffer, list);
  EXPECT_EQ(buffer, "ZB");
  EXPECT_EQ(Var::get_int32("%y%"), 90);
  EXPECT_EQ(Var::get_int32("%n%"), 1);
}

}  // namespace
