// The branches of the action and patch interpreters, one overload per kind,
// and the helpers the families share. Internal to src/interp.
//
// The dispatchers (tpwork_action.cpp, tpwork_patch.cpp) call act, patch and
// read_patch with the constructor held by the node; a kind without an
// overload here fails with "KEYWORD is not available in this build". To add
// a kind, declare its overload below (grouped by family) and define it in
// the family's file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regexp.h"
#include "core/var.h"
#include "interp/tpwork.h"

namespace Tpwork {

// What a patch works on: the name used in its messages, the game and the
// buffer, which it changes in place or replaces.
struct patch_env {
  const std::string& file;
  Load::game& game;
  std::string& buffer;
};

// ---------------------------------------------------------------------------
// Actions that steer the run and set variables (tpwork_action.cpp)

void act(context& c, const Tp::action::CLEAR_MEMORY& a);
void act(context& c, const Tp::action::CLEAR_IDS_MAP& a);
void act(context& c, const Tp::action::SILENT& a);
void act(context& c, const Tp::action::VERBOSE& a);
void act(context& c, const Tp::action::ACTION_IF& a);
void act(context& c, const Tp::action::ACTION_BASH_FOR& a);
void act(context& c, const Tp::action::ACTION_FOR_EACH& a);
void act(context& c, const Tp::action::ACTION_PHP_EACH& a);
void act(context& c, const Tp::action::OUTER_FOR& a);
void act(context& c, const Tp::action::OUTER_WHILE& a);
void act(context& c, const Tp::action::ACTION_DEFINE_ARRAY& a);
void act(context& c, const Tp::action::ACTION_DEFINE_ASSOCIATIVE_ARRAY& a);
void act(context& c, const Tp::action::GET_FILE_ARRAY& a);
void act(context& c, const Tp::action::OUTER_SET& a);
void act(context& c, const Tp::action::OUTER_SPRINT& a);
void act(context& c, const Tp::action::OUTER_TEXT_SPRINT& a);
void act(context& c, const Tp::action::ACTION_READLN& a);
void act(context& c, const Tp::action::RANDOM_SEED& a);
void act(context& c, const Tp::action::OUTER_PATCH& a);
void act(context& c, const Tp::action::OUTER_PATCH_SAVE& a);
void act(context& c, const Tp::action::PRINT& a);
void act(context& c, const Tp::action::FAIL& a);

// Macros, includes, translations, inlined files (tpwork_macro.cpp)

void act(context& c, const Tp::action::DEFINE_ACTION_MACRO& a);
void act(context& c, const Tp::action::DEFINE_PATCH_MACRO& a);
void act(context& c, const Tp::action::LAUNCH_ACTION_MACRO& a);
void act(context& c, const Tp::action::INCLUDE& a);
void act(context& c, const Tp::action::REINCLUDE& a);
void act(context& c, const Tp::action::LOAD_TRA& a);
void act(context& c, const Tp::action::InlinedFile& a);

// The COPY family (tpwork_copy.cpp)

void act(context& c, const Tp::action::COPY& a);
void act(context& c, const Tp::action::COPY_LARGE& a);
void act(context& c, const Tp::action::COPY_RANDOM& a);
void act(context& c, const Tp::action::COPY_ALL_GAM_FILES& a);

// COMPILE and the script extensions (tpwork_compile.cpp)

void act(context& c, const Tp::action::COMPILE& a);
void act(context& c, const Tp::action::EXTEND_TOP& a);
void act(context& c, const Tp::action::EXTEND_BOTTOM& a);

// Appends to text tables (tpwork_append.cpp)

void act(context& c, const Tp::action::APPEND& a);
void act(context& c, const Tp::action::APPEND_COL& a);
void act(context& c, const Tp::action::SET_COL& a);

// The string tables changed in place (tpwork_strings.cpp)

void act(context& c, const Tp::action::STRING_SET& a);
void act(context& c, const Tp::action::STRING_SET_EVALUATE& a);
void act(context& c, const Tp::action::STRING_SET_RANGE& a);

// Archives, folders, required files, commands, UNINSTALL (tpwork_files.cpp)

void act(context& c, const Tp::action::BIFF& a);
void act(context& c, const Tp::action::MKDIR& a);
void act(context& c, const Tp::action::REQUIRE_FILE& a);
void act(context& c, const Tp::action::FORBID_FILE& a);
void act(context& c, const Tp::action::AT_EXIT& a);
void act(context& c, const Tp::action::AT_INTERACTIVE_EXIT& a);
void act(context& c, const Tp::action::AT_UNINSTALL& a);
void act(context& c, const Tp::action::AT_INTERACTIVE_UNINSTALL& a);
void act(context& c, const Tp::action::AT_NOW& a);
void act(context& c, const Tp::action::AT_INTERACTIVE_NOW& a);
void act(context& c, const Tp::action::UNINSTALL& a);

// Kits, music, projectiles and spells (tpwork_kit_kinds.cpp)

void act(context& c, const Tp::action::ADD_KIT& a);
void act(context& c, const Tp::action::COPY_KIT& a);
void act(context& c, const Tp::action::ADD_MUSIC& a);
void act(context& c, const Tp::action::ADD_PROJECTILE& a);
void act(context& c, const Tp::action::ADD_SPELL& a);

// ---------------------------------------------------------------------------
// Patches that steer the patch list and set variables (tpwork_patch.cpp)

void patch(context& c, patch_env& e, const Tp::patch::PATCH_SILENT& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_VERBOSE& p);
void patch(context& c, patch_env& e, const Tp::patch::EVALUATE_BUFFER& p);
void patch(context& c, patch_env& e, const Tp::patch::SET& p);
void patch(context& c, patch_env& e, const Tp::patch::SET_IDS_SYMBOL_OF_INT& p);
void patch(context& c, patch_env& e, const Tp::patch::SPRINT& p);
void patch(context& c, patch_env& e, const Tp::patch::SNPRINT& p);
void patch(context& c, patch_env& e, const Tp::patch::TEXT_SPRINT& p);
void patch(context& c, patch_env& e, const Tp::patch::SPACES& p);
void patch(context& c, patch_env& e, const Tp::patch::QUOTE& p);
void patch(context& c, patch_env& e, const Tp::patch::TO_LOWER& p);
void patch(context& c, patch_env& e, const Tp::patch::TO_UPPER& p);
void patch(context& c, patch_env& e, const Tp::patch::SPRINTF& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_PRINT& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_READLN& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_RANDOM_SEED& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_IF& p);
void patch(context& c, patch_env& e, const Tp::patch::WHILE& p);
void patch(context& c, patch_env& e, const Tp::patch::FOR& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_BASH_FOR& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_FOR_EACH& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_PHP_EACH& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_DEFINE_ARRAY& p);
void patch(context& c, patch_env& e, const Tp::patch::DEFINE_ASSOCIATIVE_ARRAY& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_CLEAR_ARRAY& p);
void patch(context& c, patch_env& e, const Tp::patch::INNER_ACTION& p);
void patch(context& c, patch_env& e, const Tp::patch::INNER_PATCH& p);
void patch(context& c, patch_env& e, const Tp::patch::INNER_PATCH_SAVE& p);
void patch(context& c, patch_env& e, const Tp::patch::INNER_PATCH_FILE& p);

// Macros and includes (tpwork_macro.cpp)

void patch(context& c, patch_env& e, const Tp::patch::LAUNCH_PATCH_MACRO& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_INCLUDE& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_REINCLUDE& p);

// The games' binary formats (tppatch_formats_kinds.cpp)

void patch(context& c, patch_env& e, const Tp::patch::ADD_KNOWN_SPELL& p);
void patch(context& c, patch_env& e, const Tp::patch::ADD_MEMORIZED_SPELL& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_KNOWN_SPELL& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_MEMORIZED_SPELL& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_KNOWN_SPELLS& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_MEMORIZED_SPELLS& p);
void patch(context& c, patch_env& e, const Tp::patch::ADD_CRE_ITEM& p);
void patch(context& c, patch_env& e, const Tp::patch::REPLACE_CRE_ITEM& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_CRE_ITEM& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_CRE_ITEMS& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_CRE_EFFECTS& p);
void patch(context& c, patch_env& e, const Tp::patch::SET_BG2_PROFICIENCY& p);
void patch(context& c, patch_env& e, const Tp::patch::ADD_STORE_ITEM& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_STORE_ITEM& p);
void patch(context& c, patch_env& e, const Tp::patch::ADD_MAP_NOTE& p);
void patch(context& c, patch_env& e, const Tp::patch::PATCH_GAM& p);
void patch(context& c, patch_env& e, const Tp::patch::EDIT_SAV_FILE& p);
void patch(context& c, patch_env& e, const Tp::patch::EXTEND_MOS& p);

// ---------------------------------------------------------------------------
// Byte patches (tpwork_bytes.cpp): writes and reads at offsets, inserting
// and deleting bytes, offset arrays.

void patch(context& c, patch_env& e, const Tp::patch::WRITE_BYTE& p);
void patch(context& c, patch_env& e, const Tp::patch::WRITE_SHORT& p);
void patch(context& c, patch_env& e, const Tp::patch::WRITE_LONG& p);
void patch(context& c, patch_env& e, const Tp::patch::WRITE_ASCII& p);
void patch(context& c, patch_env& e, const Tp::patch::WRITE_ASCII_TERMINATED& p);
void patch(context& c, patch_env& e, const Tp::patch::INSERT_BYTES& p);
void patch(context& c, patch_env& e, const Tp::patch::DELETE_BYTES& p);
void patch(context& c, patch_env& e, const Tp::patch::GET_OFFSET_ARRAY& p);
void patch(context& c, patch_env& e, const Tp::patch::GET_OFFSET_ARRAY2& p);

// Text and regular-expression patches (tpwork_text.cpp)

void patch(context& c, patch_env& e, const Tp::patch::SAY& p);
void patch(context& c, patch_env& e, const Tp::patch::SAY_EVALUATED& p);
void patch(context& c, patch_env& e, const Tp::patch::REPLACE& p);
void patch(context& c, patch_env& e, const Tp::patch::REPLACE_TEXTUALLY& p);
void patch(context& c, patch_env& e, const Tp::patch::REPLACE_EVALUATE& p);
void patch(context& c, patch_env& e, const Tp::patch::WRITE_FILE& p);
void patch(context& c, patch_env& e, const Tp::patch::APPEND_FILE& p);

// 2DA patches (tpwork_2da.cpp)

void patch(context& c, patch_env& e, const Tp::patch::READ_2DA_ENTRIES_NOW& p);
void patch(context& c, patch_env& e, const Tp::patch::READ_2DA_ENTRY_FORMER& p);
void patch(context& c, patch_env& e, const Tp::patch::INSERT_2DA_ROW& p);
void patch(context& c, patch_env& e, const Tp::patch::SET_2DA_ENTRY& p);
void patch(context& c, patch_env& e, const Tp::patch::SET_2DA_ENTRY_LATER& p);
void patch(context& c, patch_env& e, const Tp::patch::SET_2DA_ENTRIES_NOW& p);
void patch(context& c, patch_env& e, const Tp::patch::REMOVE_2DA_ROW& p);
void patch(context& c, patch_env& e, const Tp::patch::PRETTY_PRINT_2DA& p);

// Script and dialogue patches (tpwork_scripts.cpp)

void patch(context& c, patch_env& e, const Tp::patch::COMPILE_BAF_TO_BCS& p);
void patch(context& c, patch_env& e, const Tp::patch::DECOMPILE_BCS_TO_BAF& p);
void patch(context& c, patch_env& e, const Tp::patch::COMPILE_D_TO_DLG& p);
void patch(context& c, patch_env& e, const Tp::patch::DECOMPILE_DLG_TO_D& p);
void patch(context& c, patch_env& e, const Tp::patch::REPLACE_BCS_BLOCK& p);
void patch(context& c, patch_env& e, const Tp::patch::REPLACE_BCS_BLOCK_REGEXP& p);
void patch(context& c, patch_env& e, const Tp::patch::APPLY_BCS_PATCH& p);

// Item description and compression patches (tpwork_compress.cpp)

void patch(context& c, patch_env& e, const Tp::patch::DESCRIBE_ITEM& p);
void patch(context& c, patch_env& e, const Tp::patch::Decompress& p);
void patch(context& c, patch_env& e, const Tp::patch::Compress& p);

// ---------------------------------------------------------------------------
// The read pass: the 13 read kinds (GET_STRREF, READ_ASCII, READ_STRREF,
// READ_BYTE .. READ_SLONG, READ_2DA_ENTRY, COUNT_2DA_ROWS, COUNT_2DA_COLS,
// COUNT_REGEXP_INSTANCES) declare here
//     void read_patch(const std::string& file, Load::game& g,
//                     const std::string& buffer, const Tp::patch::READ_BYTE& p);
// Until a read kind has one, its read pass fails naming it.
struct no_read_kind {};
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const no_read_kind& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::GET_STRREF& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_ASCII& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_STRREF& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_BYTE& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_SBYTE& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_SSHORT& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_SHORT& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_LONG& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_SLONG& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer,
                const Tp::patch::READ_2DA_ENTRY& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer,
                const Tp::patch::COUNT_2DA_ROWS& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer,
                const Tp::patch::COUNT_2DA_COLS& p);
void read_patch(const std::string& file, Load::game& g, const std::string& buffer,
                const Tp::patch::COUNT_REGEXP_INSTANCES& p);

// ---------------------------------------------------------------------------
// Shared helpers

// "%S": the text in double quotes, a backslash before " and \, \n and \t for
// line feed and tab, \ddd for every other byte that is not printable.
std::string quoted_name(const std::string& text);

// The element name of $array(indices) used as an assignment target: the
// array name, then "_" and each index (already substituted); the index
// tuple is recorded in Var.arrays.
std::string array_target(const std::string& array, const std::vector<std::string>& indices);
// The value of the element of that name: the name itself when it reads as
// an integer, else its variable's text when set, else the name.
std::string array_value(const std::string& element);

// The regular expressions of the interpreter, compiled once per pattern
// and kept (a bounded cache).
Regexp::regexp cached_regexp(const std::string& pattern, bool case_fold);
Regexp::regexp cached_literal(const std::string& text, bool case_fold);

// FILE_EXISTS_IN_GAME of a name (substituted already): whether the resource
// loads with at least one byte; one over the load limit counts as present
// without being loaded. The allowed-missing list does not count.
bool exists_in_game(Load::game& g, const std::string& name);

// The entries of a folder that a loop or listing visits, in their fixed
// order: by their names upper-cased, ties by the bytes. Raises Sys_error
// when the folder cannot be read.
std::vector<std::string> sorted_listing(const std::string& folder);
// The files a BASH_FOR visits, the last found first (upper-cased paths).
std::vector<std::string> bash_for_files(const Tp::list<Tp::str_reg>& folders);
// Sets BASH_FOR_DIRECTORY, BASH_FOR_FILESPEC, BASH_FOR_FILE, BASH_FOR_RES.
void set_bash_for_variables(const std::string& path);

// Sets PREFIX_DIRECTORY, PREFIX_FILESPEC, PREFIX_FILE, PREFIX_RES and
// PREFIX_EXT (SOURCE or DEST) from a file name.
void set_file_variables(const std::string& prefix, const std::string& name);
// Every resource of the game's index, as NAME.EXT in index order, that the
// case-insensitive expression matches at its start; the pattern is compiled
// once and the names are tested without building each. Names holding a
// folder separator are left out with a warning and a counted error (see
// plain_resource_name).
std::vector<std::string> resources_matching(const Load::game& g, const std::string& pattern,
                                            const char* not_done);
// False, after "WARNING: the resource [%s] is not <not_done>: ..." and a
// counted error, for a name holding "/" or "\": joined to a target folder
// it would lead elsewhere.
bool plain_resource_name(const std::string& name, const char* not_done);
// Writes a game file through the backup door (recorded and backed up when
// `backup`), timed under "saving files", and makes it 0777 (a failure of
// that last step is ignored).
void write_game_file(const std::string& name, bool backup, const std::string& bytes);
// Hands every entry of the folder that is not a folder to `copy_one`
// (folder/entry, target/entry), in the folder's sorted order. A failure
// ends the folder's copy with a warning naming the file and a counted
// error; what was copied before stays.
void copy_folder(const std::string& folder, const std::string& target,
                 const std::function<void(const std::string&, const std::string&)>& copy_one);
// The names shuffled so that no place keeps the name it had (COPY_RANDOM);
// one name stays as it is. Fails, naming the list, when one name fills more
// than half of a longer list: no such arrangement exists.
std::vector<std::string> shuffle_names(const std::vector<std::string>& names);
// n empty cells in front of the cells (none when n <= 0).
std::vector<std::string> prepend(int n, std::vector<std::string> cells);

// A translation frame pushed by an action, popped when the owner pops it or
// ends, however it ends.
class Tra_frame {
 public:
  Tra_frame() = default;
  Tra_frame(const Tra_frame&) = delete;
  Tra_frame& operator=(const Tra_frame&) = delete;
  ~Tra_frame();
  // A copy of the top frame.
  void push_copy();
  // The frame the SETUP_TRA modder setting chooses.
  void push_modder();
  void pop();

 private:
  bool pushed_ = false;
};

// Parsed strings are resolved against the game while alive (D, BAF and TRA
// texts read meanwhile get their string-table indices).
class Resolving_against {
 public:
  explicit Resolving_against(Load::game& g);
  ~Resolving_against();
  Resolving_against(const Resolving_against&) = delete;
  Resolving_against& operator=(const Resolving_against&) = delete;

 private:
  Load::game* saved_;
};

// Loads the TRA files AUTO_TRA names for a source file: for every AUTO_TRA
// flag of the TP2 file, its folder (with "%s" standing for the language's
// folder) + "/" + the source's base name without extension + ".TRA".
void load_auto_tra(context& c, const std::string& source);

// Shared by the action and patch twins.
void readln(context& c, const Tp::tp_pe_str& var);
void random_seed(const std::string& buffer, Load::game& g, const Tp::tp_pe& seed);
void print_message(const Load::game& g, const Dlg::tlk_string& message);
void define_associative_array(const Tp::tp_pe_str& array,
                              const Tp::list<std::pair<Tp::tp_pe_str, Tp::tp_pe_str>>& pairs);
// The (index tuple, value) pairs of an array, oldest first.
std::vector<std::pair<Var::index_tuple, std::string>> array_elements(const std::string& array);
void set_php_each_variables(const std::string& key_var, const std::string& value_var,
                            const Var::index_tuple& index, const std::string& value);

// ---------------------------------------------------------------------------
// Shared by the patches that work on bytes and text

// The write check: offset + count must lie in the buffer (compared in 64
// bits). An illegal write prints "ERROR: illegal %d-byte write (%s) offset
// %d of %d-byte file %s\n" with `bytes` as the text and fails with
// "FILE: write out of bounds"; nothing has been written then.
void bounds_check_write(const patch_env& e, std::int64_t offset, std::int64_t count, std::string_view bytes);
// The read check: whether offset + count lies in the buffer.
bool read_in_bounds(const std::string& buffer, std::int64_t offset, std::int64_t count);
// The report of a read outside the buffer without a default: prints
// "ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n" and
// fails with "FILE: read out of bounds" followed by `suffix`.
[[noreturn]] void read_out_of_bounds(const std::string& file, const std::string& buffer, std::int64_t offset,
                                     std::int64_t count, const char* suffix = "");

// No buffer may grow past the longest byte string the program holds
// (Util::max_file_size): a patch whose result would be `size` bytes long
// fails naming itself before it allocates anything.
void check_result_size(const char* keyword, std::int64_t size);
[[noreturn]] void result_too_long(const char* keyword);

// The expression a search text is compiled to: a literal text when
// `exact_match` is true, else a regular expression; case folded unless
// `case_sensitive` says otherwise, `fold_by_default` deciding when it is
// absent. Compiled once per text (cached).
Regexp::regexp search_expression(const std::string& text, std::optional<bool> case_sensitive,
                                 std::optional<bool> exact_match, bool fold_by_default = true);

// The text of a 2DA value (the row text of INSERT_2DA_ROW, the value of
// SET_2DA_ENTRY and SET_2DA_ENTRY_LATER): the operand's value in decimal
// when it evaluates (tried with the conversion report off), else the text
// of a plain atom with its variables substituted; any other operand is
// evaluated again with the report on, so that its failure goes on with its
// line.
std::string value_or_text(const std::string& buffer, Load::game& g, const Tp::tp_pe& operand);

// The name a read stores into: the operand's text with its variables
// substituted.
std::string target_name(const Tp::tp_pe_str& var);

// While alive, every patch the frame runs on `buffer` is watched: just
// before the first one that does not keep the buffer (one that neither
// writes in place nor leaves the buffer alone) runs, the buffer's contents
// are kept. REPLACE_EVALUATE's patch list keeps the changes that patches
// writing in place make, and drops the results of the others.
class Replacement_watch {
 public:
  explicit Replacement_watch(const std::string& buffer);
  ~Replacement_watch();
  Replacement_watch(const Replacement_watch&) = delete;
  Replacement_watch& operator=(const Replacement_watch&) = delete;
  // The contents before the first patch that replaced the buffer, if one
  // ran.
  std::optional<std::string>& kept() { return kept_; }

 private:
  friend void watch_before(const std::string& buffer, bool replaces);
  const std::string* buffer_;
  std::optional<std::string> kept_;
};
// Called by the frame before each patch on `buffer`.
void watch_before(const std::string& buffer, bool replaces);

}  // namespace Tpwork
