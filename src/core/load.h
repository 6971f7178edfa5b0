// Load: the game record, finding and loading a game, the one door to game
// resources, the run's new strings, effect lists and archive searches.
//
// Every action, compiler and workbench mode reaches the game through the
// record built here: its resource index, its folders, the archives opened so
// far, and the string tables with their text search table.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/biff.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util.h"

namespace Load {

// The dialect of the game's compiled scripts.
enum class script_style { BG, IWD1, IWD2, PST, NoStyle };
// "BG", "IWD1", "IWD2", "PST" (and "NoStyle").
const char* name_of_script_style(script_style s);

// A string overwritten during the run, with its entries as they were.
struct str_set {
  int index;
  Tlk::tlk_entry male;
  Tlk::tlk_entry female;  // the male entry again when there is no dialogf.tlk
};

struct game {
  Key::key key;                              // empty without a game
  std::string game_path;                     // the candidate folder as given
  std::vector<std::string> cd_paths;         // searched for archives first
  std::vector<std::string> override_paths;   // --search folders, then override
  // Archives opened so far, by their name in the index ("/" separators).
  std::unordered_map<std::string, Biff::biff> loaded_biffs;
  Tlk::tlk dialog;
  Tlk::search_table dialog_search;           // texts of `dialog` to indices
  std::optional<Tlk::tlk> dialogf;
  std::deque<str_set> str_sets;              // newest first
  std::string dialog_path;
  std::string dialogf_path;
  bool dialog_mod = false;
  bool dialogf_mod = false;
  bool key_mod = false;
  Load::script_style script_style = Load::script_style::BG;

  const Tlk::tlk* female() const { return dialogf ? &*dialogf : nullptr; }
};

// ---------------------------------------------------------------------------
// Unit state

inline std::vector<std::string> game_paths;            // candidates, in order
inline std::vector<std::string> extra_override_paths;  // --search, in order
inline std::optional<std::string> dialog_tlk_path;     // --tlkin
inline std::optional<std::string> dialogf_tlk_path;    // --ftlkin
inline std::optional<game> current_game;
// Set by a run that will rewrite the game's index, string tables or
// archives: loading then locks the game folder (and the folders listed
// here) before it reads anything (Util::lock_folders).
inline bool lock_for_writing = false;
inline std::vector<std::string> also_lock;

// name.ext texts of resources that may be missing (compared without case).
inline std::vector<std::string> allow_missing;
// Archive copies this run decompressed into the cache folder; the driver
// deletes them at the end.
inline std::vector<std::string> cache_files;
// Silences the reports of the next load_resource call only.
inline bool skip_next_load_error = false;
// --biff-name: archive search matches also print the string at this offset.
inline std::optional<std::int64_t> biff_strref_offset;

// ---------------------------------------------------------------------------
// Game folders and game loading

// "." followed by the folder part of each default game folder.
std::vector<std::string> registry_game_paths();
void add_game_path(const std::string& folder);      // in front (--game)
void add_override_path(const std::string& folder);  // at the end (--search)
void set_dialog_tlk_path(const std::string& file);
void set_dialogf_tlk_path(const std::string& file);

// folder + "/" + the last entry of the folder that the case-insensitive
// pattern matches from its first character; folder + "/" + pattern when
// none does or the folder cannot be listed. Existence is not checked.
std::string find_file_in_path(const std::string& folder, std::string_view pattern);
// folder + "/" + the entry named `name` (compared without regard to case)
// when the folder has one; otherwise find_file_in_path with `name` as the
// pattern. For files the game has a name for (dialogf.tlk, the index's
// archives), which the pattern alone could confuse with dialogf.tlk.bak or
// X.BIF.OLD listed after them.
std::string find_named_file_in_path(const std::string& folder, std::string_view name);

// The game of the first candidate folder holding CHITIN.KEY.
game load_game();
// A record without a game folder (dialog.tlk from --tlkin, else empty).
game load_null_game();
// The current game; the parse error "no game loaded" when there is none.
game& the_game();

void create_dialog_search(game& g);

// Appends the queued strings to dialog.tlk (and dialogf.tlk), rebuilds the
// search table once, and empties the queue.
void append_strings(game& g, std::vector<Tlk::lse>& queue);
void append_strings(game& g, std::deque<Tlk::lse>& queue);

// find_string_fast against the game's tables.
int find_string_fast(const game& g, const Tlk::lse& s);

// ---------------------------------------------------------------------------
// Resources

struct found_in_key {
  std::string biff_name;  // "/" separators
  int file_index;
  int tileset_index;
  Biff::biff& biff;
};

// (contents, path) of name.ext: a plain file for an absolute name or one
// starting with ./ or ../; else the override folders (when asked), the
// index and its archives, the allowed-missing list, and last a file of that
// name in the working folder. Encrypted IDS and 2DA texts are decrypted.
std::pair<std::string, std::string> load_resource(const std::string& who, game& g,
                                                  bool use_override, const std::string& name,
                                                  const std::string& ext);

found_in_key find_in_key(game& g, const std::string& name, const std::string& ext);
Biff::biff& load_bif_in_game(game& g, const std::string& biff_name);

// Streams the archived bytes of name.ext (a tileset as raw tiles) to the
// channel; returns the archive's path. Override folders are not consulted.
std::string copy_resource(game& g, const std::string& name, const std::string& ext,
                          Util::Out_channel& oc);
// The same into the file `target` (opened through the backup door).
std::string copy_resource(game& g, const std::string& name, const std::string& ext,
                          const std::string& target);

// True when NAME.EXT loads (override or index) with at least one byte.
bool file_exists_in_game(game& g, const std::string& file);
// The number of bytes load_resource would give name.ext, found in the same
// order (an allowed-missing name gives 0) but without reading it: what a
// caller asks before loading a resource that may be too large to hold.
// nullopt when it would not be found or its archive cannot be read.
std::optional<std::int64_t> resource_size(game& g, bool use_override, const std::string& name,
                                          const std::string& ext);
bool ok_missing(std::string_view file);

// False for names taken from the index that would lead outside the game
// folder: absolute ones and those with a ".." component.
bool index_name_is_safe(std::string_view name);

// ---------------------------------------------------------------------------
// Effects and archive searches

struct eff {
  int opcode = 0;
  int target = 0;
  int parameter1 = 0;
  int parameter2 = 0;
  int resistance = 0;
  std::int64_t offset = 0;
  bool operator==(const eff&) const = default;
};

// Every 48-byte effect block of an SPL or ITM file, in file order; on a bad
// file a two-line message on standard output and an empty list.
std::vector<eff> eff_of_spl_itm(std::string_view bytes);
// The one effect of an EFF V2.0 file.
std::vector<eff> eff_of_eff(std::string_view bytes);

using printer = std::function<void(const std::string&)>;

// Prints a line for every archived resource of the extensions whose
// contents one of the case-insensitive expressions matches.
void search_biff_contents(game& g, const printer& out, const std::vector<std::string>& exts,
                          const std::vector<std::string>& texts);
void search_biff_contents_fun(game& g, const printer& out, const std::vector<std::string>& exts,
                              const std::function<bool(const std::string&)>& test);

}  // namespace Load
