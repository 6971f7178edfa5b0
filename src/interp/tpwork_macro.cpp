// Macros (definitions, launches with their local variables), included
// TPA/TPH/TPP files and their caches, LOAD_TRA, inlined files, and the
// standard macros a TP2 file loads by name.

#include "core/arch.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "tp2/tparser.h"

namespace Tpwork {

namespace {

// The local bindings of one macro launch, pushed in declaration order and
// removed, one binding of each, in the same order when the launch ends,
// whether its body completes or fails.
class Locals {
 public:
  Locals() = default;
  // Not copyable, because a copy would hold the same names and its destructor would remove each
  // binding a second time, taking away one that belongs to an outer launch.
  Locals(const Locals&) = delete;
  Locals& operator=(const Locals&) = delete;
  ~Locals() {
    // A name declared twice in one macro stands twice in the list, so both of its bindings go and
    // the caller's own value shows again.
    for (const std::string& n : names_) Var::remove_local(n);
  }
  // Evaluates the name, then the value, then adds the binding, and notes the name last. If an
  // evaluation throws, no binding was added and none is noted, so the destructor removes just what
  // earlier declarations added. Later declarations can use the values of earlier ones.
  void declare(const std::string& buffer, Load::game& g, const Tp::tp_local_decl& d) {
    d.visit(Tp::overloaded{
        [&](const Tp::local::LOCAL_SET& x) {
          const std::string name = eval_pe_str(x.var);
          // Evaluated before the new binding exists, so a declaration such as x = x copies the
          // caller's value into the local. qv#factorial relies on this: with index 3 and result 1,
          // the first launch makes the result 3 and sets its local index to 2, the second copies
          // that 2, makes the result 6 and sets its own to 1, and the third copies 1 and stops.
          // The caller's index is still 3.
          const std::int32_t v = eval_pe(buffer, g, x.value);
          Var::add_local_int32(name, v);
          names_.push_back(name);
        },
        [&](const Tp::local::LOCAL_SPRINT& x) {
          const std::string name = eval_pe_str(x.var);
          // The text is looked up with the game's strings at hand, then its variables are expanded
          // once, here. LOCAL_TEXT_SPRINT below differs only in taking its text without the game.
          const std::string v = Var::get_string(eval_pe_tlk_str(g, x.value));
          Var::add_local_string(name, v);
          names_.push_back(name);
        },
        [&](const Tp::local::LOCAL_TEXT_SPRINT& x) {
          const std::string name = eval_pe_str(x.var);
          const std::string v = Var::get_string(eval_pe_str(x.value));
          Var::add_local_string(name, v);
          names_.push_back(name);
        },
    });
  }

 private:
  std::vector<std::string> names_;
};

// One count for macros and included files together, so a macro that includes a file that launches
// the macro again is also stopped.
int nesting_depth = 0;

}  // namespace

// Lets max_nesting levels be open at once and throws on the next one. The check comes before the
// increment because a constructor that throws gets no destructor call, and the count would
// otherwise stay one too high.
Nesting::Nesting(const char* what, const std::string& name) {
  if (nesting_depth >= max_nesting)
    throw Failure(Util::sprintf("%s [%s] nested deeper than %d levels", what, name, max_nesting));
  ++nesting_depth;
}

Nesting::~Nesting() { --nesting_depth; }

// ---------------------------------------------------------------------------
// Macros

void act(context&, const Tp::action::DEFINE_ACTION_MACRO& a) {
  // A later definition under the same name replaces the earlier one. The body is only stored here;
  // its locals are evaluated anew at each launch.
  action_macros.insert_or_assign(a.name, action_macro{a.locals, a.body});
}

void act(context&, const Tp::action::DEFINE_PATCH_MACRO& a) {
  patch_macros.insert_or_assign(a.name, patch_macro{a.locals, a.body});
}

// Looks up the expanded name, while the failure message shows the name as written. The level is
// taken before the locals are declared, so a launch that is too deep fails without adding
// bindings. On the way out the locals go first, then the level, also when a declaration or the
// body throws.
void act(context& c, const Tp::action::LAUNCH_ACTION_MACRO& a) {
  const std::string name = Var::get_string(a.name);
  auto it = action_macros.find(name);
  if (it == action_macros.end()) throw Failure("Unknown Macro: -" + a.name + "-");
  const action_macro m = it->second;  // the body may define the macro anew
  Nesting level("macro", name);
  Locals locals;
  // An action has no file under patch, so the values are evaluated with an empty buffer.
  for (const Tp::tp_local_decl& d : m.locals) locals.declare("", c.game, d);
  c.process_actions(m.body);
}

void patch(context& c, patch_env& e, const Tp::patch::LAUNCH_PATCH_MACRO& p) {
  const std::string name = Var::get_string(p.name);
  auto it = patch_macros.find(name);
  if (it == patch_macros.end()) throw Failure("Unknown macro: -" + p.name + "-");
  // A copy for the same reason as in the action launch: replacing the table's entry while the body
  // runs must not change the list being run.
  const patch_macro m = it->second;
  Nesting level("macro", name);
  Locals locals;
  // Values are computed from the buffer as it stands at the launch, before the first patch of the
  // body runs.
  for (const Tp::tp_local_decl& d : m.locals) locals.declare(e.buffer, e.game, d);
  c.process_patches(e.file, e.game, e.buffer, m.body);
}

// ---------------------------------------------------------------------------
// Included files

namespace {

// The parsed file from the run's cache, or parsed now (always, `again`)
// and kept.
template <class List, class Parse>
List image(std::unordered_map<std::string, List>& cache, const std::string& name, bool again, Parse parse) {
  // With `again` the cache is not consulted, but the new parse still replaces the entry, so later
  // plain includes get the fresh list. If the parse throws, the old entry stays.
  if (!again) {
    if (auto it = cache.find(name); it != cache.end()) {
      if (Util::debug_mode) Util::log_and_print("%s is already loaded, restoring the image...\n", name);
      // Returned by value, so a file that reincludes itself can replace the cache entry while the
      // outer run goes on with its own list. Including a file twice parses it once but runs it
      // twice.
      return it->second;
    }
  }
  if (Util::debug_mode) Util::log_and_print("Loading %s...\n", name);
  List parsed = parse(name);
  cache.insert_or_assign(name, parsed);
  return parsed;
}

// Takes the files one by one: a name is expanded only after the file before it has run, so an
// earlier file can set a variable used in a later name.
void include_actions(context& c, const Tp::text_list& files, bool again) {
  for (const std::string& f : files) {
    const std::string name = Var::get_string(f);
    const Tp::list<Tp::tp_action> actions =
        image(included_action_images, name, again, [&c](const std::string& n) { return c.callbacks.parse_tpa(n); });
    // Opened after parsing and closed before the next file, so files in one list do not add up;
    // only files that include one another do. A file that includes itself without end fails here.
    Nesting level("file", name);
    c.process_actions(actions);
  }
}

void include_patches(context& c, patch_env& e, const Tp::text_list& files, bool again) {
  for (const std::string& f : files) {
    const std::string name = Var::get_string(f);
    const Tp::list<Tp::tp_patch> patches =
        image(included_patch_images, name, again, [&c](const std::string& n) { return c.callbacks.parse_tpp(n); });
    Nesting level("file", name);
    c.process_patches(e.file, e.game, e.buffer, patches);
  }
}

}  // namespace

void act(context& c, const Tp::action::INCLUDE& a) { include_actions(c, a.files, false); }
void act(context& c, const Tp::action::REINCLUDE& a) { include_actions(c, a.files, true); }
void patch(context& c, patch_env& e, const Tp::patch::PATCH_INCLUDE& p) { include_patches(c, e, p.files, false); }
void patch(context& c, patch_env& e, const Tp::patch::PATCH_REINCLUDE& p) { include_patches(c, e, p.files, true); }

// ---------------------------------------------------------------------------
// Translations and inlined files

void act(context& c, const Tp::action::LOAD_TRA& a) {
  // All names are expanded before the first load, which gives the count for the message. Each is
  // expanded once more as it is loaded, so a variable whose value names another variable is
  // followed one step further.
  std::vector<std::string> names;
  for (const std::string& f : a.files) names.push_back(Arch::backslash_to_slash(Var::get_string(f)));
  Util::log_and_print("loading %d tra file%s\n", static_cast<int>(names.size()), names.size() == 1 ? "" : "s");
  for (const std::string& n : names) c.callbacks.load_tra(Var::get_string(n));
}

void act(context&, const Tp::action::InlinedFile& a) {
  // Slashes are turned both before and after the expansion: first those in the name as written,
  // then those that came in with a variable's value.
  const std::string name = Arch::backslash_to_slash(Var::get_string(Arch::backslash_to_slash(a.name)));
  Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name, static_cast<int>(a.contents.size()));
  Util::add_builtin_file(name, a.contents);
}

// ---------------------------------------------------------------------------
// The standard macros

namespace {

// The built-in file of the standard macros, parsed once, the first time a
// TP2 file loads one of them.
constexpr const char* standard_macro_file = "varnu_standard_macros.tpa";

// qv#factorial: a caller sets qv#factorial_index to n and
// qv#factorial_result to 1; afterwards the result holds n! and the index is
// unchanged.
//
// qv#fix_file_size: lists every game file matching %qv#fix_file_size_regexp%
// smaller than %qv#fix_file_size_min% in override/qv#removedF<category>.txt
// (once per category) and copies %qv#fix_file_size_target% over each.
constexpr const char* standard_macro_text = R"(
DEFINE_PATCH_MACRO qv#factorial BEGIN
  LOCAL_SET qv#factorial_index = qv#factorial_index
  PATCH_IF NOT (qv#factorial_index = 1) BEGIN
    SET qv#factorial_result = qv#factorial_result * qv#factorial_index
    SET qv#factorial_index = qv#factorial_index - 1
    LAUNCH_PATCH_MACRO qv#factorial
  END
END

DEFINE_ACTION_MACRO qv#fix_file_size BEGIN
  LOCAL_SPRINT file ~~
  LOCAL_SPRINT old ~~
  LOCAL_SET i = 0
  ACTION_IF NOT FILE_EXISTS_IN_GAME ~qv#removedF%qv#fix_file_size_category%.txt~ BEGIN
<<<<<<<< qv#fix_file_size_base.txt
 >>>>>>>>
    COPY ~qv#fix_file_size_base.txt~ ~override/qv#removedF%qv#fix_file_size_category%.txt~
    COPY_EXISTING_REGEXP GLOB ~%qv#fix_file_size_regexp%~ ~override~
      PATCH_IF %SOURCE_SIZE% < %qv#fix_file_size_min% BEGIN
        SPRINT file ~%SOURCE_FILE%~
        INNER_ACTION BEGIN
          APPEND ~qv#removedF%qv#fix_file_size_category%.txt~ ~%file%~
        END
      END
      BUT_ONLY_IF_IT_CHANGES
    COPY_EXISTING ~qv#removedF%qv#fix_file_size_category%.txt~ ~override~
      READ_2DA_ENTRIES_NOW ~qv#fix_file_size_list~ 1
      FOR (SET i = 0; %i% < %qv#fix_file_size_list%; SET i = %i% + 1) BEGIN
        READ_2DA_ENTRY_FORMER ~qv#fix_file_size_list~ %i% 0 old
        INNER_ACTION BEGIN
          COPY_EXISTING ~%qv#fix_file_size_target%~ ~override/%old%~
        END
      END
      BUT_ONLY_IF_IT_CHANGES
  END
END
)";

struct Standard_macros {
  std::unordered_map<std::string, patch_macro> patches;
  std::unordered_map<std::string, action_macro> actions;
};

// The static is built at the first call. Should parsing throw, it stays unbuilt and the next call
// tries again.
const Standard_macros& standard_macros() {
  static const Standard_macros m = [] {
    // Must come before the parse below, which opens the text by this file name.
    Util::add_builtin_file(standard_macro_file, standard_macro_text);
    Standard_macros r;
    // Picks out the macro definitions at the top level of the text; the actions are read, not run.
    for (const Tp::tp_action& a : Tparser::parse_tpa_file(Util::File(standard_macro_file))) {
      if (const auto* d = a.get_if<Tp::action::DEFINE_PATCH_MACRO>())
        r.patches.insert_or_assign(d->name, patch_macro{d->locals, d->body});
      if (const auto* d = a.get_if<Tp::action::DEFINE_ACTION_MACRO>())
        r.actions.insert_or_assign(d->name, action_macro{d->locals, d->body});
    }
    return r;
  }();
  return m;
}

}  // namespace

// Copies the definition into the run's own table, where it replaces a macro already defined under
// that name. Patch macros are searched first, so a name held by both tables would give the patch
// macro alone.
void load_standard_macro(const std::string& name) {
  const Standard_macros& m = standard_macros();
  if (auto it = m.patches.find(name); it != m.patches.end())
    patch_macros.insert_or_assign(name, it->second);
  else if (auto it = m.actions.find(name); it != m.actions.end())
    action_macros.insert_or_assign(name, it->second);
  else
    throw Failure("Unknown standard macro: -" + name + "-");
}

void apply_file_flags(context& c) {
  // Flags take effect in the order they are written: the actions of an ALWAYS run on the spot and
  // can launch macros defined or loaded by flags above it, but not those of flags below. Kinds of
  // flag not named here are passed over.
  for (const Tp::tp_flag& fl : c.file.flags) {
    fl.visit(Tp::overloaded{
        [](const Tp::flag::NO_IF_EVAL_BUG&) { Tp::if_eval_bug = false; },
        [&](const Tp::flag::ALWAYS& x) { c.process_actions(x.actions); },
        [](const Tp::flag::DEFINE_ACTION_MACRO& x) {
          action_macros.insert_or_assign(x.name, action_macro{x.locals, x.body});
        },
        [](const Tp::flag::DEFINE_PATCH_MACRO& x) {
          patch_macros.insert_or_assign(x.name, patch_macro{x.locals, x.body});
        },
        [](const Tp::flag::LOAD& x) {
          for (const std::string& name : x.macros) load_standard_macro(name);
        },
        [](const auto&) {},
    });
  }
}

}  // namespace Tpwork
