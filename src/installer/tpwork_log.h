// Tpwork: the installed-components log, Varnu.log.
//
// One entry per installed component, oldest first: the mod's TP2 file, the
// language and the component number. It answers whether a component is
// installed and in which language a mod was installed, tells an uninstall
// which components came after the one to remove, and is written whole to
// Varnu.log in the working folder at the end of each TP2 file, each entry
// with its component's name as a comment.
//
// A Varnu.log that exists but cannot be read or parsed is never replaced:
// the entries it holds would be lost. Saving then fails, naming it, until
// the player mends or removes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/load.h"
#include "scripts/dc.h"
#include "scripts/dlg.h"
#include "scripts/dparser.h"
#include "tp2/tp.h"

namespace Tpwork {

enum class log_status { Installed, Temporarily_Uninstalled, Permanently_Uninstalled };
// "Installed", "Temporarily_Uninstalled", "Permanently_Uninstalled".
const char* name_of_log_status(log_status s);

struct log_entry {
  std::string tp2_file;  // upper-cased
  int language = 0;      // index in the file's LANGUAGE list
  int component = 0;
  // The component's name as installed; entries read from the file have one
  // only when their line carries a fourth item.
  std::optional<std::string> label;
  log_status status = log_status::Installed;
  bool operator==(const log_entry&) const = default;
};

// The program-wide log, oldest first.
inline std::vector<log_entry> installed_log;
inline const std::string log_file_name = "Varnu.log";

// The driver's callbacks the log needs: the TP2 parser (a file name to its
// parsed file, with the file's name in it) and the TRA-list loader.
using tp2_parser = std::function<Tp::tp_file(const std::string&)>;
using tra_list_loader = std::function<std::vector<Dparser::tra_entry>(const std::string&)>;

// ---------------------------------------------------------------------------
// Reading

// Replaces installed_log with the entries of Varnu.log. Any failure prints
// "WARNING: parsing log [%s]: %s\n" and leaves the log empty; a file that
// exists but could not be read is remembered, and save_log refuses to
// replace it.
void load_log();
// Why the Varnu.log on disk must be kept (it could not be read or parsed
// when it was loaded), or nullopt.
const std::optional<std::string>& unreadable_log();

// ---------------------------------------------------------------------------
// Queries

// Whether two TP2 file names denote one mod: upper-cased, folder removed
// (backslashes count as slashes), a leading "SETUP-" removed, then equal.
bool log_match(std::string_view a, std::string_view b);
// Some matching entry with that component is not permanently uninstalled
// (a temporarily uninstalled one counts).
bool already_installed(std::string_view tp2, int component);
// Some matching entry with that component is temporarily uninstalled.
bool temporarily_uninstalled(std::string_view tp2, int component);
// The language of the oldest matching entry that is not permanently
// uninstalled, whatever its component.
std::optional<int> installed_lang_index(std::string_view tp2);

// The group operand of the component's first SUBCOMPONENT or
// FORCED_SUBCOMPONENT flag.
std::optional<Dlg::tlk_string> subcomp_group(const Tp::tp_mod& m);
// ": " and the text of the file's first VERSION flag; "" without one.
std::string get_version(const Tp::list<Tp::tp_flag>& flags, const Load::game& g);
// "~text~", or "" when absent.
std::string str_of_str_opt(const std::optional<std::string>& s);

// ---------------------------------------------------------------------------
// Writing

// Every entry as "%s %2d %2d %s %s\n" through log_or_print.
void print_log();

// What one rendering of a log reads: each TP2 file parsed once (a file that
// cannot be parsed is remembered as such), each TRA file read once, and for
// each mod and language the translation frame filled once.
struct log_caches {
  struct language {
    Dc::tra_frame frame;
    std::optional<std::string> version;  // ": " and the VERSION text, once known
  };
  struct mod {
    std::shared_ptr<const Tp::tp_file> file;  // null: cannot be read
    std::unordered_map<int, const Tp::tp_mod*> components;  // the first of each number
    std::unordered_map<int, language> languages;
  };
  std::unordered_map<std::string, mod> tp2;  // by upper-cased name
  std::unordered_map<std::string, std::shared_ptr<const std::vector<Dparser::tra_entry>>> tra;
  log_caches() {
    tp2.reserve(511);
    tra.reserve(511);
  }
};

// The log text of `entries`: with `list_first`, "Saving This Log:\n" and
// print_log first; with `header`, the three header lines first. Each entry's
// line carries its component's text ("??? -> ???: ???" when its mod cannot
// be read), except with --quick-log. A name is quoted with the first of ~,
// ", % and ~~~~~ it lacks, so that every line reads back.
std::string sprintf_log(const Load::game& g, const tp2_parser& parse, const tra_list_loader& tra,
                        const std::vector<log_entry>& entries, log_caches& caches, bool list_first,
                        bool header);

// Writes installed_log to Varnu.log, through a temporary file renamed into
// place (a failed write leaves the old log). Fails without writing when the
// log on disk could not be read (unreadable_log).
void save_log(const Load::game& g, const tp2_parser& parse, const tra_list_loader& tra);

// Forgets the parses that later saves may reuse (a save reuses an earlier
// save's parse of a file whose path, size, inode and modification time are
// unchanged), and the remembered state of the file on disk.
void forget_log_state();

}  // namespace Tpwork
