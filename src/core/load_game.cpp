// The game record: candidate folders, finding files by pattern, loading a
// game (index, string tables, CD folders, script style), the record without
// a game, and appending the run's new strings.

#include <algorithm>
#include <optional>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/load.h"
#include "core/regexp.h"
#include "core/stats.h"
#include "core/util_file.h"
#include "core/util_parse.h"

namespace Load {

// There is no default case, so a compiler that checks enum switches can point out a style added
// later without a name here. NoStyle and a value outside the enumeration both reach the return
// after the switch.
const char* name_of_script_style(script_style s) {
  switch (s) {
    case script_style::BG: return "BG";
    case script_style::IWD1: return "IWD1";
    case script_style::IWD2: return "IWD2";
    case script_style::PST: return "PST";
    case script_style::NoStyle: break;
  }
  return "NoStyle";
}

// The current directory is put in first, so a search in list order tries it before the folders
// Arch reports. Those are reduced with filename_dirname, except for a plain ".", which is kept as
// it stands.
std::vector<std::string> registry_game_paths() {
  std::vector<std::string> r{"."};
  for (const std::string& d : Arch::game_directories())
    r.push_back(d == "." ? d : Case_ins::filename_dirname(d));
  return r;
}

// Inserting at the front means the folder added last is the first one load_game tries. Override
// folders are appended instead, so among those the one added first wins a lookup.
void add_game_path(const std::string& folder) { game_paths.insert(game_paths.begin(), folder); }
void add_override_path(const std::string& folder) { extra_override_paths.push_back(folder); }
void set_dialog_tlk_path(const std::string& file) { dialog_tlk_path = file; }
void set_dialogf_tlk_path(const std::string& file) { dialogf_tlk_path = file; }

namespace {

std::vector<std::string> list_folder(const std::string& folder) {
  return Case_ins::unix_readdir(folder);
}

// A negative size stands for a file that is not there, so an empty file of size 0 still counts as
// existing.
bool exists(const std::string& path) { return Util::file_size(path) >= 0; }

// The last entry that `pattern` matches from its first character; the
// pattern text itself when none does. A pattern that is no valid expression
// (an archive name holding "[", say) matches no entry: the fallback still
// names the file it spells.
std::string matching_entry(const std::vector<std::string>& entries, std::string_view pattern) {
  // Kept outside the try block so that the compiled pattern is still there for the loop below.
  std::optional<Regexp::regexp> re;
  try {
    re = Regexp::compile_case_fold(pattern);
  } catch (const Failure&) {
    return std::string(pattern);
  }
  std::string chosen(pattern);
  for (const std::string& e : entries)
    if (Regexp::string_match(*re, e, 0)) chosen = e;
  return chosen;
}

}  // namespace

// The result is a path to test, not proof of a file. With no match, or a folder that cannot be
// listed, the pattern comes back as spelled, so "^chitin.key$" in "." gives "./^chitin.key$", and
// load_game checks each result with exists().
std::string find_file_in_path(const std::string& folder, std::string_view pattern) {
  std::vector<std::string> entries;
  try {
    entries = list_folder(folder);
  } catch (const Sys_error&) {
    return folder + "/" + std::string(pattern);
  }
  return folder + "/" + matching_entry(entries, pattern);
}

// Unlike find_file_in_path, this first compares the whole name without regard to case, so
// characters that mean something in an expression, such as the dot in "dialogf.tlk", are taken
// literally. Only when no entry is equal is the name tried as a pattern.
std::string find_named_file_in_path(const std::string& folder, std::string_view name) {
  std::vector<std::string> entries;
  try {
    entries = list_folder(folder);
  } catch (const Sys_error&) {
    return folder + "/" + std::string(name);
  }
  for (const std::string& e : entries)
    if (Util::equal_ci(e, name)) return folder + "/" + e;
  return folder + "/" + matching_entry(entries, name);
}

namespace {

// For the folder "." this gives "./CD1" to "./CD6". Nothing here checks that they exist; locate()
// in load_resource.cpp tests the archive path inside each one.
std::vector<std::string> default_cd_folders(const std::string& folder) {
  std::vector<std::string> r;
  for (int i = 1; i <= 6; ++i) r.push_back(Util::sprintf("%s/CD%d", folder, i));
  return r;
}

// Folders named in the game's INI files, the later ones first, then the
// six default CD folders.
std::vector<std::string> cd_paths_of(const std::string& folder) {
  std::vector<std::string> found;
  std::vector<std::string> entries;
  bool listed = true;
  try {
    entries = list_folder(folder);
  } catch (const Sys_error&) {
    listed = false;
  }
  if (!listed) {
    found = default_cd_folders(folder);
  } else {
    try {
      const Regexp::regexp& re = Arch::cd_regexp();
      for (const std::string& e : entries) {
        if (Util::uppercase(Util::split(e).second) != "INI") continue;
        const std::string text = Util::load_file(folder + "/" + e);
        std::size_t from = 0;
        while (from <= text.size()) {
          auto m = Regexp::search_forward(re, text, from);
          if (!m) break;
          std::string_view group = m->matched(1) ? m->view(1) : std::string_view();
          // The group is a list separated by semicolons. For "A;;B" the pieces are "A" and "B",
          // the empty one being dropped by q > p, and since each goes to the front of the list,
          // the result is B, A.
          std::size_t p = 0;
          while (p <= group.size()) {
            std::size_t q = group.find(';', p);
            if (q == std::string_view::npos) q = group.size();
            if (q > p) {
              std::string piece(group.substr(p, q - p));
              Util::log_only("Possible HD/CD Path: [%s]\n", piece);
              found.insert(found.begin(), piece);
            }
            p = q + 1;
          }
          // The search resumes one character after the start of the match, not after its end, so
          // even an empty match moves forward and the loop must finish.
          from = m->start(0) + 1;
        }
      }
    } catch (const std::exception&) {
      // An unreadable INI file ends the scan with what was found so far.
    }
  }
  // The defaults go to the back, so that folders named in INI files are searched before them.
  for (std::string& d : default_cd_folders(folder)) found.push_back(std::move(d));
  return found;
}

// Only Not_found means "no"; another exception from the index passes through to the caller.
bool in_index(const Key::key& k, const char* name, const char* ext) {
  try {
    Key::find_resource(k, name, ext);
    return true;
  } catch (const Not_found&) {
    return false;
  }
}

// The order of the tests decides: an index holding both SUBRACE.IDS and BONES.IDS counts as IWD2.
// Only the index is asked, so a copy in an override folder has no effect, and BG is the answer
// when none of the three is listed.
script_style style_of(const Key::key& k) {
  if (in_index(k, "SUBRACE", "IDS")) return script_style::IWD2;
  if (in_index(k, "BONES", "IDS")) return script_style::PST;
  if (in_index(k, "CLOWNRAN", "IDS")) return script_style::IWD1;
  return script_style::BG;
}

// Pads the shorter table with the longer one's extra entries.
void pad(Tlk::tlk& shorter, const Tlk::tlk& longer, const std::string& path, bool& mod) {
  // The first table must really be the shorter one, since this unsigned subtraction would wrap
  // otherwise. With 100 and 103 entries, 3 are missing and entries 100 to 102 are copied, each
  // keeping its index.
  const std::size_t missing = longer.size() - shorter.size();
  Util::log_and_print("*** %s has %d too few entries, padding.\n", path, missing);
  shorter.insert(shorter.end(), longer.begin() + static_cast<std::ptrdiff_t>(shorter.size()),
                 longer.end());
  mod = true;
}

}  // namespace

game load_game() {
  game g;
  bool found = false;
  for (const std::string& folder : game_paths) {
    const std::string key_file = find_file_in_path(folder, "^chitin.key$");
    if (!exists(key_file)) continue;
    if (lock_for_writing) {
      // Before anything is read: another run's change must be on disk
      // before this run reads what it will change.
      std::vector<std::string> folders = also_lock;
      folders.insert(folders.begin(), folder);
      Util::lock_folders(folders);
    }
    g.key = Key::load_key(key_file, Util::load_file(key_file));
    g.game_path = folder;
    found = true;
    break;
  }
  if (!found) {
    Util::log_and_print("\nERROR: Unable to find CHITIN.KEY in:\n");
    for (const std::string& folder : game_paths) Util::log_and_print("\t%s\n", folder);
    throw Failure("Unable to find CHITIN.KEY: run me in an Infinity Engine game directory");
  }
  const std::string& folder = g.game_path;

  g.dialog_path = dialog_tlk_path ? *dialog_tlk_path : find_file_in_path(folder, "^dialog.tlk$");
  if (!exists(g.dialog_path)) {
    Util::log_and_print("\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n", g.dialog_path);
    Util::log_and_print("\nPlease run this program in your Infinity Engine game directory.\n");
    throw Failure("Unable to find DIALOG.TLK");
  }
  g.dialog = Tlk::load_tlk(g.dialog_path);

  g.cd_paths = cd_paths_of(folder);

  const std::string female = dialogf_tlk_path ? *dialogf_tlk_path : find_named_file_in_path(folder, "dialogf.tlk");
  if (exists(female)) {
    g.dialogf = Tlk::load_tlk(female);
    g.dialogf_path = female;
  } else {
    // This text is only for show. Whether there is a second table is told by g.dialogf, which
    // stays empty here.
    g.dialogf_path = "(none)";
  }

  g.script_style = style_of(g.key);
  // load_resource takes the first folder that has the file, so the extra folders take precedence
  // over the game's own override folder.
  g.override_paths = extra_override_paths;
  g.override_paths.push_back(folder + "/override");

  // Both tables must be equally long so that one string number fits both; append_queue keeps this
  // up by adding the same count to each.
  if (g.dialogf && g.dialogf->size() != g.dialog.size()) {
    if (g.dialogf->size() > g.dialog.size())
      pad(g.dialog, *g.dialogf, g.dialog_path, g.dialog_mod);
    else
      pad(*g.dialogf, g.dialog, g.dialogf_path, g.dialogf_mod);
  }
  // This comes after the padding, so that entries added to g.dialog can be found too.
  create_dialog_search(g);
  return g;
}

// With no game folder there is only also_lock to lock, and the override list holds just the extra
// folders. The path fields get display texts, not usable paths.
game load_null_game() {
  game g;
  if (lock_for_writing) Util::lock_folders(also_lock);
  if (dialog_tlk_path) {
    g.dialog = Tlk::load_tlk(*dialog_tlk_path);
    g.dialog_path = *dialog_tlk_path;
  } else {
    g.dialog_path = " -- NO DIALOG.TLK -- ";
  }
  g.key = Key::null_key();
  g.game_path = " -- NO GAME -- ";
  g.override_paths = extra_override_paths;
  g.dialogf_path = " -- NO DIALOGF.TLK -- ";
  g.script_style = script_style::BG;
  create_dialog_search(g);
  return g;
}

game& the_game() {
  if (!current_game) Util::parse_error("no game loaded");
  return *current_game;
}

// This only adds entries, so a search that is already filled must be cleared first, as
// append_queue does.
void create_dialog_search(game& g) { g.dialog_search.add_all(g.dialog); }

namespace {

template <class Queue>
void append_queue(game& g, Queue& queue) {
  Stats::time("add strings to TLK", [&] {
    const std::size_t n = queue.size();
    // Both tables start at full length with blank entries, so the loop can fill them by position
    // and the two forms of a string share an index.
    Tlk::tlk male(n, Tlk::blank_entry);
    Tlk::tlk female(n, Tlk::blank_entry);
    std::int64_t chars = 0;
    std::size_t k = 0;
    for (const Tlk::lse& s : queue) {
      auto [m, f] = Tlk::lse_to_tlk_string(s);
      chars += static_cast<std::int64_t>(m.text.size());
      male[k] = std::move(m);
      female[k] = std::move(f);
      ++k;
    }
    Util::log_or_print("%d characters, %d entries added to DIALOG.TLK\n", chars, n);
    // The queue is emptied only after every string has been converted, so an exception during
    // conversion leaves both the queue and the game's tables as they were.
    queue.clear();
    g.dialog.reserve(g.dialog.size() + n);
    // New strings go at the end and existing numbers stay valid: with 1000 entries, three new ones
    // become 1000, 1001 and 1002 in queue order.
    std::move(male.begin(), male.end(), std::back_inserter(g.dialog));
    // The search is rebuilt over the whole table, which costs the same for one string as for many,
    // so it pays to append in batches.
    g.dialog_search.clear();
    create_dialog_search(g);
    if (g.dialogf) {
      g.dialogf->reserve(g.dialogf->size() + n);
      std::move(female.begin(), female.end(), std::back_inserter(*g.dialogf));
      g.dialogf_mod = true;
    }
    g.dialog_mod = true;
  });
}

}  // namespace

void append_strings(game& g, std::vector<Tlk::lse>& queue) { append_queue(g, queue); }
void append_strings(game& g, std::deque<Tlk::lse>& queue) { append_queue(g, queue); }

int find_string_fast(const game& g, const Tlk::lse& s) {
  return Tlk::find_string_fast(s, g.dialog, g.female(), g.dialog_search);
}

}  // namespace Load
