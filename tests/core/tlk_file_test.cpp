#include <gtest/gtest.h>

#include "core/case_ins.h"
#include "core/tlk.h"
#include "core/util_file.h"
#include "log_capture.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

Tlk::tlk sample() {
  return {{1, "HELLO01", 5, 6, "Hello"}, {7, "", 0, 0, ""}, {0, "S", -1, -2, "Two\r\nlines"}};
}

std::string header(std::int32_t n, std::int32_t str_off) {
  return "TLK V1  "s + std::string(2, '\0') + Util::str_of_int(n) + Util::str_of_int(str_off);
}

// The log without the file layer's "[...] loaded, N bytes" lines.
std::string without_load_lines(const std::string& log) {
  std::string r;
  std::size_t p = 0;
  while (p < log.size()) {
    std::size_t q = log.find('\n', p);
    q = q == std::string::npos ? log.size() : q + 1;
    std::string line = log.substr(p, q - p);
    if (line.find("] loaded, ") == std::string::npos) r += line;
    p = q;
  }
  return r;
}

}  // namespace

TEST(TlkFile, BothReadersGiveTheSameTable) {
  ::Test::Temp_dir d;
  Log_capture cap;
  const std::string f = d / "dialog.tlk";
  ::Test::write_file(f, Tlk::string_of_tlk(sample()));
  EXPECT_EQ(Tlk::load_tlk(f), sample());
  EXPECT_EQ(Tlk::load_small_fast_tlk(f), sample());
  EXPECT_EQ(Tlk::load_big_slow_tlk(f), sample());
}

TEST(TlkFile, WrittenBackByteIdentical) {
  ::Test::Temp_dir d;
  Log_capture cap;
  const std::string bytes = Tlk::string_of_tlk(sample());
  ::Test::write_file(d / "in.tlk", bytes);
  Tlk::save_tlk(d / "out.tlk", Tlk::load_tlk(d / "in.tlk"));
  EXPECT_EQ(::Test::read_file(d / "out.tlk"), bytes);
  EXPECT_NE(cap.text().find("[" + (d / "out.tlk") + "] created, 3 string entries\n"),
            std::string::npos);
}

TEST(TlkFile, SavingReplacesTheTargetWhole) {
  ::Test::Temp_dir d;
  Log_capture cap;
  const std::string f = d / "dialog.tlk";
  ::Test::write_file(f, "old contents");
  Tlk::save_tlk(f, sample());
  EXPECT_EQ(::Test::read_file(f), Tlk::string_of_tlk(sample()));
  // Nothing but the target is left in the folder.
  Case_ins::forget_all();
  std::vector<std::string> names = Case_ins::unix_readdir(d.path());
  std::erase_if(names, [](const std::string& n) { return n == "." || n == ".."; });
  EXPECT_EQ(names, std::vector<std::string>{"dialog.tlk"});
}

TEST(TlkFile, FailedSaveLeavesTheOldTableAndNoTemporary) {
  ::Test::Temp_dir d;
  Log_capture cap;
  // A folder where the table should go: the rename into place fails.
  const std::string f = d / "dialog.tlk";
  ::Test::write_file(f + "/keep", "x");
  Case_ins::forget_all();
  EXPECT_ANY_THROW(Tlk::save_tlk(f, sample()));
  EXPECT_EQ(::Test::read_file(f + "/keep"), "x");
  Case_ins::forget_all();
  std::vector<std::string> names = Case_ins::unix_readdir(d.path());
  std::erase_if(names, [](const std::string& n) { return n == "." || n == ".."; });
  EXPECT_EQ(names, std::vector<std::string>{"dialog.tlk"});
  EXPECT_EQ(cap.text().find("created"), std::string::npos);
}

TEST(TlkFile, SizeAndSignatureErrors) {
  ::Test::Temp_dir d;
  struct Case {
    std::string bytes;
    std::string message;  // "" when the codec's bounds error is expected
    std::string log;
  };
  const Case cases[] = {
      {"TLK V1 ", "not a valid TLK file (too small)", ""},
      {"", "not a valid TLK file (too small)", ""},
      {"TLK V2  \0\0"s + std::string(8, '\0'), "not a valid TLK file (wrong sig)", ""},
      {"TLK V1  ", "", "ERROR unmarshaling TLK file [%s]"},
  };
  for (const Case& c : cases) {
    const std::string f = d / "t.tlk";
    ::Test::write_file(f, c.bytes);
    for (auto reader : {&Tlk::load_tlk, &Tlk::load_big_slow_tlk}) {
      if (c.bytes.size() < 8 && reader != &Tlk::load_tlk) continue;
      Log_capture cap;
      try {
        reader(f);
        ADD_FAILURE() << c.bytes;
      } catch (const Varnu_error& e) {
        if (!c.message.empty()) {
          EXPECT_EQ(e.printed(), "Failure(\"" + c.message + "\")");
        }
      }
      EXPECT_EQ(without_load_lines(cap.text()), Util::sprintf(c.log.c_str(), f));
    }
  }
  Log_capture cap;
  EXPECT_THROW(Tlk::load_tlk(d / "missing.tlk"), Sys_error);
}

TEST(TlkFile, EmptyTableFileGivesOneEntry) {
  ::Test::Temp_dir d;
  const std::string f = d / "e.tlk";
  ::Test::write_file(f, header(0, 18));
  for (auto reader : {&Tlk::load_tlk, &Tlk::load_big_slow_tlk}) {
    Log_capture cap;
    Tlk::tlk t = reader(f);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "<NO TEXT>");
    EXPECT_EQ(without_load_lines(cap.text()), Util::sprintf("[%s] 0 string entries\n[%s] creating default entry #0\n", f, f));
  }
}

TEST(TlkFile, SeekReaderChecksCountsAndTextsBeforeAllocating) {
  ::Test::Temp_dir d;
  const std::string f = d / "b.tlk";
  std::string good = Tlk::string_of_tlk(sample());
  struct Case {
    std::int64_t at;
    std::int32_t value;
  };
  // Entry count, then text length and offset of entry 2.
  const Case cases[] = {{10, -1}, {10, INT32_MAX}, {10, 4},
                        {18 + 52 + 22, INT32_MAX}, {18 + 52 + 22, 11 + 1}, {18 + 52 + 18, -100}};
  for (const Case& c : cases) {
    std::string b = good;
    Util::write_int(b, c.at, c.value);
    ::Test::write_file(f, b);
    Log_capture cap;
    EXPECT_ANY_THROW(Tlk::load_big_slow_tlk(f)) << c.at << " " << c.value;
    EXPECT_EQ(cap.text(), "ERROR unmarshaling TLK file [" + f + "]");
  }
}

TEST(TlkFile, LargeFilesAreReadEntryByEntry) {
  ::Test::Temp_dir d;
  const std::string f = d / "big.tlk";
  // One text long enough to take the file past the whole-file limit.
  Tlk::tlk t = {{0, "A", 0, 0, "first"},
                {0, "", 0, 0, std::string(static_cast<std::size_t>(Tlk::small_tlk_limit), 'x')},
                {0, "", 0, 0, "last"}};
  ::Test::write_file(f, Tlk::string_of_tlk(t));
  ASSERT_GT(Util::file_size(f), Tlk::small_tlk_limit);
  Log_capture cap;
  Tlk::tlk back = Tlk::load_tlk(f);
  EXPECT_EQ(back, t);
  // The whole-file reader would have logged the file layer's read.
  EXPECT_EQ(cap.text(), "[" + f + "] 3 string entries\n");
}

// Entries that point at the same bytes of the file share one copy of the
// text, in both readers and whether the shared text comes first in order or
// not: a table whose entries all claim its one long text stays the size of
// its file.
TEST(TlkFile, EntriesPointingAtTheSameTextShareIt) {
  ::Test::Temp_dir d;
  const std::string f = d / "shared.tlk";
  const int n = 3000;
  const std::string big(100000, 'T');
  // Entry 0: "first"; entry 1: the long text after it; every later entry
  // points back at one of the two (the long one mostly).
  std::string b = header(n, 18 + 26 * n);
  for (int i = 0; i < n; ++i) {
    Util::add_short(b, 1);
    Util::add_resref(b, "");
    Util::add_int(b, 0);
    Util::add_int(b, 0);
    const bool first = i == 0 || i % 7 == 0;
    Util::add_int(b, first ? 0 : 5);
    Util::add_int(b, first ? 5 : static_cast<std::int64_t>(big.size()));
  }
  b += "first" + big;
  ::Test::write_file(f, b);
  Log_capture cap;
  for (auto read : {&Tlk::load_small_fast_tlk, &Tlk::load_big_slow_tlk}) {
    Tlk::tlk t = read(f);
    ASSERT_EQ(t.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(t[0].text, "first");
    EXPECT_EQ(t[1].text, big);
    for (int i = 2; i < n; ++i) {
      const Tlk::tlk_entry& same = (i % 7 == 0) ? t[0] : t[1];
      ASSERT_TRUE(t[i].text.shares_with(same.text)) << i;
    }
    // A changed entry gets a text of its own; the others keep theirs.
    t[2].text = "changed";
    EXPECT_EQ(t[3].text, big);
  }
}
