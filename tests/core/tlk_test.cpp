/*
 * Checks the TLK codec on strings in memory, then the quoting, printing and search functions built
 * on the table. Tables are written with string_of_tlk and read back with tlk_of_string, while
 * one_record builds small files by hand to reach offsets and counts the writer would not produce.
 * Log_capture collects what the reader reports, and the tests compare that text exactly. The
 * search tests change a table after indexing it, since a search_table is not updated along with
 * the table.
 */
#include <gtest/gtest.h>

#include "core/tlk.h"
#include "log_capture.h"

using namespace std::string_literals;

namespace {

Tlk::tlk sample() {
  // Entries 0 and 3 share a text but only entry 0 has a sound, which the layout and search tests
  // rely on.
  return {
      {1, "HELLO01", 5, 6, "Hello"},
      {7, "", 0, 0, ""},
      {0, "S", -1, -2, "Two\r\nlines"},
      {3, "", 0, 0, "Hello"},
  };
}

// A TLK file with one record whose text offset and length are given.
std::string one_record(std::int32_t text_off, std::int32_t text_len, std::string data = "abc") {
  std::string b = "TLK V1  "s + std::string(2, '\0');
  Util::add_int(b, 1);
  // The header takes 8 + 2 + 4 + 4 = 18 bytes and a record 2 + 8 + 4 * 4 = 26, so the texts start
  // at 44. With the default data the file is 47 bytes long.
  Util::add_int(b, 18 + 26);
  Util::add_short(b, 0);
  Util::add_resref(b, "");
  Util::add_int(b, 0);
  Util::add_int(b, 0);
  Util::add_int(b, text_off);
  Util::add_int(b, text_len);
  return b + data;
}

}  // namespace

TEST(Tlk, WritesTheDocumentedLayout) {
  std::string b = Tlk::string_of_tlk(sample());
  EXPECT_EQ(b.substr(0, 10), "TLK V1  \0\0"s);
  EXPECT_EQ(Util::int32_of_str_off(b, 10), 4);
  EXPECT_EQ(Util::int32_of_str_off(b, 14), 18 + 26 * 4);
  // Texts are contiguous and in index order; equal texts are stored twice.
  EXPECT_EQ(Util::int32_of_str_off(b, 18 + 18), 0);
  // The text offset sits 18 bytes into a record and counts from the start of the texts. Entry 2
  // follows the 5 bytes of "Hello" and the empty text of entry 1; its own 10 bytes put entry 3 at
  // 15.
  EXPECT_EQ(Util::int32_of_str_off(b, 18 + 26 * 2 + 18), 5);
  EXPECT_EQ(Util::int32_of_str_off(b, 18 + 26 * 3 + 18), 15);
  EXPECT_EQ(b.substr(18 + 26 * 4), "HelloTwo\r\nlinesHello");
  // The sound name fills a fixed field of 8 bytes, padded with zero.
  EXPECT_EQ(b.substr(18 + 2, 8), "HELLO01\0"s);
}

TEST(Tlk, ReadsBackWhatItWrites) {
  Log_capture cap;
  std::string b = Tlk::string_of_tlk(sample());
  Tlk::tlk back = Tlk::tlk_of_string("x.tlk", b);
  EXPECT_EQ(back, sample());
  EXPECT_EQ(Tlk::string_of_tlk(back), b);
  EXPECT_EQ(cap.text(), "[x.tlk] 4 string entries\n");
}

TEST(Tlk, SoundNamesAreCutToEightBytesAndAtAZero) {
  Log_capture cap;
  Tlk::tlk t = {{0, "LONGSOUND9", 0, 0, "a"}, {0, "AB\0CD"s, 0, 0, "b"}};
  Tlk::tlk back = Tlk::tlk_of_string("x", Tlk::string_of_tlk(t));
  EXPECT_EQ(back[0].sound, "LONGSOUN");
  EXPECT_EQ(back[1].sound, "AB");
}

TEST(Tlk, EmptyTableGetsTheDefaultEntry) {
  Log_capture cap;
  // With no records the texts would start right after the header, at 18, which is also the size of
  // the file.
  std::string b = "TLK V1  "s + std::string(2, '\0') + Util::str_of_int(0) + Util::str_of_int(18);
  ASSERT_EQ(b.size(), 18u);
  Tlk::tlk t = Tlk::tlk_of_string("e.tlk", b);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], (Tlk::tlk_entry{0, "", 0, 0, "<NO TEXT>"}));
  EXPECT_EQ(cap.text(), "[e.tlk] 0 string entries\n[e.tlk] creating default entry #0\n");
}

TEST(Tlk, BadHeadersFailAfterTheirReport) {
  Log_capture cap;
  // The header has its full 18 bytes, so only the signature is wrong, and that failure logs
  // nothing.
  EXPECT_THROW(Tlk::tlk_of_string("w", "TLK V2  \0\0\0\0\0\0\0\0\0\0"s), Failure);
  EXPECT_EQ(cap.text(), "");
  try {
    // Here the signature is right but the count and the offset after it are missing. That failure
    // does leave a line in the log.
    Tlk::tlk_of_string("w", "TLK V1  "s);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()), "not a valid TLK file (wrong sig)");
  } catch (const Invalid_argument&) {
  }
  EXPECT_EQ(cap.text(), "ERROR unmarshaling TLK file [w]");
}

TEST(Tlk, ImpossibleCountsFailBeforeAllocating) {
  struct Case {
    std::int32_t n;
  };
  // A count of 2 needs 18 + 2 * 26 = 70 bytes and the file has 47, so even a small count is
  // refused when its records do not fit.
  for (Case c : {Case{-1}, Case{INT32_MAX}, Case{2}, Case{INT32_MIN}}) {
    Log_capture cap;
    std::string b = one_record(0, 3);
    Util::write_int(b, 10, c.n);
    EXPECT_THROW(Tlk::tlk_of_string("n.tlk", b), Invalid_argument) << c.n;
    EXPECT_EQ(cap.text(), "ERROR unmarshaling TLK file [n.tlk]");
  }
}

TEST(Tlk, TextOutsideTheFileIsLoggedAndLeftEmpty) {
  struct Case {
    std::int32_t off, len;
    bool ok;
  };
  // A text is accepted when it lies inside the file, even if it starts before the text area:
  // offset -1 begins at 43. Offset 1 with length 3 ends at 48, past 47, and -45 begins at -1. The
  // largest pair would wrap round to 42 in 32-bit arithmetic and look valid.
  const Case cases[] = {
      {0, 3, true},          {1, 2, true},          {1, 3, false},
      {-1, 2, true},         {-45, 2, false},        {0, -1, false},        {INT32_MAX, INT32_MAX, false},
      {INT32_MIN, 3, false}, {0, INT32_MAX, false},
  };
  for (const Case& c : cases) {
    Log_capture cap;
    const std::string file = one_record(c.off, c.len);
    auto b_of = [&](std::int64_t off, std::int64_t len) { return file.substr(44 + off, len); };
    Tlk::tlk t = Tlk::tlk_of_string("r.tlk", file);
    ASSERT_EQ(t.size(), 1u);
    if (c.ok) {
      EXPECT_EQ(t[0].text, b_of(c.off, c.len));
    } else {
      EXPECT_EQ(t[0].text, "");
      // The line gives text start, offset, length and file size. Reading then goes on, so the
      // entry count is still reported.
      EXPECT_EQ(cap.text(), Util::sprintf("[r.tlk] error with string entry 0: 44 + %d %d 47\n"
                                          "[r.tlk] 1 string entries\n",
                                          c.off, c.len));
    }
  }
  // A zero length never looks at the offset.
  Log_capture cap;
  EXPECT_EQ(Tlk::tlk_of_string("r", one_record(INT32_MAX, 0))[0].text, "");
  EXPECT_EQ(cap.text(), "[r] 1 string entries\n");
}

TEST(Tlk, Quotify) {
  struct Case {
    std::string in, out;
  };
  // The first delimiter absent from the text is used, in the order tilde, double quote, percent,
  // five tildes. Four tildes in a row inside the text are still allowed with the last one.
  const Case cases[] = {
      {"plain", "~plain~"},
      {"", "~~"},
      {"a~b", "\"a~b\""},
      {"a~\"b", "%a~\"b%"},
      {"~\"%", "~~~~~~\"%~~~~~"},
      {"x~~~~y\"%", "~~~~~x~~~~y\"%~~~~~"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tlk::varnu_quotify(c.in), c.out) << c.in;
  // With double quote and percent both present only five tildes remain. They fail if the text
  // contains five itself or ends in a tilde, which would run into the closing ones; a leading
  // tilde is accepted.
  for (std::string bad : {"~~~~~\"%"s, "a\"%~"s, "\"%~~"s}) {
    try {
      Tlk::varnu_quotify(bad);
      ADD_FAILURE() << bad;
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()), "cannot put Varnu quotes around " + bad);
    }
  }
}

TEST(Tlk, Printers) {
  Tlk::tlk t = sample();
  EXPECT_EQ(Tlk::pretty_print_q(t, 0, true), "~Hello~ [HELLO01]");
  EXPECT_EQ(Tlk::pretty_print_q(t, 0, false), "Hello");
  EXPECT_EQ(Tlk::pretty_print(t, -1), "<Invalid Strref -1>");
  EXPECT_EQ(Tlk::pretty_print(t, 4), "<Invalid Strref 4>");
  EXPECT_EQ(Tlk::one_line_pretty_print(t, 2), "~Twolines~ [S]");
  EXPECT_EQ(Tlk::pretty_print_opt(std::optional<Tlk::tlk>(), 0), "");
  EXPECT_EQ(Tlk::pretty_print_opt(std::optional<Tlk::tlk>(t), 3), "~Hello~");
  // Ten characters exceed the limit of 8, so 5 are kept and the dots make up the rest. Exactly 8
  // stay whole, and a limit below 3 still prints all three dots.
  EXPECT_EQ(Tlk::short_print({0, "", 0, 0, "0123456789"}, 8), "~01234...~");
  EXPECT_EQ(Tlk::short_print({0, "", 0, 0, "01234567"}, 8), "~01234567~");
  EXPECT_EQ(Tlk::short_print({0, "", 0, 0, "0123"}, 2), "~...~");
}

TEST(Tlk, SearchesWithDuplicates) {
  Tlk::tlk t = sample();
  Tlk::search_table st(t);
  Tlk::lse hello{"Hello", "", "", ""};
  // Matches come highest index first.
  EXPECT_EQ(st.find_all("Hello", t), (std::vector<int>{3, 0}));
  EXPECT_EQ(st.find_all("nothing", t), std::vector<int>{});
  EXPECT_EQ(Tlk::find_string(hello, t, nullptr), 3);  // entry 0 has a sound
  EXPECT_EQ(Tlk::find_string_fast(hello, t, nullptr, st), 3);
  t[0].sound = "";
  // With two full matches the functions differ: find_string returns the lowest index,
  // find_string_fast the highest.
  EXPECT_EQ(Tlk::find_string(hello, t, nullptr), 0);
  EXPECT_EQ(Tlk::find_string_fast(hello, t, nullptr, st), 3);
  EXPECT_THROW(Tlk::find_string({"Nope", "", "", ""}, t, nullptr), Not_found);
  EXPECT_THROW(Tlk::find_string_fast({"Nope", "", "", ""}, t, nullptr, st), Not_found);

  // The female table must match at the same index too.
  Tlk::tlk f = t;
  f[3].text = "Hallo";
  // Entry 3 now differs in the female table, so the search falls back to entry 0. Its sound was
  // cleared after st was built, so sounds are read from the table passed in.
  EXPECT_EQ(Tlk::find_string_fast({"Hello", "", "Hello", ""}, t, &f, st), 0);
  EXPECT_EQ(Tlk::find_string_fast({"Hello", "", "Hallo", ""}, t, &f, st), 3);
  EXPECT_THROW(Tlk::find_string_fast({"Hello", "", "Hallo", "X"}, t, &f, st), Not_found);
}

TEST(Tlk, SearchTableKeepsTheTextsItWasBuiltFrom) {
  Tlk::tlk t = sample();
  Tlk::search_table st(t);
  t[3].text = "Changed";
  // Not found under its new text, and no longer a match under its old one.
  EXPECT_THROW(Tlk::find_string_fast({"Changed", "", "", ""}, t, nullptr, st), Not_found);
  EXPECT_TRUE(st.find_all("Changed", t).empty());
  // Every index listed holds the text now: entry 3 no longer does.
  EXPECT_EQ(st.find_all("Hello", t), std::vector<int>{0});
  // Entry 0 still has the text, but its sound HELLO01 does not match the empty one asked for.
  EXPECT_THROW(Tlk::find_string_fast({"Hello", "", "", ""}, t, nullptr, st), Not_found);
  // Indices the table has no entry for are no answer either.
  Tlk::tlk shorter(t.begin(), t.begin() + 1);
  shorter[0].text = "Other";
  EXPECT_TRUE(st.find_all("Hello", shorter).empty());
}

TEST(Tlk, SearchTableGrowsAndKeepsOrder) {
  Tlk::search_table st;
  Tlk::tlk t;
  // Each of the 100 texts occurs 50 times; "t7" is at 7, 107 and so on up to 4907.
  for (int i = 0; i < 5000; ++i) t.push_back({0, "", 0, 0, "t" + std::to_string(i % 100)});
  for (int i = 0; i < 5000; ++i) st.add(t[i].text, i);
  // The size counts added indices, not distinct texts.
  EXPECT_EQ(st.size(), 5000u);
  std::vector<int> got = st.find_all("t7", t);
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got.front(), 4907);
  EXPECT_EQ(got.back(), 7);
  EXPECT_TRUE(std::is_sorted(got.rbegin(), got.rend()));
  st.clear();
  EXPECT_TRUE(st.find_all("t7", t).empty());
}

TEST(Tlk, NewStringsBecomeEntryPairs) {
  auto [m, f] = Tlk::lse_to_tlk_string({"He", "HS", "She", "SS"});
  // The first two strings make the male entry, the last two the female one.
  EXPECT_EQ(m, (Tlk::tlk_entry{7, "HS", 0, 0, "He"}));
  EXPECT_EQ(f, (Tlk::tlk_entry{7, "SS", 0, 0, "She"}));
  EXPECT_EQ(Tlk::blank_entry, Tlk::tlk_entry{});
  EXPECT_TRUE(Tlk::null_tlk().empty());
}
