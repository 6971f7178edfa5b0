/*
 * Supplies the installer's built-in English texts and looks up whichever text is in force for a
 * number. init_default_strings pairs the table with the numbers of the header by position alone
 * and adds all entries in one call. Later additions through add can shadow them, and get_trans
 * resolves a number against the translations present at that moment. The defaults therefore have
 * to be added before the first lookup and before a mod's own texts.
 */
#include "installer/tpwork_texts.h"

#include <array>
#include <utility>

#include "scripts/dc.h"
#include "scripts/dparser.h"

namespace Tpwork {

namespace {

// The defaults, in the order they are added. The three results are padded to
// 27 characters so that the component names after them line up.
const std::array<const char*, 34> default_texts = {
    "The %TP2_FILE_NAME% mod has",
    "distinct optional components.\nTo save time, you can choose what to do with them at a high level rather\n"
    "than being asked about each one.\n",
    "What should be done with all components that are NOT YET installed?\n[I]nstall them, [S]kip them, [A]sk "
    "about each one? ",
    "What should be done with all components that are ALREADY installed?\n[R]e-install them, [U]ninstall them, "
    "[S]kip them, [A]sk about each one? ",
    "PLEASE email the file",
    "to",
    "Install Component [",
    "]?\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ",
    "]?\n[I]nstall, or [N]ot Install or [Q]uit? ",
    "Enter part of a module name: ",
    "Re-Installing [",
    "] component ",
    "Re-Installing Using Language",
    "Removing old installation of [",
    "] first ...",
    "SUCCESSFULLY REMOVED OLD",
    "Installing",
    "ERROR Installing [",
    "], rolling back to previous state",
    "SUCCESSFULLY INSTALLED     ",
    "Skipping",
    "Removing [",
    "] (component #",
    ")",
    "SUCCESSFULLY REMOVED [",
    "]?\n[R]e-install, [N]o Change, [U]ninstall, [Q]uit or choose one:",
    "]?\n[N]o, [Q]uit or choose one:",
    " (currently installed)",
    "Would you like to display the components from [",
    "]?\n[Y]es, [N]o? ",
    "]?\nchoose one:",
    "]?\n[R]e-install, [N]o Change, [Q]uit or choose one:",
    "NOT INSTALLED DUE TO ERRORS",
    "INSTALLED WITH WARNINGS    ",
};

}  // namespace

void add(int number, const std::string& text) { Dc::add_trans_strings({Dparser::tra_entry{number, Dlg::local_string(text)}}); }

// The number falls by one per table row, so row i gets -1000 - i: row 19, the success result,
// becomes -1019, which is text::installed. Inserting, removing or moving a row shifts the numbers
// after it away from the constants in the header.
void init_default_strings() {
  std::vector<Dparser::tra_entry> entries;
  entries.reserve(default_texts.size());
  int number = text::mod_has;
  for (const char* t : default_texts) entries.push_back({number--, Dlg::local_string(t)});
  Dc::add_trans_strings(entries);
}

// The game is passed along because the lookup resolves the reference to a plain string against it.
std::string get_trans(const Load::game& g, int number) {
  return Dc::single_string_of_tlk_string(g, Dlg::TransRef{number});
}

}  // namespace Tpwork
