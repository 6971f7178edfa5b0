// Self-update of the setup programs of a folder, run as processes: copies
// of varnu beside stand-ins, small programs that answer --exit with a
// chosen version and record every start (its words and environment), so
// that a hand-over to another version is seen without a second build.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/tlk.h"
#include "file_size_limit.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string varnu_bytes_path = VARNU_EXE;

// One start of a stand-in.
struct Start {
  std::vector<std::string> words;
  std::vector<std::string> env;
  // Compares whole NAME=value entries: TERM=xterm is found, TERM alone is not.
  bool has_env(const std::string& entry) const { return std::find(env.begin(), env.end(), entry) != env.end(); }
  // A prefix test, so that varnuautoupdate=... and varnuautoupdatesilent=... both count, whatever
  // their values.
  bool has_marker() const {
    return std::any_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("varnuautoupdate", 0) == 0; });
  }
};

// The length test comes first: with a tail longer than s the unsigned subtraction would wrap and
// compare would throw.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts occurrences that do not overlap, since the search resumes behind each match. The text
// looked for must not be empty: find would then return p itself and the loop would never advance.
std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

// A game folder of its own for a test, one level below the temporary root, so that tests can also
// place files outside the folder the programs search (old-link, victim, setup-abs).
struct Folder {
  ::Test::Temp_dir root;
  std::string dir = root / "game";

  // Setup programs read the string table of the working folder.
  Folder() { ::Test::write_file(dir + "/dialog.tlk", Tlk::string_of_tlk({{0, "", 0, 0, "text"}})); }
  std::string operator/(const std::string& rel) const { return dir + "/" + rel; }

  void varnu(const std::string& name) const {
    fs::copy_file(VARNU_EXE, *this / name);
    fs::permissions(*this / name, fs::perms(0755));
  }
  // A stand-in answering `config` ("20500", "hang", "silent") at `path`.
  static void standin_at(const std::string& path, const std::string& config) {
    std::string bytes = ::Test::read_file(VARNU_STANDIN);
    const std::string marker = "@@VARNU-STANDIN@@";
    auto at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The marker takes 17 of the 64 bytes, leaving 47. Demanding less than 47 keeps at least one
    // zero byte behind the text: 20500 is followed by 42 of them.
    ASSERT_LT(config.size(), 64 - marker.size());
    std::string slot = config;
    slot.resize(64 - marker.size(), '\0');
    // Replaces exactly as many bytes as it inserts, so the program file keeps its length and
    // nothing behind the slot moves.
    bytes.replace(at + marker.size(), slot.size(), slot);
    ::Test::write_file(path, bytes);
    fs::permissions(path, fs::perms(0755));
  }
  void standin(const std::string& name, const std::string& config) const { standin_at(*this / name, config); }

  std::vector<Start> starts() const {
    std::vector<Start> out;
    if (!::Test::exists(*this / "standin.log")) return out;
    std::string log = ::Test::read_file(*this / "standin.log");
    std::size_t p = 0;
    while (p < log.size()) {
      std::size_t e = log.find('\n', p);
      std::string line = log.substr(p, e - p);
      p = e + 1;
      // Opens a new record; the word: and env: lines after it belong to that one, so a log has to
      // begin with run for back() to have an element.
      if (line == "run") out.emplace_back();
      else if (line.rfind("word:", 0) == 0) out.back().words.push_back(line.substr(5));
      else if (line.rfind("env:", 0) == 0) out.back().env.push_back(line.substr(4));
    }
    return out;
  }
  // Every file of the folder with its bytes.
  std::map<std::string, std::string> contents() const {
    // Looks at one level: a subfolder is entered with a fixed text, so a change inside it is not
    // seen by a comparison.
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir))
      m[e.path().filename().string()] = e.is_regular_file() ? ::Test::read_file(e.path().string()) : "<folder>";
    return m;
  }

  ::Test::Run_result run(const std::string& program, const std::vector<std::string>& args,
                         std::vector<std::string> env = {}, const std::string& first_word = "") const {
    // first_word replaces argv[0] while the file executed stays ./program. The hand-over tests
    // need this, because varnu takes its own name from that word.
    std::vector<std::string> words{first_word.empty() ? "./" + program : first_word};
    words.insert(words.end(), args.begin(), args.end());
    env.push_back("TERM=xterm");
    return ::Test::run_program("./" + program, words, dir, "", env);
  }
};

// The names whose contents differ between two listings.
std::string changed(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [k, v] : a)
    if (!b.count(k) || b.at(k) != v) out += " " + k;
  for (const auto& [k, v] : b)
    if (!a.count(k)) out += " +" + k;
  return out;
}

std::string varnu_bytes() { return ::Test::read_file(varnu_bytes_path); }

const std::string rerun_banner =
    "\n\n\t***********************************************************\n\tVarnu has finished auto-updating all copies "
    "of itself\n\tin this directory. Please RE-RUN ";

}  // namespace

TEST(Self_update, OneProgramWritesNothing) {
  Folder f;
  f.varnu("setup-mymod");
  ::Test::write_file(f / "setup-notes.txt", "not a program\n");
  // Both entries start with setup- yet are no programs; were either taken for one, a query line
  // would appear in the output.
  fs::create_directories(f / "setup-folder");
  auto before = f.contents();
  auto r = f.run("setup-mymod", {"--nogame"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("queried"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Newest"), std::string::npos) << r.out;
  auto after = f.contents();
  // The run's own debug log, named after the program in capitals, is the one permitted addition.
  after.erase("SETUP-MYMOD.DEBUG");
  EXPECT_TRUE(after == before);
}

TEST(Self_update, NoAutoUpdateAsksNobody) {
  Folder f;
  f.varnu("setup-mymod");
  // One older and one newer copy: without the option the first would be overwritten and the second
  // would take the run over, so either would show.
  f.standin("setup-old", "20500");
  f.standin("setup-new", "20700");
  auto before = f.contents();
  auto r = f.run("setup-mymod", {"--noautoupdate", "--nogame"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("queried"), std::string::npos) << r.out;
  EXPECT_TRUE(f.starts().empty());
  auto after = f.contents();
  after.erase("SETUP-MYMOD.DEBUG");
  EXPECT_TRUE(after == before) << changed(before, after);
}

TEST(Self_update, IdenticalCopiesAreAskedOnce) {
  Folder f;
  f.varnu("setup-mymod");
  f.varnu("setup-twin");  // identical to this program: never asked
  f.standin("setup-b", "20600");
  f.standin("setup-c", "20600");
  auto before = f.contents();
  auto r = f.run("setup-mymod", {"--nogame"});
  EXPECT_EQ(count(r.out, "queried"), 1u) << r.out;
  EXPECT_EQ(count(r.out, " version = 20600\n"), 1u) << r.out;
  // 20600 is this program's own version too, so there is nothing to update and no list is printed.
  EXPECT_EQ(r.out.find("Newest"), std::string::npos) << r.out;
  auto starts = f.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].words[1], "--exit");
  auto after = f.contents();
  after.erase("SETUP-MYMOD.DEBUG");
  after.erase("standin.log");
  EXPECT_TRUE(after == before);
}

TEST(Self_update, AnOlderCopyIsOverwrittenByTheNewest) {
  Folder f;
  f.varnu("setup-mymod");
  f.standin("setup-old", "20500");
  fs::create_directories(f / "bak");
  const std::string old_bytes = ::Test::read_file(f / "setup-old");
  // A second name of the old file: the copy replaces the file, it does not
  // write into it.
  fs::create_hard_link(f / "setup-old", f.root / "old-link");
  auto r = f.run("setup-mymod", {"--nogame", "--backup", "bak"});
  EXPECT_NE(r.out.find("{./setup-old --exit} queried version = 20500\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Newest Varnu is version 20600, updating!\nVarnu files in version order:\n"
                       "  [setup-mymod] version 20600\n  [setup-old] version 20500\n"
                       "\tCopying [setup-mymod] -> [setup-old]: true\n"),
            std::string::npos)
      << r.out;
  // The run goes on in this process.
  EXPECT_NE(r.out.find("** ERROR ** [SETUP-MYMOD.TP2] not found."), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(::Test::read_file(f / "setup-old") == varnu_bytes());
  EXPECT_EQ(fs::status(f / "setup-old").permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_TRUE(::Test::read_file(f.root / "old-link") == old_bytes);
  // With --backup the former file is kept under its own name in the given folder.
  EXPECT_TRUE(::Test::read_file(f / "bak/setup-old") == old_bytes);
  // No temporary file is left beside it, and the new copy was never started.
  auto after = f.contents();
  EXPECT_EQ(after.size(), 6u);  // dialog.tlk, setup-mymod, setup-old, bak, standin.log, SETUP-MYMOD.DEBUG
  EXPECT_EQ(f.starts().size(), 1u);
}

TEST(Self_update, TheRunIsHandedOverToANewerCopy) {
  struct Row {
    std::vector<std::string> args;
    // The value expected in varnuautoupdatesilent: 1 by default, 0 once --noselfupdatemsg is
    // given.
    std::string silent;
  } rows[] = {{{"--nogame"}, "1"}, {{"--noselfupdatemsg", "--nogame"}, "0"}};
  for (const Row& row : rows) {
    Folder f;
    f.varnu("setup-mymod");
    f.standin("setup-new", "20700");
    f.standin("setup-older", "20400");
    auto r = f.run("setup-mymod", row.args, {"VARNU_TEST_KEPT=yes"});
    EXPECT_NE(r.out.find("Newest Varnu is version 20700, updating!\nVarnu files in version order:\n"
                         "  [setup-new] version 20700\n  [setup-mymod] version 20600\n"
                         "  [setup-older] version 20400\n\tCopying [setup-new] -> [setup-older]: true\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(ends_with(r.out, "stand-in [setup-new] ran\n")) << r.out;
    EXPECT_EQ(r.code, 0);
    auto starts = f.starts();
    ASSERT_EQ(starts.size(), 3u) << r.out;  // two version queries, then the hand-over
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(starts[i].words.size(), 2u);
      EXPECT_FALSE(starts[i].has_marker());
    }
    const Start& h = starts[2];
    // argv[0] of the hand-over is the bare name, unlike the ./ form of a query; the user's own
    // arguments follow unchanged.
    std::vector<std::string> words{"setup-new"};
    words.insert(words.end(), row.args.begin(), row.args.end());
    EXPECT_EQ(h.words, words);
    // The marker names the program that handed over, so the newest copy knows whom to overwrite
    // and restart.
    EXPECT_TRUE(h.has_env("varnuautoupdate=setup-mymod"));
    EXPECT_TRUE(h.has_env("varnuautoupdatesilent=" + row.silent));
    EXPECT_TRUE(h.has_env("VARNU_TEST_KEPT=yes"));
    EXPECT_TRUE(h.has_env("TERM=xterm"));
    // The older copy now holds the newest's bytes; this one is left to the
    // newest to overwrite.
    EXPECT_TRUE(::Test::read_file(f / "setup-older") == ::Test::read_file(f / "setup-new"));
    EXPECT_TRUE(::Test::read_file(f / "setup-mymod") == varnu_bytes());
    // What was printed before the hand-over is in the debug log.
    EXPECT_NE(::Test::read_file(f / "SETUP-MYMOD.DEBUG").find("Newest Varnu is version 20700"), std::string::npos);
  }
}

TEST(Self_update, AHandOverIsFinishedOnceAndTheOlderCopyRunsAsVarnu) {
  Folder f;
  f.varnu("setup-new");
  f.standin("setup-old", "20500");
  // Plays the receiving side of a hand-over: the marker names the older program and argv[0] is the
  // bare name, as the sender passes it.
  auto r = f.run("setup-new", {"--nogame"}, {"varnuautoupdate=setup-old", "varnuautoupdatesilent=1"}, "setup-new");
  // The expected sequence: the newest announces itself, asks the older copy's version, overwrites
  // it, then restarts it under its own name, which prints the last line.
  const std::string head =
      "[setup-new] Varnu version 20600\nAuto-Updating on behalf of [setup-old]\n"
      "{./setup-old --exit} queried version = 20500\n\tCopying [setup-new] -> [setup-old]: \n"
      "Auto-Updating on behalf of [setup-old] (done)\n[setup-old] Varnu version 20600\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
  // The restarted copy is varnu now: it finds every copy at its version and
  // goes on with the installation, handing over to nobody.
  EXPECT_EQ(count(r.out, "Varnu version"), 2u) << r.out;
  // The opening and the done line of one update; a third would mean the restarted copy had begun
  // another.
  EXPECT_EQ(count(r.out, "Auto-Updating"), 2u) << r.out;
  EXPECT_EQ(r.out.find("Newest"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("** ERROR ** [SETUP-OLD.TP2] not found."), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(::Test::read_file(f / "setup-old") == varnu_bytes());
  EXPECT_EQ(fs::status(f / "setup-old").permissions() & fs::perms::mask, fs::perms(0755));
  // The stand-in was only asked its version, without the marker variables.
  auto starts = f.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].words, (std::vector<std::string>{"./setup-old", "--exit"}));
  EXPECT_FALSE(starts[0].has_marker());
  // The restarted program ran without them as well: its log was written.
  EXPECT_TRUE(::Test::exists(f / "SETUP-OLD.DEBUG"));
}

TEST(Self_update, AMarkerNamingAnythingButAnOlderSetupProgramTouchesNothing) {
  Folder f;
  f.varnu("setup-new");
  // This one and setup-abs lie outside the game folder and answer 20500, so their version would
  // qualify them and their place alone rules them out.
  Folder::standin_at(f.root / "victim", "20500");
  Folder::standin_at(f.root / "setup-abs", "20500");
  ::Test::write_file(f / "setup-notes", "#!/bin/sh\ntouch RAN\n");
  // Executable and named like a setup program, but a script: if it were ever started, the file RAN
  // would betray it.
  fs::permissions(f / "setup-notes", fs::perms(0755));
  f.standin("setup-newer", "20700");
  f.standin("setup-same", "20600");
  f.standin("setup-quiet", "silent");
  f.standin("setup-old", "20500");
  fs::create_directories(f / "sub");
  Folder::standin_at(f / "sub/setup-deep", "20500");
  // Covers paths leading out of the folder or into a subfolder, an absolute path, a script, the
  // running program in three spellings, unsuitable versions, an empty name, a missing file, and
  // setup-old written with extra path parts.
  const std::vector<std::string> values = {
      "../victim",  f.root / "setup-abs", "setup-notes", "setup-new", "SETUP-NEW", "./setup-new",
      "setup-newer", "setup-same",        "setup-quiet", "",          "setup-ghost", "sub/setup-deep",
      "setup-old/..", "..\\setup-old"};
  const std::string victim = ::Test::read_file(f.root / "victim");
  for (const std::string& v : values) {
    // The folder is shared by all values, so the log is reset to hold this value's starts alone.
    if (::Test::exists(f / "standin.log")) fs::remove(f / "standin.log");
    auto before = f.contents();
    auto r = f.run("setup-new", {"--nogame"}, {"varnuautoupdate=" + v, "varnuautoupdatesilent=1"}, "setup-new");
    // 3 is the exit code for an update that could not be carried through; the failed copy and the
    // failed restart below end with it too.
    EXPECT_EQ(r.code, 3) << v << "\n" << r.out;
    EXPECT_NE(r.out.find("WARNING: varnuautoupdate names [" + v + "]"), std::string::npos) << v << "\n" << r.out;
    // Shown even though the run is silent: going on would use the other
    // program's arguments.
    EXPECT_NE(r.out.find(rerun_banner + v + "\n"), std::string::npos) << v << "\n" << r.out;
    EXPECT_EQ(count(r.out, "Varnu version"), 1u) << v << "\n" << r.out;
    EXPECT_EQ(r.out.find("Copying"), std::string::npos) << v;
    auto after = f.contents();
    after.erase("standin.log");
    // SETUP-NEW.DEBUG is not taken out first, so this also demands that a refused run writes no
    // debug log.
    EXPECT_TRUE(after == before) << v << ": " << changed(before, after);
    EXPECT_TRUE(::Test::read_file(f.root / "victim") == victim) << v;
    // At most a version query, never a start of the named program.
    for (const Start& s : f.starts()) {
      ASSERT_EQ(s.words.size(), 2u) << v;
      EXPECT_EQ(s.words[1], "--exit") << v;
      EXPECT_FALSE(s.has_marker()) << v;
    }
    EXPECT_FALSE(::Test::exists(f / "RAN")) << v;
  }
}

TEST(Self_update, ACopyThatCannotBeWrittenStartsNothing) {
  struct Row {
    std::string silent;
    // Whether the re-run banner is expected; a silent value of 1 suppresses it here, unlike for a
    // refused marker.
    bool message;
  } rows[] = {{"1", false}, {"0", true}};
  for (const Row& row : rows) {
    Folder f;
    f.varnu("setup-new");
    f.standin("setup-old", "20500");
    const std::string old_bytes = ::Test::read_file(f / "setup-old");
    ::Test::Run_result r;
    {
      // Larger than the stand-in and the run's outputs, smaller than varnu.
      ::Test::File_size_limit limit(fs::file_size(VARNU_EXE) / 2);
      // Run inside the limit, so writing the copy fails partway, once half of varnu's size is
      // reached. The limit ends with the block, before the checks.
      r = f.run("setup-new", {"--nogame"}, {"varnuautoupdate=setup-old", "varnuautoupdatesilent=" + row.silent},
                "setup-new");
    }
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_NE(r.out.find("\tCopying [setup-new] -> [setup-old]: \nERROR: cannot write [setup-old]: Sys_error("),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(rerun_banner) != std::string::npos, row.message) << r.out;
    EXPECT_EQ(count(r.out, "Varnu version"), 1u) << r.out;
    EXPECT_TRUE(::Test::read_file(f / "setup-old") == old_bytes);
    EXPECT_EQ(f.contents().size(), 4u);  // dialog.tlk, setup-new, setup-old, standin.log: no temporary left
    auto starts = f.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].words[1], "--exit");
  }
}

TEST(Self_update, ARestartThatFailsIsSilentUnlessMessagesWereAsked) {
  struct Row {
    std::string silent;
    bool message;
  } rows[] = {{"1", false}, {"0", true}};
  for (const Row& row : rows) {
    Folder f;
    f.varnu("setup-new");
    f.standin("setup-old", "20500");
    // The program's name on the command line is a file that cannot be run:
    // its bytes are what the restart then finds in setup-old.
    ::Test::write_file(f / "setup-text", "not a program\n");
    // ./setup-new is executed but told that its name is setup-text. It copies the file of that
    // name, so setup-old receives text that the system cannot execute and the restart fails.
    auto r = f.run("setup-new", {"--nogame"}, {"varnuautoupdate=setup-old", "varnuautoupdatesilent=" + row.silent},
                   "setup-text");
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_NE(r.out.find("Auto-Updating on behalf of [setup-old] (done)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(rerun_banner + "setup-old\n") != std::string::npos, row.message) << r.out;
    EXPECT_EQ(::Test::read_file(f / "setup-old"), "not a program\n");
    EXPECT_EQ(f.starts().size(), 1u);
  }
}

TEST(Self_update, CopiesThatGiveNoVersionAreLeftAlone) {
  Folder f;
  f.varnu("setup-mymod");
  f.standin("setup-hang", "hang");
  f.standin("setup-quiet", "silent");
  f.standin("setup-old", "20500");
  const std::string hang = ::Test::read_file(f / "setup-hang"), quiet = ::Test::read_file(f / "setup-quiet");
  // steady_clock is not moved by changes of the system time, and 50 seconds leave room over the
  // ten for a slow machine.
  auto start = std::chrono::steady_clock::now();
  auto r = f.run("setup-mymod", {"--nogame"});
  // The hanging copy was killed after its ten seconds, not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  // -1 stands for no usable answer, from a killed copy and from a silent one alike.
  EXPECT_NE(r.out.find("{./setup-hang --exit} queried version = -1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{./setup-quiet --exit} queried version = -1\n"), std::string::npos) << r.out;
  // Neither is listed, compared or overwritten; the older copy still is.
  EXPECT_NE(r.out.find("Varnu files in version order:\n  [setup-mymod] version 20600\n  [setup-old] version "
                       "20500\n\tCopying [setup-mymod] -> [setup-old]: true\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "Copying"), 1u) << r.out;
  EXPECT_TRUE(::Test::read_file(f / "setup-hang") == hang);
  EXPECT_TRUE(::Test::read_file(f / "setup-quiet") == quiet);
  EXPECT_EQ(r.code, 0);
}

TEST(Self_update, UpdateAllUpdatesTheFolderAndExits) {
  Folder f;
  f.varnu("varnu");
  auto r = f.run("varnu", {"--update-all"});
  // The whole output is compared: no TP2 error follows, so the run ended without trying to install
  // anything.
  EXPECT_EQ(r.out, "[./varnu] Varnu version 20600\n");
  EXPECT_EQ(r.code, 0);

  f.standin("setup-old", "20500");
  r = f.run("varnu", {"--update-all"});
  EXPECT_EQ(r.out,
            "[./varnu] Varnu version 20600\n{./setup-old --exit} queried version = 20500\n"
            "Newest Varnu is version 20600, updating!\nVarnu files in version order:\n  [varnu] version 20600\n"
            "  [setup-old] version 20500\n\tCopying [varnu] -> [setup-old]: true\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(::Test::read_file(f / "setup-old") == varnu_bytes());

  // A newer copy takes the run over.
  f.standin("setup-new", "20700");
  r = f.run("varnu", {"--update-all"});
  EXPECT_TRUE(ends_with(r.out, "stand-in [setup-new] ran\n")) << r.out;
  // The log still holds the query of the run before, so the hand-over is looked for at the end and
  // not at a fixed index.
  auto starts = f.starts();
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.back().words, (std::vector<std::string>{"setup-new", "--update-all"}));
  EXPECT_TRUE(starts.back().has_env("varnuautoupdate=varnu"));
}
