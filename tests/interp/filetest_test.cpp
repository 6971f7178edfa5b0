// The expressions that read files and the game: STATE_WHICH_SAYS (with the
// bounds of the dialogue checked), FILE_CONTAINS(_EVALUATED), FILE_MD5,
// IDS_OF_SYMBOL, MOD_IS_INSTALLED, FILE_IS_IN_COMPRESSED_BIF, and a
// resource too large to load.

#include <gtest/gtest.h>

#include "core/load.h"
#include "core/var.h"
#include "dsl.h"
#include "scripts/dc.h"

using namespace Dsl;

namespace {

// A dialogue of the given states (each a text reference) laid out as the
// games' files are: header, then the state table at `table`.
std::string dlg(const std::vector<int>& refs, int table = 52, std::optional<int> count = std::nullopt) {
  // A count passed by the caller overrides the real number of states, and the table offset goes
  // into the header unchecked, so a test can build a header that does not fit its file.
  std::string b(52, '\0');
  b.replace(0, 8, "DLG V1.0");
  Util::write_int(b, 8, count.value_or(static_cast<int>(refs.size())));
  Util::write_int(b, 12, table);
  // Padding is added only for offsets below 4096. For one such as 0x7FFFFFF0 or -16 only the
  // header carries the value, and the states simply follow the 52 bytes.
  if (table >= 52 && table < 4096) b.resize(static_cast<std::size_t>(table), '\0');
  for (int r : refs) {
    // A state takes 16 bytes, with its text reference in the first four. The rest stays zero
    // because these tests do not need it.
    std::string s(16, '\0');
    Util::write_int(s, 0, r);
    b += s;
  }
  return b;
}

struct Files : ::testing::Test {
  // The member game is declared further down but is already constructed when this body runs.
  Files() { game.basic(); }  // dialog.tlk: "text 0", "text 1", "text 2"
  Harness::Result value(const tp_pe& e, const Harness::Options& o = {}) {
    return Harness::run(game.path(), Harness::one_component({OUTER_SET("x", e), PRINT("%x%")}), 0, o);
  }
  std::string value_text(const tp_pe& e) { return value(e).out; }
  Game_dir game;
};

// The form that searches for a text directly. The empty second member is where the IN form puts
// its translation number and file.
tp_pe says(const std::string& text, const std::string& dlg_file) {
  return Tp::pe::STATE_WHICH_SAYS{L(text), std::nullopt, dlg_file};
}

TEST_F(Files, StateWhichSays) {
  game.write("override/one.dlg", dlg({0, 1, 2}));
  // Two states share text 1, which gives -2 for an ambiguous answer, and none uses text 2, which
  // gives -1. A text missing from the string table is told apart as -3.
  game.write("override/two.dlg", dlg({1, 0, 1}));
  EXPECT_EQ(value_text(says("text 1", "one.dlg")), "\n1\n");
  EXPECT_EQ(value_text(says("text 1", "two.dlg")), "\n-2\n");
  EXPECT_EQ(value_text(says("text 2", "two.dlg")), "\n-1\n");
  // A text the string table does not hold.
  EXPECT_EQ(value_text(says("nowhere", "one.dlg")), "\n-3\n");
}

// As written state i's text field was read wherever the header pointed; it
// is read only inside the file, a dialogue too short for its states fails
// naming it, and a dialogue without states says -1 whatever its offset.
TEST_F(Files, StateWhichSaysChecksTheDialoguesBounds) {
  // Each file breaks one bound. short.dlg is 84 bytes but five states need 52 + 5 * 16 = 132. The
  // end of the table in far.dlg does not fit in 32 bits. In neg.dlg the table would end at -16 +
  // 16 = 0, inside the file, so its start has to be checked as well. tiny.dlg ends before the
  // count and the offset.
  game.write("override/none.dlg", dlg({}, 0x7FFFFFF0));
  game.write("override/short.dlg", dlg({1, 2}, 52, 5));
  game.write("override/far.dlg", dlg({1}, 0x7FFFFFF0, 0x7FFFFFFF));
  game.write("override/neg.dlg", dlg({1}, -16, 1));
  game.write("override/tiny.dlg", "DLG V1.0");
  EXPECT_EQ(value_text(says("text 1", "none.dlg")), "\n-1\n");
  EXPECT_EQ(value(says("text 1", "short.dlg")).failure,
            "Failure(\"STATE_WHICH_SAYS: dialogue [short.dlg] is too short for its 5 states\")");
  EXPECT_EQ(value(says("text 1", "far.dlg")).failure,
            "Failure(\"STATE_WHICH_SAYS: dialogue [far.dlg] is too short for its 2147483647 states\")");
  EXPECT_EQ(value(says("text 1", "neg.dlg")).failure,
            "Failure(\"STATE_WHICH_SAYS: dialogue [neg.dlg] is too short for its 1 states\")");
  EXPECT_EQ(value(says("text 1", "tiny.dlg")).failure,
            "Failure(\"STATE_WHICH_SAYS: [tiny.dlg] is too short to be a dialogue\")");
}

TEST_F(Files, StateWhichSaysInTranslationFiles) {
  game.write("override/one.dlg", dlg({0, 1, 2}));
  // The %s stands for each folder in mymod. The german folder has no x.tra and readme.txt is no
  // folder, so both are passed over. The french text is not in the string table, so only the
  // english one leads to a state, number 2.
  game.write("mymod/english/x.tra", "@5 = ~text 2~\n");
  game.write("mymod/french/x.tra", "@5 = ~absent text~\n");
  game.write("mymod/german/other.tra", "@5 = ~text 1~\n");
  game.write("mymod/readme.txt", "not a folder");
  Harness::Options o;
  // Shows that the translation files loaded for the search have not piled up on the stack: one
  // frame is left at the end.
  o.after = [] { Util::log_and_print("frames: %d\n", static_cast<int>(Dc::tra_stack.size())); };
  const tp_pe e = Tp::pe::STATE_WHICH_SAYS{std::nullopt, std::pair{N(5), std::string("mymod/%s/x.tra")}, "one.dlg"};
  Harness::Result r = value(e, o);
  EXPECT_EQ(r.out,
            "[mymod/english/x.tra] has 1 translation strings\n"
            "[mymod/french/x.tra] has 1 translation strings\n"
            "\n2\nframes: 1\n");
  const tp_pe two = Tp::pe::STATE_WHICH_SAYS{std::nullopt, std::pair{N(5), std::string("a/%s/%s")}, "one.dlg"};
  r = value(two);
  EXPECT_EQ(r.out, "Can't use more than one %s in STATE_WHICH_SAYS ... IN\nStopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"STATE_WHICH_SAYS %s/%s\")");
  // Neither file has an entry 6, and finding no usable string at all fails the expression instead
  // of giving -3.
  const tp_pe none = Tp::pe::STATE_WHICH_SAYS{std::nullopt, std::pair{N(6), std::string("mymod/%s/x.tra")}, "one.dlg"};
  r = value(none);
  EXPECT_NE(r.out.find("Couldn't find any suitable string in STATE_WHICH_SAYS\n"), std::string::npos);
  EXPECT_EQ(r.failure, "Failure(\"resolve\")");
  // An unset number prints its conversion line, but the result is -3 and the installation goes on.
  const tp_pe unset = Tp::pe::STATE_WHICH_SAYS{std::nullopt, std::pair{N("unset"), std::string("x.tra")}, "one.dlg"};
  EXPECT_EQ(value(unset).out, "ERROR: cannot convert unset or %unset% to an integer\n\n-3\n");
}

TEST_F(Files, FileContains) {
  game.write("mymod/a.txt", "Hello, world");
  game.write("override/b.2da", "2DA V1.0\nWORLD\n");
  Harness::Options o;
  // The size of this list is printed to show that the expression leaves no allowance behind,
  // whether the file is found or missing.
  o.after = [] { Util::log_and_print("allowed: %d\n", static_cast<int>(Load::allow_missing.size())); };
  EXPECT_EQ(value(Tp::pe::FILE_CONTAINS_EVALUATED{S("mymod/a.txt"), S("HEL+O")}, o).out, "\n1\nallowed: 0\n");
  // A name without a folder is found as a game resource in override, and the match may lie on any
  // line.
  EXPECT_EQ(value_text(Tp::pe::FILE_CONTAINS_EVALUATED{S("b.2da"), S("world")}), "\n1\n");
  EXPECT_EQ(value(Tp::pe::FILE_CONTAINS_EVALUATED{S("gone.2da"), S("x")}, o).out, "\n0\nallowed: 0\n");
  EXPECT_EQ(value_text(Tp::pe::FILE_CONTAINS{S("mymod/a.txt"), S("planet")}), "\n0\n");
  // A missing file fails FILE_CONTAINS, whereas FILE_CONTAINS_EVALUATED gives 0 for one.
  EXPECT_EQ(value(Tp::pe::FILE_CONTAINS{S("mymod/gone.txt"), S("x")}).code, 1);
}

TEST_F(Files, FileMd5) {
  game.write("mymod/abc.txt", "abc");
  // This is the well-known MD5 sum of abc in upper case, so the case of the digits must not
  // matter. A missing file gives 0, the same as a wrong sum.
  EXPECT_EQ(value_text(Tp::pe::FILE_MD5{S("mymod/abc.txt"), S("900150983CD24FB0D6963F7D28E17F72")}), "\n1\n");
  EXPECT_EQ(value_text(Tp::pe::FILE_MD5{S("mymod/abc.txt"), S("00")}), "\n0\n");
  EXPECT_EQ(value_text(Tp::pe::FILE_MD5{S("mymod/gone.txt"), S("00")}), "\n0\n");
}

TEST_F(Files, IdsOfSymbol) {
  game.write("override/spell.ids", "IDS V1.0\n2101 WIZARD_MAGIC_MISSILE\n2102 WIZARD_SHIELD\n");
  EXPECT_EQ(value_text(Tp::pe::IDS_OF_SYMBOL{"spell", "WIZARD_SHIELD"}), "\n2102\n");
  // An unknown symbol gives -1 without a message. The missing table below gives the same value, so
  // only the output tells the two apart.
  EXPECT_EQ(value_text(Tp::pe::IDS_OF_SYMBOL{"spell", "NOTHING"}), "\n-1\n");
  // The loader reports the missing table; the expression gives -1.
  EXPECT_EQ(value_text(Tp::pe::IDS_OF_SYMBOL{"missing", "NOTHING"}),
            "\nERROR locating resource for 'get_ids_map'\nResource [MISSING.IDS] not found in KEY file:\n\t[./chitin.key]\n"
            "\n-1\n");
}

TEST_F(Files, ModIsInstalledAsksTheLog) {
  Harness::Options o;
  // The log holds a folder, a setup- prefix and upper case, yet mymod.tp2 finds the entry. The
  // component number has to agree as well: 4 gives 0.
  o.installed = {{"MYMOD/SETUP-MYMOD.TP2", 3}};
  EXPECT_EQ(value(Tp::pe::MOD_IS_INSTALLED{"mymod.tp2", 3}, o).out, "\n1\n");
  EXPECT_EQ(value(Tp::pe::MOD_IS_INSTALLED{"mymod.tp2", 4}, o).out, "\n0\n");
  EXPECT_EQ(value(Tp::pe::MOD_IS_INSTALLED{"other.tp2", 3}, o).out, "\n0\n");
}

TEST_F(Files, CompressedArchives) {
  game.add_biff("data/plain.bif", {{"PLAIN.ITM", "plain"}});
  // The constructor has already run basic(), so the index must be saved again to list this
  // archive.
  game.save_key();
  // The archive is opened to answer, which prints its line: 20 + 16 + 5 is 41 bytes. An
  // uncompressed archive gives 0, but a resource in no archive is a failure and not a 0.
  EXPECT_EQ(value_text(Tp::pe::FILE_IS_IN_COMPRESSED_BIF{S("plain.itm")}),
            "[./DATA/PLAIN.BIF] 41 bytes, 1 files, 0 tilesets\n\n0\n");
  EXPECT_EQ(value(Tp::pe::FILE_IS_IN_COMPRESSED_BIF{S("nothing.itm")}).failure,
            "Failure(\"couldn't find file nothing.itm in a biff\")");
  // The archive names of the index.
  EXPECT_EQ(value_text(FileExists("data/plain.bif")), "\n1\n");
  // The name must agree as a whole: the index has plain.bif, and the added 25 makes it another
  // archive.
  EXPECT_EQ(value_text(FileExists("DATA\\25plain.bif")), "\n0\n");
}

TEST_F(Files, AResourceTooLargeToLoadIsInTheGame) {
  // A sparse file over the load limit: counted present, never read.
  const std::string big = game / "override/huge.itm";
  ::Test::write_file(big, "x");
  // Growing the file by truncation writes no data, so it takes almost no disk space. If the file
  // system refuses the size, the rest of the test would prove nothing, hence ASSERT.
  ASSERT_EQ(::truncate(big.c_str(), Util::max_file_size + 10), 0);
  Harness::Result r = value(FileExistsInGame("huge.itm"));
  EXPECT_EQ(r.out, "\n1\n");
}

}  // namespace
