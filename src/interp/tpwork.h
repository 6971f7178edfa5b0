// Tpwork: the TP2 interpreter.
//
// What a component of a TP2 file does when it is installed: value and
// string expressions (eval_pe, eval_pe_str, eval_pe_tlk_str and their
// printers), the action frame (context::process_action: timing, dispatch,
// failure handling, the --clear-memory step) with the actions that steer a
// run or set variables, the patch frame's two entry points
// (context::process_patch2, process_patch1) with the patches that steer a
// patch list, macros, included TPA/TPH/TPP files, inlined files, LOAD_TRA
// and the standard macros. The install driver (src/installer) builds one
// context per TP2 file and runs each action of a component through it.
//
// The interpreter never reaches up into the command line: the readers of
// TP2, TPA, TPP, D and TRA files and the script and dialogue converters
// reach it as the callbacks of `handlers`, the installed-components log as
// `installed_log_queries` and its uninstall as `uninstaller`; all are
// implemented by the layer above (and by the test harness in tests/support).
//
// Adding an action or a patch kind. Each kind is a constructor of
// Tp::tp_action or Tp::tp_patch (src/tp2/tp.h). Declare its branch in
// src/interp/tpwork_kinds.h, one overload
//     void act(context& c, const Tp::action::COPY& a);
//     void patch(context& c, patch_env& e, const Tp::patch::WRITE_BYTE& p);
// and define it in the family's file (tpwork_copy.cpp, tppatch_byte.cpp,
// ...). The dispatchers pick the overload by the constructor's type; a kind
// without one fails with "KEYWORD is not available in this build". Nested
// actions run through context::process_action and nested patches through
// context::process_patch2, so they get the frames below. The read pass of a
// read kind goes into read_patch in tpwork_kinds.h the same way.
//
// Nesting. Macro launches and included files may nest 10,000 levels
// (max_nesting); one more fails naming the macro or the file. The frames
// run on a thread of their own whose stack is reserved for that depth
// (interpreter_stack_size), and every frame also checks the room left, so
// no script can overflow the stack: an entry point called from elsewhere
// moves itself onto that thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/load.h"
#include "scripts/bcs.h"
#include "scripts/dparser.h"
#include "tp2/tp.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// Program-wide state

// --clear-memory: the variable store is emptied after every action that
// completes.
inline bool clear_memory_flag = false;

// While true, an atom that names no integer prints "ERROR: cannot convert
// ..." before failing; tentative evaluations clear it while they try (use
// Tentative, which puts it back on every path).
inline bool report_int_conversion_errors = true;

// One answer to a READLN: the variable as written and the line typed.
struct readln_answer {
  std::string variable;
  std::string answer;
  bool operator==(const readln_answer&) const = default;
};
// The answers of the component being installed. Typed answers go in front
// (newest first); the install driver replaces the list with the answers
// recorded earlier, oldest first, and a replaying READLN takes the front.
// Empty between components.
inline std::deque<readln_answer> readln_answers;

struct action_macro {
  Tp::list<Tp::tp_local_decl> locals;
  Tp::list<Tp::tp_action> body;
};
struct patch_macro {
  Tp::list<Tp::tp_local_decl> locals;
  Tp::list<Tp::tp_patch> body;
};
// Macros by name; a definition replaces an earlier one of the same name.
// Neither CLEAR_MEMORY nor anything else ever empties them.
inline std::unordered_map<std::string, action_macro> action_macros;
inline std::unordered_map<std::string, patch_macro> patch_macros;

// Parsed included files by their name as written (variables substituted),
// kept for the whole run: INCLUDE and PATCH_INCLUDE parse a file once,
// REINCLUDE and PATCH_REINCLUDE parse it again.
inline std::unordered_map<std::string, Tp::list<Tp::tp_action>> included_action_images;
inline std::unordered_map<std::string, Tp::list<Tp::tp_patch>> included_patch_images;

// STATE_WHICH_SAYS loads TRA files into the top translation frame through
// this hook; the install driver sets it to its TRA loader. At start it does
// nothing.
inline std::function<void(const std::string&)> tra_loader = [](const std::string&) {};

// ---------------------------------------------------------------------------
// What the interpreter asks of the layers above

// The installed-components log (the list itself is the installer's
// Tpwork::installed_log), as MOD_IS_INSTALLED and the UNINSTALL action ask
// it.
class installed_log_queries {
 public:
  virtual ~installed_log_queries() = default;
  // The component of that mod is installed (temporarily uninstalled ones
  // count as installed).
  virtual bool already_installed(const std::string& tp2_file, int component) const = 0;
  virtual bool temporarily_uninstalled(const std::string& tp2_file, int component) const = 0;
};
// The log the interpreter asks; none means nothing is installed.
inline const installed_log_queries* log_lookup = nullptr;

class handlers;

// The uninstall of a logged component, as the UNINSTALL action asks it:
// every component installed after it is taken back first, then it is
// uninstalled (not interactively). False when that fails.
class uninstaller {
 public:
  virtual ~uninstaller() = default;
  virtual bool uninstall(Load::game& g, handlers& callbacks, const std::string& tp2_file, int component) = 0;
};
// The uninstaller the interpreter asks; none means a logged component
// cannot be uninstalled.
inline uninstaller* uninstall_lookup = nullptr;

// The command-line driver's twelve callbacks. Each one this layer has not
// been given fails naming what it would do.
class handlers {
 public:
  virtual ~handlers() = default;
  // 1. A TP2 file parsed.
  virtual Tp::tp_file parse_tp2(const std::string& file);
  // 2. A TRA or TRB file loaded into the top translation frame.
  virtual void load_tra(const std::string& file);
  // 3. A D file parsed and its actions queued for the D compiler.
  virtual void load_d(const std::string& file);
  // 4. A TPA or TPH file parsed.
  virtual Tp::list<Tp::tp_action> parse_tpa(const std::string& file);
  // 5. A TPP file parsed.
  virtual Tp::list<Tp::tp_patch> parse_tpp(const std::string& file);
  // 6. A BAF file compiled into override/.
  virtual void compile_baf(const std::string& file);
  // 7. A script text read as BAF (by the file's extension) or compiled text.
  virtual Bcs::script script_buffer(const std::string& file, const std::string& text);
  // 8. DLG bytes turned into D text.
  virtual std::string dlg_buffer(Load::game& g, const std::string& dlg, const std::string& bytes);
  // 9. D text defining one dialogue turned into DLG bytes.
  virtual std::string d_buffer(Load::game& g, const std::string& dlg, const std::string& text);
  // 10. The entries of a TRA or TRB file, not loaded.
  virtual std::vector<Dparser::tra_entry> tra_list(const std::string& file);
  // 11. Another TP2 file queued for this run.
  virtual void enqueue_tp2(const std::string& file);
  // 12. The D compiler run on its queued actions and its dialogues saved.
  virtual void emit_dlg_files(Load::game& g, const std::string& folder);
};

// ---------------------------------------------------------------------------
// Expressions

// The value of an expression: 32-bit wrapping arithmetic on `buffer` (the
// file being patched; actions pass ""). Timed under "eval_pe"; with
// --debug-value prints "Value [%s] = %ld\n" afterwards. Expressions nested
// in it are neither timed nor printed.
std::int32_t eval_pe(const std::string& buffer, Load::game& g, const Tp::tp_pe& e);
// The text of a string expression (a plain text as written, without
// substitution; EVALUATE_BUFFER substitutes; an array reference names its
// element, recording its index when it is an assignment target).
std::string eval_pe_str(const Tp::tp_pe_str& s);
// The text of a text operand: a string-table string through the string
// tables and translations, a string expression as eval_pe_str.
std::string eval_pe_tlk_str(const Load::game& g, const Tp::tp_pe_tlk_str& s);

inline bool is_true(std::int32_t v) { return v != 0; }
inline std::int32_t if_true(bool b) { return b ? 1 : 0; }

// TP2-like text of an expression (for --debug-value).
std::string pe_to_str(const Tp::tp_pe& e);
std::string pe_str_str(const Tp::tp_pe_str& s);

// Whether a file exists: an archive name "data.25..bif" (any case) asks the
// resource index, anything else the disk (an empty file exists).
bool dorv_file_exists(const std::string& name, const Key::key& k);

// Clears report_int_conversion_errors while alive and puts back what it was.
class Tentative {
 public:
  Tentative() : saved_(report_int_conversion_errors) { report_int_conversion_errors = false; }
  ~Tentative() { report_int_conversion_errors = saved_; }
  Tentative(const Tentative&) = delete;
  Tentative& operator=(const Tentative&) = delete;

 private:
  bool saved_;
};

// ---------------------------------------------------------------------------
// Labels

// The timing label of an action: its keyword, with the particulars of the
// language (every COPY form is "COPY", an inlined file "<<<<<<<<",
// OUTER_PATCH "OUTER_INNER_PATCH", PRINT "PATCH_PRINT", ACTION_IF "PATCH_IF").
const std::string& action_to_str(const Tp::tp_action& a);
// The keyword an action is written with (COPY_EXISTING, APPEND_OUTER, ...).
std::string action_keyword(const Tp::tp_action& a);
// The keyword a patch is written with (WRITE_EVALUATED_ASCII,
// DECOMPRESS_INTO_VAR, ...).
std::string patch_keyword(const Tp::tp_patch& p);

// The failure of a kind this build does not have yet.
Failure not_available(const std::string& keyword);

// ---------------------------------------------------------------------------
// The interpreter of one TP2 file

class context {
 public:
  context(Load::game& game, handlers& callbacks, Tp::tp_file file);
  context(const context&) = delete;
  context& operator=(const context&) = delete;

  Load::game& game;
  handlers& callbacks;
  // The TP2 file being installed, which every nested action receives again.
  Tp::tp_file file;
  // True while the menus run (READLN asks), false while components are put
  // back (READLN replays).
  bool interactive = true;
  // The chosen language and its position in the file's list.
  std::optional<Tp::tp_lang> language;
  int language_index = 0;

  // Runs one action in the action frame: timed under its label; when it
  // completes and --clear-memory is set, CLEAR_MEMORY follows; when it
  // fails, with --continue a warning and a counted error, otherwise exit
  // code 1, "Stopping installation because of error." and the failure goes
  // on.
  void process_action(const Tp::tp_action& a);
  void process_actions(const Tp::list<Tp::tp_action>& actions);

  // Runs one patch on `buffer` (in place; kinds that change the length
  // replace it): its read pass, then the patch timed under
  // "process_patch2". A caller that needs the unpatched bytes afterwards
  // keeps its own copy.
  void process_patch2(const std::string& file_name, Load::game& g, std::string& buffer,
                      const Tp::tp_patch& p);
  // The patches in order, each on the buffer the one before left.
  void process_patches(const std::string& file_name, Load::game& g, std::string& buffer,
                       const Tp::list<Tp::tp_patch>& patches);
};

// The read pass of one patch alone (timed under "READ_*"): the read kinds
// set their variable; every other kind does nothing.
void process_patch1(const std::string& file_name, Load::game& g, const std::string& buffer,
                    const Tp::tp_patch& p);

// Defines the built-in macro of that name (qv#factorial, qv#fix_file_size);
// "Unknown standard macro: -%s-" for any other.
void load_standard_macro(const std::string& name);

// What the flags of c's TP2 file do before each of its components: clear
// NO_IF_EVAL_BUG's flag, run ALWAYS, define the macros, LOAD standard ones.
void apply_file_flags(context& c);

// ---------------------------------------------------------------------------
// Nesting and the interpreter's stack

// How deep macro launches and included files may nest.
inline constexpr int max_nesting = 10000;

// Counts one level of macro launches and included files while alive; the
// level past max_nesting fails with "%s [%s] nested deeper than %d levels"
// (what, name, max_nesting).
class Nesting {
 public:
  Nesting(const char* what, const std::string& name);
  ~Nesting();
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};

// The stack reserved for the interpreter: max_nesting levels of the most
// stack-hungry nesting measured (a recursive macro through an IF), twice
// that under AddressSanitizer, plus room for the failure of the deepest
// level.
std::size_t interpreter_stack_size();
// The stack bytes one level of nesting is reckoned at.
std::size_t stack_per_level();
// Whether the caller runs on the interpreter's thread.
bool on_interpreter_stack();
// Runs f on the interpreter's thread (at once when already there) and
// passes on its failure.
void run_on_interpreter_stack(const std::function<void()>& f);
// Fails ("TP2 actions and patches nested too deeply for the interpreter's
// stack") when the stack left is too small for another frame; every frame
// calls it.
void check_stack();
// The deepest stack use seen on the interpreter's threads so far (bytes
// below the top), for the tests that size the stack.
std::size_t deepest_stack_use();

}  // namespace Tpwork
