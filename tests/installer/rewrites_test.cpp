// The driver's rewrites of game files, run as a process and interrupted at
// every point: extraction, archive building and removal, the string table;
// and what the game folder's index holds that points at nothing.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/biff.h"
#include "core/case_ins.h"
#include "core/cbif.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util.h"
#include "core/util_file.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string exe = VARNU_EXE;

// The runs below that interrupt rewrites need a program built with fault
// injection (debug builds); elsewhere they are skipped.
#ifdef VARNU_FAULT_INJECTION
constexpr bool fault_injection = true;
#else
constexpr bool fault_injection = false;
#endif
#define NEED_FAULT_INJECTION() \
  if (!fault_injection) GTEST_SKIP() << "built without fault injection"

// Distinct bytes for each resource, so that a wrong one shows.
std::string contents(const std::string& name, std::size_t size = 300) {
  std::string s = "ITM V1  " + name;
  while (s.size() < size) s += name + std::to_string(s.size());
  s.resize(size);
  return s;
}

Tlk::tlk table(int n, const std::string& word) {
  Tlk::tlk t;
  for (int i = 0; i < n; ++i) t.push_back({1, "", 0, 0, word + " " + std::to_string(i)});
  return t;
}

// A game folder: dialog.tlk and data/base.bif holding A.ITM, B.ITM and
// C.ITM, listed in CHITIN.KEY. Built in the test with the program's writers.
struct Game {
  ::Test::Temp_dir root;
  std::string folder;  // the game folder: the root or a folder inside it

  explicit Game(const std::string& sub = "") : folder(sub.empty() ? root.path() : root / sub) {
    Util::silent = true;
    fs::create_directories(folder + "/data");
    ::Test::write_file(path("dialog.tlk"), Tlk::string_of_tlk(table(5, "old")));
    Key::key k = pack(Key::null_key(), "base", {"A", "B", "C"});
    write_key(k);
  }
  std::string path(const std::string& rel) const { return folder + "/" + rel; }

  // Packs loose files NAME.ITM (contents(NAME)) into data/<archive>.bif,
  // entered in the index as DATA\<ARCHIVE>.BIF.
  Key::key pack(const Key::key& k, const std::string& archive, const std::vector<std::string>& names,
                const std::string& salt = "") {
    std::vector<std::string> files;
    for (const auto& n : names) {
      ::Test::write_file(path("src/" + n + ".ITM"), contents(n + salt));
      files.push_back(path("src/" + n + ".ITM"));
    }
    Case_ins::forget_all();
    Key::key r = Biff::save_biff(k, path("data/" + archive + ".bif"), files);
    r.biffs.back().filename = "DATA\\" + Util::uppercase(archive) + ".BIF";
    fs::remove_all(path("src"));
    Case_ins::forget_all();
    return r;
  }
  void write_key(const Key::key& k) { ::Test::write_file(path("CHITIN.KEY"), Key::marshal_key(k)); }
  Key::key key() const { return Key::load_key("CHITIN.KEY", ::Test::read_file(path("CHITIN.KEY"))); }

  ::Test::Run_result run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
    env.push_back("TERM=xterm");
    return ::Test::run_varnu(args, folder, "", env);
  }
};

// The names of the temporary files in a folder.
std::vector<std::string> temporaries(const std::string& folder) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    if (n.rfind(".varnu-tmp-", 0) == 0) r.push_back(n);
  }
  return r;
}

// A "BIF V1.0" file holding the archive as one stream.
std::string cbf_of(const std::string& plain) {
  std::string z = Cbif::compress(9, plain, 0, static_cast<std::int64_t>(plain.size()));
  std::string cbf = "BIF V1.0";
  Util::add_int(cbf, 4);
  cbf += "base";
  Util::add_int(cbf, static_cast<std::int64_t>(plain.size()));
  Util::add_int(cbf, static_cast<std::int64_t>(z.size()));
  return cbf + z;
}

// A process id that no process has: that of a child that has ended.
pid_t dead_pid() {
  pid_t p = ::fork();
  if (p == 0) ::_exit(0);
  int st;
  ::waitpid(p, &st, 0);
  return p;
}

// Runs varnu in `folder` with files limited to `kib` KiB (writes past the
// limit fail), standard output thrown away; the exit code.
int run_limited(const std::string& folder, int kib, const std::vector<std::string>& args) {
  std::string command = Util::sprintf("ulimit -f %d; trap '' XFSZ; exec \"$0\"", kib);
  for (std::size_t i = 0; i < args.size(); ++i) command += Util::sprintf(" \"${%d}\"", i + 1);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<const char*> argv = {"bash", "-c", command.c_str(), exe.c_str()};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ::execv("/bin/bash", const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Whether the index on disk and the archives agree: every listed archive
// exists with the recorded length, and every entry lies inside its archive
// and holds the bytes of one of the versions its name has had.
// The versions are (salt, size) pairs of contents().
::testing::AssertionResult agree(const Game& g, const std::vector<std::pair<std::string, std::size_t>>& versions) {
  Key::key k = g.key();
  Case_ins::forget_all();
  for (const auto& res : k.resources) {
    if (!Key::has_archive(k, res)) return ::testing::AssertionFailure() << res.res_name << " names no archive";
    const Key::biff_entry& b = k.biffs[static_cast<std::size_t>(res.biff_index)];
    std::string file = g.path(Case_ins::backslash_to_slash(Util::lowercase(b.filename.str())));
    if (Util::file_size(file) != b.length)
      return ::testing::AssertionFailure() << file << " is " << Util::file_size(file) << " bytes, the index says "
                                           << b.length;
    Biff::biff a = Biff::load_biff(file);
    if (res.file_index >= static_cast<int>(a.files.size()))
      return ::testing::AssertionFailure() << res.res_name << " lies past the end of " << file;
    std::string bytes = Biff::extract_file(a, res.file_index, true);
    bool known = false;
    for (const auto& [salt, size] : versions) known |= bytes == contents(res.res_name + salt, size);
    if (!known) return ::testing::AssertionFailure() << res.res_name << " holds other bytes";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// An extraction that fails (the archive missing, damaged, or the disk full
// half-way through the copy) leaves a file that is already there as it was,
// and leaves no temporary file behind.
TEST(Rewrites, FailedExtractionNeverTouchesTheTarget) {
  Game g;
  ::Test::Temp_dir out;
  const std::string archive = ::Test::read_file(g.path("data/base.bif"));
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> env;
  } cases[] = {
      {"archive missing", [&] { fs::remove(g.path("data/base.bif")); }, {}},
      {"archive cut short", [&] { ::Test::write_file(g.path("data/base.bif"), archive.substr(0, archive.size() - 10)); },
       {}},
      {"disk full while copying", [] {}, {"VARNU_FAULT_AT=full:1"}},
  };
  for (const auto& c : cases) {
    if (!fault_injection && !c.env.empty()) continue;
    ::Test::write_file(g.path("data/base.bif"), archive);
    c.damage();
    // C.ITM is the last in the archive, so a cut archive misses its end.
    ::Test::write_file(out / "C.ITM", "the player's own file");
    auto r = g.run({"--biff-get", "c.itm", "--out", out.path()}, c.env);
    EXPECT_NE(r.out.find("[C.ITM] --biff-get error: "), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(::Test::read_file(out / "C.ITM"), "the player's own file") << c.what;
    EXPECT_EQ(temporaries(out.path()), std::vector<std::string>{}) << c.what;
  }
  // Undamaged, the same run replaces it.
  ::Test::write_file(g.path("data/base.bif"), archive);
  auto r = g.run({"--biff-get", "c.itm", "--out", out.path()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(::Test::read_file(out / "C.ITM"), contents("C"));
}

// Many names in one run: plain names, prefixes and patterns, each in the
// order given, the matches of each in index order.
TEST(Rewrites, ManyNamesAreExtractedInTheOrderGiven) {
  Game g;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(Util::sprintf("R%02d", i));
  Key::key k = g.pack(g.key(), "many", names);
  g.write_key(k);
  ::Test::Temp_dir out;
  // The list options hold their values newest first: give them reversed.
  std::vector<std::string> asked = {"r07.itm", "R1[2-3]", "a", "r3", "nonesuch.itm", "\\(b\\|c\\)\\.itm", ".*9"};
  std::vector<std::string> args;
  for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
    args.push_back("--biff-get");
    args.push_back(*it);
  }
  args.push_back("--out");
  args.push_back(out.path());
  auto r = g.run(args);
  EXPECT_EQ(r.code, 0) << r.out;
  std::vector<std::string> created;
  for (std::size_t at = 0; (at = r.out.find("[" + out.path() + "/", at)) != std::string::npos; ++at)
    created.push_back(r.out.substr(at + out.path().size() + 2, r.out.find(']', at) - at - out.path().size() - 2));
  // Index order is the new archive's files last to first, then the old
  // entries last to first (the base's A, B, C).
  const std::vector<std::string> want = {"R07.ITM", "R13.ITM", "R12.ITM", "A.ITM", "R39.ITM", "R38.ITM",
                                         "R37.ITM", "R36.ITM", "R35.ITM", "R34.ITM", "R33.ITM", "R32.ITM",
                                         "R31.ITM", "R30.ITM", "B.ITM",   "C.ITM",   "R39.ITM", "R29.ITM",
                                         "R19.ITM", "R09.ITM"};
  EXPECT_EQ(created, want) << r.out;
  EXPECT_NE(r.out.find("\nNo matches for: nonesuch.itm\n"), std::string::npos);
  EXPECT_EQ(::Test::read_file(out / "R13.ITM"), contents("R13"));
}

// An index may hold resources whose archive number lies past its archive
// table (a real game folder ships one with no archives at all). They are
// reported once, found in no archive, and never taken over by an archive
// that is added or renumbered.
TEST(Rewrites, IndexEntriesThatNameNoArchive) {
  Game g;
  Key::key orphans;
  orphans.resources = {{"A", 0x3ED, 0, 0, 0}, {"B", 0x3ED, 1, 0, 0}, {"GONE", 0x3ED, 0, 0, 5}};
  g.write_key(orphans);
  ::Test::Temp_dir out;
  auto r = g.run({"--biff-get", "a.itm", "--out", out.path()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("WARNING: 3 resources in [./CHITIN.KEY] name no archive\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[A.ITM] --biff-get error: Failure(\"resource [A.ITM] names archive 0, but the index "
                       "lists only 0 archives\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(::Test::exists(out / "A.ITM"));

  // A new archive takes number 0: A must not become its first file.
  ::Test::write_file(g.path("mymod/NEW.ITM"), contents("NEW"));
  r = g.run({"--make-biff", "mymod"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("WARNING: dropping 3 resources that name no archive from the index\n"), std::string::npos)
      << r.out;
  Key::key k = g.key();
  ASSERT_EQ(k.resources.size(), 1u);
  EXPECT_EQ(k.resources[0].res_name, "NEW");
  r = g.run({"--biff-get", "a.itm", "--biff-get", "new.itm", "--out", out.path()});
  EXPECT_NE(r.out.find("No matches for: a.itm"), std::string::npos) << r.out;
  EXPECT_FALSE(::Test::exists(out / "A.ITM"));
  EXPECT_EQ(::Test::read_file(out / "NEW.ITM"), contents("NEW"));

  // Removing archive 0 renumbers archive 1 to 0: an entry naming archive 1
  // past a one-archive table must not become archive 0's.
  Key::key two = g.pack(Key::null_key(), "base", {"A", "B", "C"});
  two.resources.push_back({"LOST", 0x3ED, 0, 0, 1});
  g.write_key(two);
  r = g.run({"--remove-biff", "data\\base.bif"});
  EXPECT_EQ(r.code, 0) << r.out;
  k = g.key();
  EXPECT_EQ(k.biffs.size(), 0u);
  EXPECT_EQ(k.resources.size(), 0u);
}

// A CBF archive is decompressed into the cache folder, which is made when
// it is missing, and the copy is deleted at the end of the run.
TEST(Rewrites, CbfArchivesExtractWithoutACacheFolder) {
  Game g;
  const std::string cbf = cbf_of(::Test::read_file(g.path("data/base.bif")));
  ::Test::write_file(g.path("data/base.cbf"), cbf);
  fs::remove(g.path("data/base.bif"));
  ASSERT_FALSE(::Test::exists(g.path("cache")));
  ::Test::Temp_dir out;
  auto r = g.run({"--biff-get", "b.itm", "--out", out.path()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("decompressed bif file"), std::string::npos) << r.out;
  EXPECT_EQ(::Test::read_file(out / "B.ITM"), contents("B"));
  EXPECT_TRUE(::Test::exists(g.path("cache/DATA")));
  EXPECT_FALSE(::Test::exists(g.path("cache/DATA/BASE.BIF")));
}

// An index naming an archive outside the game folder never makes a CBF file
// found there decompress outside the cache folder.
TEST(Rewrites, CbfNamesThatLeaveTheGameFolderAreRefused) {
  // The game two folders down, so that what it might write above it stays
  // in the test's own folder.
  Game g("one/two");
  const std::string cbf = cbf_of(::Test::read_file(g.path("data/base.bif")));
  ::Test::write_file(g.root / "one/EVIL.cbf", cbf);
  ::Test::write_file(g.root / "EVIL.cbf", cbf);
  for (const char* name : {"..\\EVIL.BIF", "DATA\\..\\..\\..\\EVIL.BIF", "/tmp/EVIL.BIF", "CD1\\..\\..\\EVIL.BIF"}) {
    Key::key k = g.key();
    k.biffs[0].filename = name;
    g.write_key(k);
    ::Test::Temp_dir out;
    auto r = g.run({"--biff-get", "b.itm", "--out", out.path()});
    EXPECT_NE(r.out.find("[B.ITM] --biff-get error: Failure(\"archive name ["), std::string::npos) << name << r.out;
    EXPECT_NE(r.out.find("] in the index leaves the game folder\")"), std::string::npos) << name << r.out;
    EXPECT_FALSE(::Test::exists(out / "B.ITM")) << name;
    EXPECT_FALSE(::Test::exists(g.path("cache"))) << name;
    EXPECT_FALSE(::Test::exists(g.root / "one/EVIL.BIF")) << name;
    EXPECT_FALSE(::Test::exists(g.root / "EVIL.BIF")) << name;
  }
}

// Re-making an archive the index lists, killed at every step that changes
// the disk (and with the disk full from every step on): the index and the
// archives on disk agree whenever the run stops.
TEST(Rewrites, RemakingAListedArchiveNeverTearsIt) {
  NEED_FAULT_INJECTION();
  for (const char* kind : {"kill", "full"}) {
    bool finished = false;
    for (int step = 1; step < 100 && !finished; ++step) {
      Game g;
      for (const char* n : {"A", "B", "C", "D"}) ::Test::write_file(g.path(std::string("base/") + n + ".ITM"), contents(std::string(n) + "new", 5000));
      auto r = g.run({"--make-biff", "base"}, {Util::sprintf("VARNU_FAULT_AT=%s:%d", kind, step)});
      EXPECT_TRUE(agree(g, {{"", 300}, {"new", 5000}})) << kind << " at step " << step << "\n" << r.out;
      if (r.code == 0) {
        finished = true;
        EXPECT_EQ(g.key().resources.size(), 4u);
      } else if (std::string(kind) == "full") {
        EXPECT_EQ(r.code, 2) << r.out;
      }
    }
    EXPECT_TRUE(finished) << kind;
  }
  // The same under a file-size limit: every limit from 1 KiB up to the size
  // of the new archive.
  for (int kib = 1; kib <= 22; ++kib) {
    Game g;
    for (const char* n : {"A", "B", "C", "D"})
      ::Test::write_file(g.path(std::string("base/") + n + ".ITM"), contents(std::string(n) + "new", 5000));
    int code = run_limited(g.folder, kib, {"--make-biff", "base"});
    EXPECT_TRUE(agree(g, {{"", 300}, {"new", 5000}})) << "limit " << kib << " KiB";
    EXPECT_EQ(code, kib < 20 ? 2 : 0) << "limit " << kib << " KiB";
  }
}

// A failed rewrite of CHITIN.KEY or dialog.tlk (the disk full at the first
// write, or a file-size limit half-way through) leaves the old file whole.
TEST(Rewrites, IndexAndStringTableRewritesAreAtomic) {
  NEED_FAULT_INJECTION();
  Game g;
  const std::string key = ::Test::read_file(g.path("CHITIN.KEY"));
  const std::string tlk = ::Test::read_file(g.path("dialog.tlk"));
  ::Test::write_file(g.path("other.tlk"), Tlk::string_of_tlk(table(5, std::string(400, 'n'))));
  auto r = g.run({"--remove-biff", "data\\base.bif"}, {"VARNU_FAULT_AT=full:1"});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_EQ(::Test::read_file(g.path("CHITIN.KEY")), key);
  r = g.run({"--tlkmerge", "other.tlk", "--tlkout", "dialog.tlk"}, {"VARNU_FAULT_AT=full:1"});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_EQ(::Test::read_file(g.path("dialog.tlk")), tlk);
  EXPECT_EQ(temporaries(g.folder), std::vector<std::string>{});

  // The same under a real limit: files may not grow past 1 KiB, and the new
  // table is 2 KiB.
  EXPECT_EQ(run_limited(g.folder, 1, {"--tlkmerge", "other.tlk", "--tlkout", "dialog.tlk"}), 2);
  EXPECT_EQ(::Test::read_file(g.path("dialog.tlk")), tlk);
  EXPECT_EQ(temporaries(g.folder), std::vector<std::string>{});
  // Without the limit it goes through.
  r = g.run({"--tlkmerge", "other.tlk", "--tlkout", "dialog.tlk"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_GT(::Test::read_file(g.path("dialog.tlk")).size(), 2000u);
}

// Two runs that change the index one after the other never lose either
// change: the second waits while the first holds the game folder. A run
// that only reads takes no lock.
TEST(Rewrites, TwoRunsChangingTheIndexWaitForEachOther) {
  NEED_FAULT_INJECTION();
  Game g;
  ::Test::write_file(g.path("one/ONE.ITM"), contents("ONE"));
  ::Test::write_file(g.path("two/TWO.ITM"), contents("TWO"));
  // The first run stops at its first write, after it has read the index.
  ::Test::Running first({"--make-biff", "one"}, g.folder, {"TERM=xterm", "VARNU_FAULT_AT=stop:1"});
  ASSERT_TRUE(first.wait_stopped());
  ::Test::Running second({"--make-biff", "two"}, g.folder, {"TERM=xterm"});
  // A listing goes through at once.
  auto listing = g.run({"--list-biffs"});
  EXPECT_EQ(listing.code, 0) << listing.out;
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting && !second.ended(); ++i) {
    waiting = second.out_so_far().find("is being changed by another run of this program: waiting for it to finish") !=
              std::string::npos;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(waiting) << second.out_so_far();
  EXPECT_FALSE(second.ended()) << "the second run did not wait";
  first.resume();
  auto r1 = first.wait();
  auto r2 = second.wait();
  EXPECT_EQ(r1.code, 0) << r1.out;
  EXPECT_EQ(r2.code, 0) << r2.out;
  Key::key k = g.key();
  std::vector<std::string> archives;
  for (const auto& b : k.biffs) archives.push_back(b.filename);
  std::sort(archives.begin(), archives.end());
  EXPECT_EQ(archives, (std::vector<std::string>{"DATA\\BASE.BIF", "DATA\\ONE.BIF", "DATA\\TWO.BIF"}));
  EXPECT_TRUE(agree(g, {{"", 300}}));
}

// Temporary files that an ended run left beside a file this run rewrites
// are removed; those of a live process, and other files, stay.
TEST(Rewrites, StaleTemporariesAreRemoved) {
  Game g;
  const std::string stale = Util::sprintf(".varnu-tmp-CHITIN.KEY-%d-3", dead_pid());
  const std::string stale_archive = Util::sprintf(".varnu-tmp-mymod.bif-%d-1", dead_pid());
  const std::string live = Util::sprintf(".varnu-tmp-CHITIN.KEY-%d-1", ::getpid());
  const std::string other = ".varnu-tmp-notes";
  for (const auto& n : {stale, live, other}) ::Test::write_file(g.path(n), "left");
  ::Test::write_file(g.path("data/" + stale_archive), "left");
  ::Test::write_file(g.path("mymod/NEW.ITM"), contents("NEW"));
  auto r = g.run({"--make-biff", "mymod"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(::Test::exists(g.path(stale)));
  EXPECT_FALSE(::Test::exists(g.path("data/" + stale_archive)));
  EXPECT_TRUE(::Test::exists(g.path(live)));
  EXPECT_TRUE(::Test::exists(g.path(other)));
}

// --make-biff never writes an archive outside the data folder, and a
// source it cannot read under its name is named in a warning while the
// rest of the folder goes in.
TEST(Rewrites, MakeBiffNamesAndSources) {
  Game g;
  const std::string key = ::Test::read_file(g.path("CHITIN.KEY"));
  for (const char* name : {"../x", "..", "a/../../x", "..\\x"}) {
    auto r = g.run({"--make-biff", name});
    EXPECT_EQ(r.code, 2) << name << r.out;
    EXPECT_NE(r.out.find("would not lie in the data folder"), std::string::npos) << name << r.out;
    EXPECT_EQ(::Test::read_file(g.path("CHITIN.KEY")), key) << name;
  }
  EXPECT_FALSE(::Test::exists(g.path("x.bif")));
  EXPECT_FALSE(::Test::exists(g.folder + "/../x.bif"));
  EXPECT_FALSE(::Test::exists(g.path("data/../x.bif")));

  ::Test::write_file(g.path("mymod/A\\B.ITM"), contents("AB"));
  ::Test::write_file(g.path("mymod/NEW.ITM"), contents("NEW"));
  ::Test::write_file(g.path("mymod/ZZZ.ITM"), contents("ZZZ"));
  auto r = g.run({"--make-biff", "mymod"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("WARNING: [mymod/A\\B.ITM] cannot be read under that name"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[data/mymod.bif] will contain 2 resources"), std::string::npos) << r.out;
}
