// Store patches and ADD_MAP_NOTE on hand-built stores and areas.

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "core/errors.h"
#include "game_files.h"
#include "interp/tppatch_formats.h"
#include "test_support.h"

using namespace Game_files;

namespace {

// Every test declares one of these first, so it is destroyed last and the reset also runs when an
// assertion returns early. Warning state raised by one test then can't reach the next.
struct Quiet {
  Quiet() { ::Test::reset_logger_state(); }
  ~Quiet() { ::Test::reset_logger_state(); }
};

// The charges are chosen for 16-bit fields: 65537 is one more than fits and is expected in the
// store as 1, and -1 as 0xFFFF. A plain 7 sits beside them as the ordinary case.
Tpwork::store_item item(const std::string& name, Tpwork::store_place::kind where = Tpwork::store_place::first,
                        const std::string& text = "") {
  Tpwork::store_item i;
  i.name = name;
  i.place = {where, text};
  i.charge1 = 7;
  i.charge2 = 65537;
  i.charge3 = -1;
  i.flags = 1;
  i.stock = 12;
  return i;
}

// Follows the header instead of fixed positions: the count is at 56, the table's offset at 52, and
// each record takes 28 bytes with its name first. Duplicates and order are kept, and a count of
// zero or less gives an empty list.
std::vector<std::string> names(const std::string& sto) {
  std::vector<std::string> r;
  for (int i = 0; i < i32(sto, 56); ++i) r.push_back(name8(sto, i32(sto, 52) + 28 * i));
  return r;
}

TEST(AddStoreItem, LastAgainAndReplace) {
  Quiet q;
  Sto s;
  s.add("POTN01").add("SW1H01");
  const std::string before = s.bytes();
  std::string b = before;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_store_item("a.sto", b, item("ring01", Tpwork::store_place::last));
    EXPECT_EQ(out.text(), "Patching RING01.ITM into store...\n");
  }
  EXPECT_EQ(names(b), (std::vector<std::string>{"POTN01", "SW1H01", "RING01"}));
  std::string want = before;
  Util::write_int(want, 56, 3);
  // One more 28-byte record pushes back whatever lies behind the item table, so the offsets at 44
  // and 76 must grow by 28. An offset pointing in front of the table must stay as it is.
  Util::write_int(want, 44, i32(before, 44) + 28);
  Util::write_int(want, 76, i32(before, 76) + 28);  // the cures at 120 lie before the items
  std::string e(28, '\0');
  Util::write_resref(e, 0, "RING01");
  // The expected record is built by hand: three 16-bit charges at 10, 12 and 14, then flags at 16
  // and stock at 20. Bytes not written here must come out as zero.
  Util::write_short(e, 10, 7);
  Util::write_short(e, 12, 1);
  Util::write_short(e, 14, 0xFFFF);
  Util::write_int(e, 16, 1);
  Util::write_int(e, 20, 12);
  // Items start at 156 and two are present, so "last" means 156 + 2 * 28 = 212. Comparing the
  // whole buffer afterwards also catches a stray change elsewhere.
  want.insert(156 + 56, e);
  EXPECT_EQ(b, want);

  const std::string once = b;
  {
    ::Test::Capture_stdout out;
    // Names are compared without regard to case, and an item already present is skipped wherever
    // it was asked to go, leaving the buffer byte for byte the same.
    Tpwork::add_store_item("a.sto", b, item("Ring01", Tpwork::store_place::first));
    EXPECT_EQ(out.text(), "RING01.ITM is already in the store.  Skipping...\n");
  }
  EXPECT_EQ(b, once);

  Tpwork::store_item plus = item("RING01");
  // With replace set, the existing record is overwritten where it stands: size and count stay put,
  // nothing is printed, and the new stock appears at offset 20 of the third record.
  plus.replace = true;
  plus.stock = 99;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_store_item("a.sto", b, plus);
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_EQ(b.size(), once.size());
  EXPECT_EQ(i32(b, 156 + 56 + 20), 99);
  EXPECT_EQ(i32(b, 56), 3);
}

TEST(AddStoreItem, PositionsAfterAndBefore) {
  Quiet q;
  Sto s;
  s.add("POTN01").add("SW1H01").add("SW1H02");
  // The text is a list of words tried in turn, and part of a name is enough to match. "nothere
  // sw1h01" falls through to its second word; "SW1H" fits two items and the first decides. If no
  // word matches, the item goes to the front and a message says so.
  struct Row {
    Tpwork::store_place::kind where;
    const char* text;
    std::vector<std::string> want;
    const char* printed;
  } rows[] = {
      {Tpwork::store_place::after, "nothere sw1h01", {"POTN01", "SW1H01", "NEW", "SW1H02"}, ""},
      {Tpwork::store_place::before, "SW1H", {"POTN01", "NEW", "SW1H01", "SW1H02"}, ""},
      {Tpwork::store_place::after, "SW1H", {"POTN01", "SW1H01", "NEW", "SW1H02"}, ""},
      {Tpwork::store_place::after, "nothere", {"NEW", "POTN01", "SW1H01", "SW1H02"},
       "Not found space for NEW after nothere.\n"},
      {Tpwork::store_place::before, "x  POTN01", {"NEW", "POTN01", "SW1H01", "SW1H02"}, ""},
      {Tpwork::store_place::after, "x  SW1H02", {"POTN01", "NEW", "SW1H01", "SW1H02"}, ""},  // "" matches all
  };
  for (const Row& r : rows) {
    // Each row starts from a fresh copy, because a NEW left by an earlier row would be skipped as
    // a duplicate.
    std::string b = s.bytes();
    ::Test::Capture_stdout out;
    Tpwork::add_store_item("a.sto", b, item("new", r.where, r.text));
    EXPECT_EQ(names(b), r.want) << r.text;
    EXPECT_EQ(out.text(), std::string("Patching NEW.ITM into store...\n") + r.printed) << r.text;
  }
  // With no items to stand beside, first and last must both give a table of one.
  Sto empty;
  for (auto where : {Tpwork::store_place::first, Tpwork::store_place::last}) {
    std::string b = empty.bytes();
    ::Test::Capture_stdout out;
    Tpwork::add_store_item("a.sto", b, item("new", where));
    EXPECT_EQ(names(b), std::vector<std::string>{"NEW"});
  }
}

// A name of 9 to 28 characters is cut to 8 with a warning, and the cut name is the one looked up,
// so this one collides with ABCDEFGH and is skipped. At 29 characters the patch fails instead.
TEST(AddStoreItem, LongNamesAreCutBeforeTheDuplicateTest) {
  Quiet q;
  Sto s;
  s.add("ABCDEFGH");
  std::string b = s.bytes();
  const std::string before = b;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_store_item("a.sto", b, item("abcdefghijklmnopqrstuvwxyz12"));
    const std::string text = out.text();
    EXPECT_NE(text.find("WARNING: ADD_STORE_ITEM: item name ABCDEFGHIJKLMNOPQRSTUVWXYZ12 is longer than 8 characters; "
                        "ABCDEFGH is written\n"),
              std::string::npos);
    EXPECT_NE(text.find("ABCDEFGH.ITM is already in the store.  Skipping...\n"), std::string::npos);
  }
  EXPECT_TRUE(Util::component_warnings);
  EXPECT_EQ(b, before);
  EXPECT_EQ(::Test::error_of([&] { Tpwork::add_store_item("a.sto", b, item("ABCDEFGHIJKLMNOPQRSTUVWXYZ123")); }),
            "Failure(\"ADD_STORE_ITEM: item name ABCDEFGHIJKLMNOPQRSTUVWXYZ123 is longer than 28 characters\")");
}

TEST(AddStoreItem, WordsAndBadStores) {
  Quiet q;
  {
    ::Test::Capture_stdout out;
    // The combined word gives 5. The second spelling differs in both case and order; it is not
    // recognised and gives 0, with a warning that names the whole text.
    EXPECT_EQ(Tpwork::store_flags("identified&stolen"), 5);
    EXPECT_EQ(Tpwork::store_flags("STOLEN&IDENTIFIED"), 0);
    EXPECT_EQ(Tpwork::store_supply(std::nullopt), 0);
    EXPECT_EQ(Tpwork::store_supply(std::string("unlimited")), 1);
    EXPECT_EQ(Tpwork::store_supply(std::string("plenty")), 0);
    const std::string text = out.text();
    EXPECT_NE(text.find("WARNING: ADD_STORE_ITEM: Unknown flag STOLEN&IDENTIFIED.  Defaulting to 0 for flags.\n"),
              std::string::npos);
    EXPECT_NE(text.find("WARNING: ADD_STORE_ITEM: Unknown value PLENTY. Defaulting to 0 (limited) for supply.\n"),
              std::string::npos);
  }
  Sto s;
  s.add("A");
  // Each pair spoils one header field of a one-item store: a count of 2, a table offset of 100
  // that falls before the cures at 120, a negative count, and an offset far beyond the buffer.
  for (auto [field, value] : std::vector<std::pair<int, std::int64_t>>{{56, 2}, {52, 100}, {56, -1}, {52, 1 << 30}}) {
    std::string b = s.bytes();
    Util::write_int(b, field, value);
    // Copied after the field is spoiled, so the comparison below shows that the failing patch
    // itself changed nothing. The same buffer can then be given to the remove patch.
    const std::string kept = b;
    const std::string err = ::Test::error_of([&] { Tpwork::add_store_item("bad.sto", b, item("X")); });
    EXPECT_EQ(err.find("Failure(\"ADD_STORE_ITEM: "), 0u) << err;
    EXPECT_NE(err.find("(file [bad.sto])"), std::string::npos) << err;
    EXPECT_EQ(b, kept);
    EXPECT_NE(::Test::error_of([&] { Tpwork::remove_store_items("bad.sto", b, {"A"}); }).find("REMOVE_STORE_ITEM: "),
              std::string::npos);
  }
  // Eight bytes hold just the signature, so the count and offset fields at 52 and 56 are
  // themselves out of reach.
  std::string tiny = "STORV1.0";
  EXPECT_NE(::Test::error_of([&] { Tpwork::add_store_item("t.sto", tiny, item("X")); }).find("lies outside"),
            std::string::npos);
}

TEST(RemoveStoreItem, ANameHeldThriceGoesThrice) {
  Quiet q;
  Sto s;
  s.add("POTN01").add("sw1h01").add("RING01").add("SW1H01").add("SW1H01");
  const std::string before = s.bytes();
  std::string b = before;
  // All three copies go, the lower-case one included, while a name the store lacks is passed over
  // without an error. Three records of 28 bytes make the 84 subtracted below.
  Tpwork::remove_store_items("a.sto", b, {"SW1H01", "NOTHERE"});
  EXPECT_EQ(names(b), (std::vector<std::string>{"POTN01", "RING01"}));
  EXPECT_EQ(i32(b, 56), 2);
  EXPECT_EQ(i32(b, 44), i32(before, 44) - 84);
  EXPECT_EQ(i32(b, 76), i32(before, 76) - 84);
  // The cures lie before the items, so their offset must not move when the table shrinks.
  EXPECT_EQ(i32(b, 112), 120);
  EXPECT_EQ(b.size(), before.size() - 84);
  EXPECT_EQ(b.substr(b.size() - 12), std::string(12, '\xcc'));
}

// The map-note offset sits at 196, or at 212 for AREAV9.1, with the count four bytes after it. The
// default size of 300 matters: the tests expect a new note to begin there.
std::string area(const char* sig, int notes_at, int count, std::size_t size = 300) {
  std::string a(size, '\x01');
  a.replace(0, 8, sig);
  const int at = std::string(sig) == "AREAV9.1" ? 212 : 196;
  Util::write_int(a, at, notes_at);
  Util::write_int(a, at + 4, count);
  return a;
}

TEST(AddMapNote, BlueAndPinkOnBothVersions) {
  Quiet q;
  // With no notes yet, the offset field has to be set as well: the note goes at the old end, 300,
  // and adds 52 bytes, giving 352.
  std::string a = area("AREAV1.0", 0, 0);
  {
    ::Test::Capture_stdout out;
    Tpwork::add_map_note("a.are", a, 100, 70000, 1234, Tpwork::map_note_colour("blue"));
    EXPECT_EQ(out.text(), "");
  }
  ASSERT_EQ(a.size(), 352u);
  EXPECT_EQ(i32(a, 196), 300);
  EXPECT_EQ(i32(a, 200), 1);
  EXPECT_EQ(u16(a, 300), 100);
  // Coordinates are kept in 16 bits, so 70000 wraps to 4464 and no warning is printed.
  EXPECT_EQ(u16(a, 302), 70000 - 65536);
  EXPECT_EQ(i32(a, 304), 1234);
  EXPECT_EQ(a[308], 1);
  EXPECT_EQ(a[309], 0);
  EXPECT_EQ(a[310], 5);
  EXPECT_EQ(a.substr(311), std::string(41, '\0'));

  // This area already has a note, so its offset of 250 is kept and just the count rises, from 1 to
  // 2. An unknown colour warns and falls back to gray, stored as 0.
  std::string b = area("AREAV9.1", 250, 1);
  int pink = -1;
  {
    ::Test::Capture_stdout out;
    pink = Tpwork::map_note_colour("pink");
    EXPECT_NE(out.text().find("WARNING: ADD_MAP_NOTE: Unknown flag PINK.  Defaulting to GRAY for flags.\n"),
              std::string::npos);
  }
  EXPECT_TRUE(Util::component_warnings);
  Tpwork::add_map_note("b.are", b, 1, 2, 3, pink);
  EXPECT_EQ(i32(b, 212), 250);
  EXPECT_EQ(i32(b, 216), 2);
  EXPECT_EQ(b[300 + 10], 0);

  std::string c = area("AREAV2.0", 0, 0);
  EXPECT_EQ(::Test::error_of([&] { Tpwork::add_map_note("c.are", c, 1, 2, 3, 0); }),
            "Failure(\"ADD_MAP_NOTE: Unknown area version AREAV2.0\")");
  // Cutting at 202 leaves the offset field at 196 whole but splits the count field at 200, so the
  // error must name the count.
  std::string d = area("AREAV1.0", 0, 0).substr(0, 202);
  EXPECT_NE(::Test::error_of([&] { Tpwork::add_map_note("d.are", d, 1, 2, 3, 0); }).find("map-note count"),
            std::string::npos);
}

}  // namespace
