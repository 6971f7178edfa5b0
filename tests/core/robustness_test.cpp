// Every reader of game files, fed damaged copies of a valid file built with
// the program's own writers: truncations, count and offset fields set to
// edge values, and a fixed series of random damage. Each reader must read
// the file or refuse it with one of the program's errors.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/cre.h"
#include "core/eff_table.h"
#include "core/mos.h"
#include "core/regexp.h"
#include "core/sav.h"
#include "core/xor.h"
#include "load_fixture.h"
#include "log_capture.h"
#include "robustness.h"

using namespace std::string_literals;
using ::Test::Robust::expect_robust;
using ::Test::Robust::Options;

namespace {

// Runs f, taking a program error as the expected end of a damaged read, so
// that a reader's later steps are reached for every damaged input.
template <class F>
void tolerate(F&& f) {
  try {
    f();
  } catch (const Varnu_error&) {
  }
}

// The loggers write to a temporary file while a test runs: damaged inputs
// produce thousands of error reports.
struct Quiet {
  Log_capture log;
};

// An output channel that throws its bytes away.
struct Sink_channel {
  std::FILE* f = std::fopen("/dev/null", "wb");
  Util::Out_channel ch{f, "/dev/null", false};
  ~Sink_channel() {
    ch.flush();
    std::fclose(f);
  }
};

// The harness itself: program errors pass, anything else is reported.
TEST(Robustness, HarnessReportsForeignExceptionsAndHugeAllocations) {
  const std::vector<::Test::Robust::Damaged> cases = {{"", "empty"}, {"abc", "three"}, {"ab", "two"}};
  ::Test::Robust::expect_robust_on(cases, [](const std::string& b) {
    if (b.size() % 2) throw Failure("odd");
  });
  EXPECT_NONFATAL_FAILURE(::Test::Robust::expect_robust_on(cases,
                                                           [](const std::string& b) {
                                                             if (b.size() == 3) throw std::out_of_range("3");
                                                           }),
                          "three: threw");
#ifdef VARNU_ROBUST_ASAN
  EXPECT_NONFATAL_FAILURE(::Test::Robust::expect_robust_on(cases,
                                                           [](const std::string& b) {
                                                             if (b.size() == 2) {
                                                               std::string big(std::size_t{100} << 20, 'x');
                                                               (void)big;
                                                             }
                                                           }),
                          "two: allocated 10485760");
#endif
}

// ---------------------------------------------------------------------------
// Archives and the index

Key::key sample_key() {
  Key::key k = Key::null_key();
  k.biffs = {{4096, "DATA\\AREA.BIF", 1}, {77, "DATA\\SOUNDS.BIF", 2}, {0, "X.BIF", 0}};
  k.resources = {{"AR0602", 0x3F2, 0, 0, 0},  {"SPWI101", 0x3EE, 1, 0, 0}, {"TILES", 0x3EB, 0, 1, 0},
                 {"HELLO", 0x4, 0, 0, 1},     {"DUP", 0x3ED, 2, 0, 0},     {"DUP", 0x3ED, 3, 0, 1},
                 {"STRANGE", 0x7777, 5, 0, 2}};
  k.resource_table = Key::build_table(k.resources);
  return k;
}

void read_key(const std::string& bytes) {
  Key::key k = Key::load_key("CHITIN.KEY", bytes);
  Key::printer none = [](const std::string&) {};
  Key::list_key(k, none);
  Key::list_biff(k, none);
  std::vector<std::string> names;
  for (const auto& b : k.biffs) names.push_back(b.filename);
  Key::list_biff_contents(k, none, names);
  for (const char* n : {"AR0602", "SPWI101", "TILES", "HELLO", "DUP", "STRANGE"})
    for (const char* e : {"ARE", "SPL", "TIS", "WAV", "ITM", "0x7777"})
      tolerate([&] { Key::bif_of_resource(k, n, e); });
  (void)Key::list_of_key_resources(k);
  if (!k.biffs.empty()) tolerate([&] { Key::remove_biff_at(k, k.biffs.size() - 1); });
  tolerate([&] { Key::marshal_key(k); });
}

TEST(Robustness, Key) {
  Quiet q;
  Options o;
  o.random_cases = 2500;
  expect_robust(Key::marshal_key(sample_key()), read_key, o);
}

std::string tis_file(int tiles) {
  std::string t = "TIS V1  "s + Util::str_of_int(tiles) + Util::str_of_int(5120) + Util::str_of_int(24) +
                  Util::str_of_int(64);
  for (int i = 0; i < tiles * 5120; ++i) t.push_back(static_cast<char>(i * 31 + 7));
  return t;
}

// A plain archive of three files and a one-tile tileset, and the index
// that lists it.
struct Sample_biff {
  ::Test::Temp_dir dir;
  std::string bytes;
  Key::key key;
  Sample_biff() {
    std::vector<std::string> files;
    const std::pair<const char*, std::string> sources[] = {
        {"AR0602.ARE", "AREAV1.0 area bytes"}, {"SPWI101.SPL", std::string(90, 's')},
        {"NOTE.2DA", "2DA V1.0\n0\n"}, {"TILES.TIS", tis_file(1)}};
    for (const auto& [name, b] : sources) {
      ::Test::write_file(dir / ("src/" + std::string(name)), b);
      files.push_back(dir / ("src/" + std::string(name)));
    }
    Log_capture cap;
    key = Biff::save_biff(Key::null_key(), dir / "out.bif", files);
    bytes = ::Test::read_file(dir / "out.bif");
  }
};

// Opens the archive file and reads everything its directory lists, and
// more: entries around the ends, copies to a channel, raw ranges.
void read_biff_file(const std::string& path, Util::Out_channel& sink) {
  Biff::biff b = Biff::load_biff(path);
  const auto nf = static_cast<std::int64_t>(b.files.size());
  const auto nt = static_cast<std::int64_t>(b.tilesets.size());
  for (std::int64_t i = -1; i <= nf; ++i) {
    tolerate([&] { Biff::extract_file(b, i, i % 2 == 0); });
    tolerate([&] { Biff::copy_file(b, i, sink, false); });
  }
  for (std::int64_t i = -1; i <= nt; ++i) {
    tolerate([&] { Biff::extract_tis(b, i, true); });
    tolerate([&] { Biff::copy_file(b, i, sink, true); });
  }
  if (b.compressed) {
    tolerate([&] { Biff::read_compressed_biff(b, 0, b.file_size); });
    tolerate([&] { Biff::read_compressed_biff(b, 7, 300); });
    tolerate([&] { Biff::read_compressed_biff(b, 1 << 20, 1); });
  }
  Biff::close(b);
  tolerate([&] { Biff::extract_file(b, 0, true); });
}

void biff_test(bool compressed) {
  Quiet q;
  Sample_biff s;
  Sink_channel sink;
  const std::string path = s.dir / "damaged.bif";
  Options o;
  o.max_truncations = 700;
  std::string valid = s.bytes;
  if (compressed) {
    valid = Biff::bifc_of_biff(s.bytes, 700, 9);
    // The fields are the header and each block's two sizes.
    o.field_end = 12;
    for (std::int64_t p = 12; p + 8 <= static_cast<std::int64_t>(valid.size());
         p += 8 + Util::int32_of_str_off(valid, p + 4))
      for (std::int64_t k = p; k < p + 8; ++k) o.field_offsets.push_back(k);
    o.random_cases = 1000;
  } else {
    // The header and directory hold the fields; the data is mostly bytes.
    o.field_end = 20 + 16 * 3 + 20 + 64;
  }
  expect_robust(
      valid,
      [&](const std::string& bytes) {
        ::Test::write_file(path, bytes);
        read_biff_file(path, sink.ch);
      },
      o);
}

TEST(Robustness, Biff) { biff_test(false); }
TEST(Robustness, Bifc) { biff_test(true); }

TEST(Robustness, Cbf) {
  Quiet q;
  Sample_biff s;
  Sink_channel sink;
  ::Test::Temp_dir cache;
  ::Test::write_file(cache / "DATA/keep", "");  // the cache folder's archive folder exists
  const std::string path = s.dir / "damaged.cbf";
  Options o;
  o.max_truncations = 700;
  o.random_cases = 1000;
  expect_robust(
      cbf_of(s.bytes, "DATA\\OUT.BIF"),
      [&](const std::string& bytes) {
        ::Test::write_file(path, bytes);
        auto [plain, ulen] = Biff::decompress_cbf(path, cache.path(), "DATA/OUT.BIF");
        (void)ulen;
        read_biff_file(plain, sink.ch);
      },
      o);
}

TEST(Robustness, Uncompress) {
  Quiet q;
  std::string plain;
  for (int i = 0; i < 3000; ++i) plain.push_back(static_cast<char>((i * i) >> 3));
  const std::string z = Cbif::compress(6, plain, 0, static_cast<std::int64_t>(plain.size()));
  expect_robust(z, [&](const std::string& bytes) {
    const auto n = static_cast<std::int64_t>(bytes.size());
    tolerate([&] { Cbif::uncompress(bytes, 0, n, static_cast<std::int64_t>(plain.size())); });
    tolerate([&] { Cbif::uncompress(bytes, 0, n, 10); });
    tolerate([&] { Cbif::uncompress(bytes, 2, n - 2, 100000); });
    std::string buf = "reused";
    Cbif::uncompress_into(buf, bytes, 0, n, static_cast<std::int64_t>(plain.size()));
  });
}

// ---------------------------------------------------------------------------
// String tables

Tlk::tlk sample_tlk() {
  return {{1, "", 0, 0, "first"},
          {7, "SOUND01", 3, 4, "second, with a sound"},
          {0, "", 0, 0, ""},
          {5, "LONGNAME", -1, 2, std::string("nul\0inside", 10)},
          {3, "X", 0, 0, "last"}};
}

TEST(Robustness, TlkInMemory) {
  Quiet q;
  expect_robust(Tlk::string_of_tlk(sample_tlk()), [](const std::string& bytes) {
    Tlk::tlk t = Tlk::tlk_of_string("dialog.tlk", bytes);
    for (std::int64_t i = -1; i <= static_cast<std::int64_t>(t.size()); ++i) (void)Tlk::pretty_print(t, i);
    Tlk::search_table st(t);
    (void)Tlk::string_of_tlk(t);
  });
}

TEST(Robustness, TlkFiles) {
  Quiet q;
  ::Test::Temp_dir dir;
  const std::string path = dir / "dialog.tlk";
  Options o;
  o.random_cases = 1000;
  expect_robust(
      Tlk::string_of_tlk(sample_tlk()),
      [&](const std::string& bytes) {
        ::Test::write_file(path, bytes);
        tolerate([&] { Tlk::load_big_slow_tlk(path); });
        Tlk::load_tlk(path);
      },
      o);
}

// ---------------------------------------------------------------------------
// Creatures, pictures, saves, effects, items

Cre::cre sample_cre(const char* sig, bool short_effects) {
  Cre::cre c;
  const int hs = Cre::header_size(sig);
  c.cre_header = sig + std::string(static_cast<std::size_t>(hs - 8), '\0');
  for (int i = 8; i < hs; ++i) c.cre_header[static_cast<std::size_t>(i)] = static_cast<char>(i * 13);
  c.cre_header[51] = short_effects ? '\0' : '\x01';
  c.known_spells = {{"SPWI101", 1, 1}, {"SPPR101", 1, 0}};
  c.memorization = {{1, 2, 2, 1, {{"SPWI101", true}, {"SPWI102", false}}}, {2, 1, 1, 0, {{"SPPR201", true}}}, {3, 0, 0, 0, {}}};
  c.effects.short_effects = short_effects;
  for (char f : {'a', 'b'}) c.effects.list.push_back(std::string(short_effects ? 48 : 264, f));
  c.items = {{"SW1H01", {0, 1, 0, 0, 1, {9, 0}}}, {"POTN08", {0, 5, 0, 0, 0, {18}}}};
  c.selected_weapon = 0;
  c.selected_ability = 0;
  return c;
}

void read_cre(const std::string& bytes) {
  Cre::cre c = Cre::cre_of_string(bytes);
  const std::string again = Cre::string_of_cre(c);
  Cre::cre_of_string(again);
}

TEST(Robustness, Cre) {
  Quiet q;
  for (auto [sig, shrt] : {std::pair{"CRE V1.0", true}, std::pair{"CRE V9.0", false}}) {
    SCOPED_TRACE(sig);
    Options o;
    o.field_start = Cre::header_size(sig) - 60;
    o.random_cases = 1000;
    expect_robust(Cre::string_of_cre(sample_cre(sig, shrt)), read_cre, o);
  }
}

Mos::mos sample_mos() {
  Mos::mos m(70, 5);
  for (int x = 0; x < m.width(); ++x)
    for (int y = 0; y < m.height(); ++y) m.at(x, y) = static_cast<Mos::colour>((x * 37 + y * 101) & 0x3f3f3f);
  return m;
}

void read_mos(const std::string& bytes) {
  Mos::sized_mos s = Mos::size_of_str(bytes);
  (void)s;
  Mos::mos m = Mos::mos_of_str(bytes);
  if (m.width() * m.height() > 0) (void)Mos::str_of_mos(m);
}

TEST(Robustness, Mos) {
  Quiet q;
  Mos::mos m = sample_mos();
  const std::string plain = Mos::str_of_mos(m);
  Options o;
  o.field_end = 64;
  o.max_truncations = 600;
  expect_robust(plain, read_mos, o);

  const std::string mosc = "MOSCV1  "s + Util::str_of_int(static_cast<std::int64_t>(plain.size())) +
                           Cbif::compress(9, plain, 0, static_cast<std::int64_t>(plain.size()));
  Options oc;
  oc.random_cases = 800;
  expect_robust(mosc, read_mos, oc);
}

TEST(Robustness, Sav) {
  Quiet q;
  Sav::sav members = {{"AR0602.ARE\0"s, "AREAV1.0 the area"},
                      {"BALDUR.GAM\0"s, std::string(200, 'g')},
                      {"EMPTY.STO\0"s, ""}};
  expect_robust(Sav::str_of_sav(9, members), [](const std::string& bytes) {
    Sav::sav s = Sav::sav_of_str(bytes);
    Sav::str_of_sav(1, s);
  });
}

std::string effect_block(int opcode, int upper, int lower, int p1, int p2) {
  std::string e(48, '\0');
  Util::write_short(e, 0, opcode);
  Util::write_byte(e, 2, 1);
  Util::write_int(e, 4, p1);
  Util::write_int(e, 8, p2);
  Util::write_byte(e, 12, 1);
  Util::write_byte(e, 13, 2);
  Util::write_byte(e, 18, upper);
  Util::write_byte(e, 19, lower);
  Util::write_resref(e, 20, "SPWI101");
  Util::write_int(e, 28, 2);
  Util::write_int(e, 32, 6);
  Util::write_int(e, 36, 1);
  Util::write_int(e, 40, -2);
  return e;
}

// An item: header, two abilities, four effects (one equipping effect, the
// others owned by the abilities).
std::string sample_itm(const std::string& sig = "ITM V1  ") {
  std::string out = sig + std::string(114 - 8, '\0');
  Util::write_int(out, 24, 64);
  Util::write_int(out, 52, 1200);
  Util::write_int(out, 96, 2);
  Util::write_int(out, 100, 114);
  Util::write_short(out, 104, 2);
  Util::write_int(out, 106, 114 + 2 * 56);
  Util::write_short(out, 112, 1);
  for (int a = 0; a < 2; ++a) {
    std::string r(56, '\0');
    Util::write_short(r, 14, 1 + a);
    Util::write_short(r, 18, 5);
    Util::write_short(r, 20, 0xFFFE);
    Util::write_short(r, 22, 8);
    Util::write_short(r, 24, 1);
    Util::write_short(r, 26, 1);
    Util::write_short(r, 30, a == 0 ? 2 : 1);
    Util::write_short(r, 32, a == 0 ? 1 : 3);
    Util::write_byte(r, 38, a);
    out += r;
  }
  out += effect_block(0, 100, 0, 2, 0);
  out += effect_block(12, 100, 0, 3, 0);
  out += effect_block(101, 60, 10, 0, 25);
  out += effect_block(44, 100, 0, 1, 0);
  return out;
}

TEST(Robustness, DescribeItem) {
  Quiet q;
  Options o;
  o.random_cases = 2500;
  expect_robust(sample_itm(), [](const std::string& bytes) { (void)Eff_table::describe_itm(bytes); }, o);
}

TEST(Robustness, EffectLists) {
  Quiet q;
  for (const char* sig : {"ITM V1  ", "SPL V1  "}) {
    SCOPED_TRACE(sig);
    expect_robust(sample_itm(sig), [](const std::string& bytes) { (void)Load::eff_of_spl_itm(bytes); });
  }
  std::string eff = "EFF V2.0EFF V2.0" + std::string(256, '\0');
  Util::write_int(eff, 16, 12);
  Util::write_int(eff, 20, 2);
  Util::write_int(eff, 28, 5);
  Util::write_int(eff, 32, 6);
  expect_robust(eff, [](const std::string& bytes) { (void)Load::eff_of_eff(bytes); });
}

TEST(Robustness, Xor) {
  Quiet q;
  expect_robust(Xor::encrypt("0 NONE\r\n1 ANY\r\n"), [](const std::string& bytes) {
    if (Xor::is_encrypted(bytes)) (void)Xor::decrypt(bytes);
  });
}

// ---------------------------------------------------------------------------
// A game folder with one damaged file

// A small game: an archive with a few resources (one of them an encrypted
// IDS text), a tileset, dialog.tlk and dialogf.tlk, and the index.
struct Sample_game {
  Load_state state;
  Game_dir dir;
  std::vector<std::pair<std::string, std::string>> resources = {
      {"AR0602", "ARE"}, {"SECRET", "IDS"}, {"SPWI101", "SPL"}, {"TILES", "TIS"}, {"MISSING", "ITM"}};
  Sample_game() {
    Log_capture cap;
    dir.add_biff("data/area.bif", {{"AR0602.ARE", "archived area"},
                                   {"SECRET.IDS", Xor::encrypt("0 NONE\r\n1 ANY")},
                                   {"SPWI101.SPL", sample_itm("SPL V1  ")},
                                   {"TILES.TIS", tis_file(1)}});
    dir.basic();
    Tlk::tlk f = sample_tlk();
    f.resize(2);
    dir.save_tlk("dialogf.tlk", f);
    // The damaged file keeps its name: the folder listings stay valid.
    Case_ins::forget_all();
  }
  // Loads the game and reads every resource it should have.
  void load_all(Util::Out_channel& sink) {
    Load::game_paths = {dir.path()};
    Load::game g = Load::load_game();
    for (const auto& [name, ext] : resources) {
      tolerate([&] { Load::load_resource("robustness", g, true, name, ext); });
      tolerate([&] { Load::copy_resource(g, name, ext, sink); });
    }
    tolerate([&] { Load::search_biff_contents(g, [](const std::string&) {}, {"ARE", "SPL"}, {"area"}); });
    (void)Load::file_exists_in_game(g, "AR0602.ARE");
    (void)Tlk::pretty_print(g.dialog, 1);
  }
};

void game_test(const std::string& damaged_file, const Options& o) {
  Quiet q;
  Sample_game s;
  Sink_channel sink;
  const std::string path = s.dir / damaged_file;
  expect_robust(
      ::Test::read_file(path),
      [&](const std::string& bytes) {
        ::Test::write_file(path, bytes);
        s.load_all(sink.ch);
      },
      o);
}

TEST(Robustness, GameWithDamagedKey) {
  Options o;
  o.random_cases = 1200;
  game_test("CHITIN.KEY", o);
}

TEST(Robustness, GameWithDamagedDialog) {
  Options o;
  o.random_cases = 800;
  game_test("dialog.tlk", o);
}

TEST(Robustness, GameWithDamagedFemaleDialog) {
  Options o;
  o.random_cases = 500;
  o.field_step = 2;
  game_test("dialogf.tlk", o);
}

TEST(Robustness, GameWithDamagedArchive) {
  Options o;
  o.random_cases = 1000;
  o.max_truncations = 500;
  o.field_end = 20 + 16 * 3 + 20 + 64;
  game_test("data/area.bif", o);
}

}  // namespace

// ---------------------------------------------------------------------------
// Regular expressions: patterns come from mods' source texts

namespace {

const std::vector<std::string> regexp_pieces = {
    "\\(", "\\)", "\\|", "*", "+", "?", "[", "]", "[^", "^", "$", ".", "\\", "\\1", "\\9",
    "\\b", "-", "a-", "]-[", "\\(\\)", "**", "\\(a*\\)*", "\0"s, "\xff"};

void use_regexp(const std::string& pattern) {
  const std::string texts[] = {"", "abc", "aaaaaaaaaaaaaaaa", "x AR0602 y\nSPWI101", "[]\\()*+?"};
  for (bool fold : {false, true}) {
    Regexp::regexp re = fold ? Regexp::compile_case_fold(pattern) : Regexp::compile(pattern);
    for (const std::string& t : texts) {
      (void)Regexp::search_forward(re, t, 0);
      (void)Regexp::string_match(re, t, t.size() / 2);
      (void)Regexp::global_replace(re, "<\\1\\0\\\\>", t);
      (void)Regexp::split(re, t);
    }
  }
}

}  // namespace

TEST(Robustness, Regexp) {
  Quiet q;
  const std::string valid = "^\\([A-Z]+\\)[0-9]*\\b.\\|x\\(y?\\)\\1$";
  Options o;
  o.random_cases = 800;
  expect_robust(valid, use_regexp, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(valid, regexp_pieces, 1500), use_regexp, o);
  // Long runs of one construct: nesting limits, not the stack, end them.
  std::vector<::Test::Robust::Damaged> deep;
  for (int n : {1000, 20000, 200000}) {
    deep.push_back({"a" + std::string(static_cast<std::size_t>(n), '*'), Util::sprintf("a and %d stars", n)});
    deep.push_back({"a" + std::string(static_cast<std::size_t>(n), '?'), Util::sprintf("a and %d question marks", n)});
    std::string open, close;
    for (int i = 0; i < n; ++i) {
      open += "\\(";
      close += "\\)";
    }
    deep.push_back({open + "a" + close, Util::sprintf("%d nested groups", n)});
    if (n > 20000) continue;  // long patterns of many atoms just take long to compile
    std::string alts;
    for (int i = 0; i < n; ++i) alts += "a\\|";
    deep.push_back({alts + "b", Util::sprintf("%d alternatives", n)});
    std::string seq;
    for (int i = 0; i < n; ++i) seq += "a*";
    deep.push_back({seq, Util::sprintf("%d starred atoms", n)});
  }
  ::Test::Robust::expect_robust_on(deep, [](const std::string& p) {
    for (bool fold : {false, true}) {
      Regexp::regexp re = fold ? Regexp::compile_case_fold(p) : Regexp::compile(p);
      (void)Regexp::search_forward(re, "aaaab", 0);
    }
  }, o);
}

// The harness judges no case by the clock: a case that takes a few seconds
// (on a busy machine any case may) is not a fault. Work without end is
// stopped by the readers' own limits, such as the matcher's step limit.
TEST(Robustness, SlowCasesAreNoFault) {
  std::vector<::Test::Robust::Damaged> cases = {{"slow", "a case that takes 2.5 s"}, {"quick", "a quick case"}};
  ::Test::Robust::expect_robust_on(cases, [](const std::string& c) {
    if (c == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  });
}

// Patterns that backtracked without end on texts like the corpus's cost
// steps in proportion to the text.
TEST(Robustness, ExponentialPatternsEndByTheirSteps) {
  const std::string as(64, 'a');
  std::string abs;
  for (int i = 0; i < 32; ++i) abs += "ab";
  struct Case {
    const char* pattern;
    const std::string& text;
  };
  for (const Case& c : {Case{"\\(a*\\)*b", as}, Case{"\\(\\(a*\\)*\\)*\\(a*\\)*b", as},
                        Case{"\\(a\\|ab\\|b\\)*c", abs}}) {
    EXPECT_FALSE(Regexp::search_forward(Regexp::compile(c.pattern), c.text)) << c.pattern;
    EXPECT_LT(Regexp::steps_of_last_search(), 64 * 64 * (c.text.size() + 1)) << c.pattern;
  }
  // (With back references the step limit ends them: see
  // Regexp.BackReferenceSearchesFailPastTheStepLimit.)
}

// Repetition operators written one after another ("a**", "a+?") act as one
// repetition with the combined bounds; a long run of them once nested the
// pattern's tree as deep as the run was long, and compiling "a" with
// twenty thousand stars overflowed the stack.
TEST(Robustness, ChainedRepetitionOperators) {
  struct Case {
    const char* pattern;
    const char* text;
    bool whole;
  };
  const Case cases[] = {
      {"a**", "", true},    {"a**", "aaa", true},  {"a+?", "", true},   {"a+?", "aa", true},
      {"a?+", "", true},    {"a?+", "aaa", true},  {"a??", "a", true},  {"a??", "aa", false},
      {"a++", "", false},   {"a++", "aa", true},   {"a*+?", "aa", true}, {"a?*", "aaa", true},
      {"xa+*y", "xy", true}, {"xa+*y", "xaay", true}, {"[ab]?+c", "abbac", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Regexp::matches_whole(Regexp::compile(c.pattern), c.text), c.whole) << c.pattern << " " << c.text;

  const std::string subject = "xababy";
  auto m = Regexp::search_forward(Regexp::compile("\\(ab\\)*+y"), subject);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text(), "ababy");
  EXPECT_EQ(m->text(1), "ab");

  const std::string stars = "b" + std::string(20000, '*') + "c";
  const std::string text = "abbbc";
  auto deep = Regexp::search_forward(Regexp::compile(stars), text);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->text(), "bbbc");
}

// Abilities may share effects, and effects that print nothing do not grow
// the summary: an item of a few megabytes whose abilities all list the same
// silent effects ran for billions of steps. The summary refuses once it has
// visited more effects than any item of the largest readable size holds.
TEST(Robustness, DescribeItemWithSharedSilentEffects) {
  auto item = [](int abilities, int effects) {
    std::string out = "ITM V1  " + std::string(106, '\0');
    Util::write_int(out, 100, 114);
    Util::write_short(out, 104, abilities);
    Util::write_int(out, 106, 114 + 56 * abilities);
    for (int a = 0; a < abilities; ++a) {
      std::string r(56, '\0');
      Util::write_short(r, 30, effects);  // every ability lists every effect
      out += r;
    }
    for (int e = 0; e < effects; ++e) out += effect_block(7, 100, 0, 0, 0);  // a colour effect
    return out;
  };
  // 250000 visits: a summary like any other.
  std::string summary = Eff_table::describe_itm(item(500, 500));
  EXPECT_EQ(summary.substr(0, 32), "Non-Magical. Cost: 0.\nAbility:\n ");
  // 360000 visits: refused.
  EXPECT_EQ(::Test::error_of([&] { Eff_table::describe_itm(item(600, 600)); }),
            "Failure(\"item summary refers to more than 349525 effects\")");
}

// A damaged member is zero-filled up to its stated size, even beyond what
// its stream could produce; across the archive that filling is bounded as it
// is for one member, so a few hundred bytes of empty members claiming a
// mebibyte each no longer allocate without limit.
TEST(Robustness, SaveArchiveOfEmptyMembersClaimingMuch) {
  Quiet q;
  auto archive = [](int members, std::int64_t claimed) {
    std::string s = "SAV V1.0";
    for (int i = 0; i < members; ++i) {
      const std::string name = Util::sprintf("M%d.ARE", i) + std::string(1, '\0');
      s += Util::str_of_int(static_cast<std::int64_t>(name.size())) + name + Util::str_of_int(claimed) +
           Util::str_of_int(0);
    }
    return s;
  };
  Sav::sav ten = Sav::sav_of_str(archive(10, 1 << 20));
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten[9].second, std::string(1 << 20, '\0'));
  EXPECT_EQ(Sav::sav_of_str(archive(1, 16 << 20)).front().second.size(), std::size_t{16} << 20);
  EXPECT_EQ(::Test::error_of([&] { Sav::sav_of_str(archive(40, 1 << 20)); }),
            "Cbif.Error(\"invalid or incomplete deflate data\")");
}

// Entries may share their text, and each gets its own copy: a file of a
// megabyte whose thousands of entries all claim its whole text once took
// gigabytes. Both readers refuse a table whose texts together exceed what
// the format can hold, before copying any.
TEST(Robustness, TlkEntriesAllClaimingTheWholeText) {
  Quiet q;
  ::Test::Temp_dir dir;
  auto table = [](int entries, std::int64_t text) {
    Tlk::tlk t(static_cast<std::size_t>(entries));
    t[0].text = std::string(static_cast<std::size_t>(text), 't');
    std::string b = Tlk::string_of_tlk(t);
    for (int i = 0; i < entries; ++i) {
      Util::write_int(b, 18 + 26 * i + 18, 0);
      Util::write_int(b, 18 + 26 * i + 22, text);
    }
    return b;
  };
  const std::string shared = table(100, 1000);
  Tlk::tlk ok = Tlk::tlk_of_string("shared.tlk", shared);
  ASSERT_EQ(ok.size(), 100u);
  EXPECT_EQ(ok[99].text, std::string(1000, 't'));
  ::Test::write_file(dir / "shared.tlk", shared);
  EXPECT_EQ(Tlk::load_big_slow_tlk(dir / "shared.tlk"), ok);

  const std::string hostile = table(3000, 1 << 20);  // 3000 copies of a mebibyte
  EXPECT_EQ(::Test::error_of([&] { Tlk::tlk_of_string("hostile.tlk", hostile); }),
            "Failure(\"string table too large for the TLK format\")");
  ::Test::write_file(dir / "hostile.tlk", hostile);
  EXPECT_EQ(::Test::error_of([&] { Tlk::load_big_slow_tlk(dir / "hostile.tlk"); }),
            "Failure(\"string table too large for the TLK format\")");
}

// Archive entries of the index may share their name, and each gets its own
// copy: half a megabyte of entries all claiming one 65535-byte name once
// took gigabytes. The names together must fit what the format can hold.
TEST(Robustness, KeyArchivesAllClaimingOneLongName) {
  Quiet q;
  auto index = [](int archives) {
    std::string b = "KEY V1  " + Util::str_of_int(archives) + Util::str_of_int(0) + Util::str_of_int(24) +
                    Util::str_of_int(24);
    const std::int64_t name_at = 24 + 12 * static_cast<std::int64_t>(archives);
    for (int i = 0; i < archives; ++i)
      b += Util::str_of_int(100) + Util::str_of_int(name_at) + Util::str_of_short(65535) + Util::str_of_short(1);
    return b + std::string(65535, 'N');
  };
  Key::key ok = Key::load_key("CHITIN.KEY", index(3));
  ASSERT_EQ(ok.biffs.size(), 3u);
  EXPECT_EQ(ok.biffs[2].filename, std::string(65535, 'N'));
  EXPECT_EQ(::Test::error_of([&] { Key::load_key("CHITIN.KEY", index(40000)); }),
            "Failure(\"not a valid KEY file (archive names longer than the index holds)\")");
}
