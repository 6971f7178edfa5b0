// Macros (definitions, launches with their local variables), included
// TPA/TPH/TPP files and their caches, LOAD_TRA, inlined files, and the
// standard macros a TP2 file loads by name.

#include "core/arch.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"

namespace Tpwork {

namespace {

// The local bindings of one macro launch, pushed in declaration order and
// removed, one binding of each, in the same order when the launch ends,
// whether its body completes or fails.
class Locals {
 public:
  Locals() = default;
  Locals(const Locals&) = delete;
  Locals& operator=(const Locals&) = delete;
  ~Locals() {
    for (const std::string& n : names_) Var::remove_local(n);
  }
  void declare(const std::string& buffer, Load::game& g, const Tp::tp_local_decl& d) {
    d.visit(Tp::overloaded{
        [&](const Tp::local::LOCAL_SET& x) {
          const std::string name = eval_pe_str(x.var);
          const std::int32_t v = eval_pe(buffer, g, x.value);
          Var::add_local_int32(name, v);
          names_.push_back(name);
        },
        [&](const Tp::local::LOCAL_SPRINT& x) {
          const std::string name = eval_pe_str(x.var);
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

int nesting_depth = 0;

}  // namespace

Nesting::Nesting(const char* what, const std::string& name) {
  if (nesting_depth >= max_nesting)
    throw Failure(Util::sprintf("%s [%s] nested deeper than %d levels", what, name, max_nesting));
  ++nesting_depth;
}

Nesting::~Nesting() { --nesting_depth; }

// ---------------------------------------------------------------------------
// Macros

void act(context&, const Tp::action::DEFINE_ACTION_MACRO& a) {
  action_macros.insert_or_assign(a.name, action_macro{a.locals, a.body});
}

void act(context&, const Tp::action::DEFINE_PATCH_MACRO& a) {
  patch_macros.insert_or_assign(a.name, patch_macro{a.locals, a.body});
}

void act(context& c, const Tp::action::LAUNCH_ACTION_MACRO& a) {
  const std::string name = Var::get_string(a.name);
  auto it = action_macros.find(name);
  if (it == action_macros.end()) throw Failure("Unknown Macro: -" + a.name + "-");
  const action_macro m = it->second;  // the body may define the macro anew
  Nesting level("macro", name);
  Locals locals;
  for (const Tp::tp_local_decl& d : m.locals) locals.declare("", c.game, d);
  c.process_actions(m.body);
}

void patch(context& c, patch_env& e, const Tp::patch::LAUNCH_PATCH_MACRO& p) {
  const std::string name = Var::get_string(p.name);
  auto it = patch_macros.find(name);
  if (it == patch_macros.end()) throw Failure("Unknown macro: -" + p.name + "-");
  const patch_macro m = it->second;
  Nesting level("macro", name);
  Locals locals;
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
  if (!again) {
    if (auto it = cache.find(name); it != cache.end()) {
      if (Util::debug_mode) Util::log_and_print("%s is already loaded, restoring the image...\n", name);
      return it->second;
    }
  }
  if (Util::debug_mode) Util::log_and_print("Loading %s...\n", name);
  List parsed = parse(name);
  cache.insert_or_assign(name, parsed);
  return parsed;
}

void include_actions(context& c, const Tp::text_list& files, bool again) {
  for (const std::string& f : files) {
    const std::string name = Var::get_string(f);
    const Tp::list<Tp::tp_action> actions =
        image(included_action_images, name, again, [&c](const std::string& n) { return c.callbacks.parse_tpa(n); });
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
  std::vector<std::string> names;
  for (const std::string& f : a.files) names.push_back(Arch::backslash_to_slash(Var::get_string(f)));
  Util::log_and_print("loading %d tra file%s\n", static_cast<int>(names.size()), names.size() == 1 ? "" : "s");
  for (const std::string& n : names) c.callbacks.load_tra(Var::get_string(n));
}

void act(context&, const Tp::action::InlinedFile& a) {
  const std::string name = Arch::backslash_to_slash(Var::get_string(Arch::backslash_to_slash(a.name)));
  Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name, static_cast<int>(a.contents.size()));
  Util::add_builtin_file(name, a.contents);
}

// ---------------------------------------------------------------------------
// The standard macros

namespace {


Tp::tp_pe_str plain(const char* s) { return Tp::get_pe_string(s); }
Tp::tp_pe atom(const char* s) { return Tp::get_pe_int(s); }
template <class T>
Tp::list<T> one(T x) {
  return Tp::list<T>{std::move(x)};
}

// PATCH_IF NOT (qv#factorial_index = 1) BEGIN
//   SET qv#factorial_result = qv#factorial_result * qv#factorial_index
//   SET qv#factorial_index = qv#factorial_index - 1
//   LAUNCH_PATCH_MACRO qv#factorial
// END, with LOCAL_SET qv#factorial_index = qv#factorial_index.
patch_macro factorial() {
  const char* index = "qv#factorial_index";
  const char* result = "qv#factorial_result";
  Tp::list<Tp::tp_patch> then{
      Tp::patch::SET{plain(result), Tp::pe::TIMES{atom(result), atom(index)}},
      Tp::patch::SET{plain(index), Tp::pe::MINUS{atom(index), atom("1")}},
      Tp::patch::LAUNCH_PATCH_MACRO{"qv#factorial"},
  };
  Tp::tp_patch body = Tp::patch::PATCH_IF{Tp::pe::NOT{Tp::pe::EQUALS{atom(index), atom("1")}}, then, {}};
  return patch_macro{one<Tp::tp_local_decl>(Tp::local::LOCAL_SET{plain(index), atom(index)}), one(body)};
}

// Lists every game file matching %qv#fix_file_size_regexp% smaller than
// %qv#fix_file_size_min% in override/qv#removedF<category>.txt (once per
// category) and copies %qv#fix_file_size_target% over each of them.
action_macro fix_file_size() {
  const std::string list_file = "qv#removedF%qv#fix_file_size_category%.txt";
  auto copy = [](bool existing, bool regexp, bool glob, const std::string& from, const std::string& to,
                 Tp::list<Tp::tp_patch> patches, Tp::list<Tp::tp_when> when) {
    Tp::copy_spec s;
    s.existing = existing;
    s.regexp = regexp;
    s.glob = glob;
    s.files = {{from, to}};
    s.patches = std::move(patches);
    s.conditions = std::move(when);
    return Tp::tp_action(Tp::action::COPY{s});
  };
  const Tp::list<Tp::tp_when> changes{Tp::when::BUT_ONLY_IF_IT_CHANGES{}};

  Tp::tp_patch list_small = Tp::patch::PATCH_IF{
      Tp::pe::LT{atom("%SOURCE_SIZE%"), atom("%qv#fix_file_size_min%")},
      {Tp::patch::SPRINT{plain("file"), Tp::get_pe_tlk_string("%SOURCE_FILE%")},
       Tp::patch::INNER_ACTION{one<Tp::tp_action>(Tp::action::APPEND{list_file, "%file%", {}, true})}},
      {}};
  Tp::tp_patch copy_over = Tp::patch::FOR{
      one<Tp::tp_patch>(Tp::patch::SET{plain("i"), atom("0")}),
      Tp::pe::LT{atom("%i%"), atom("%qv#fix_file_size_list%")},
      one<Tp::tp_patch>(Tp::patch::SET{plain("i"), Tp::pe::PLUS{atom("%i%"), atom("1")}}),
      {Tp::patch::READ_2DA_ENTRY_FORMER{"qv#fix_file_size_list", atom("%i%"), atom("0"), "old"},
       Tp::patch::INNER_ACTION{one(copy(true, false, false, "%qv#fix_file_size_target%", "override/%old%", {}, {}))}}};
  Tp::list<Tp::tp_action> then{
      Tp::action::InlinedFile{"qv#fix_file_size_base.txt", " "},
      copy(false, false, false, "qv#fix_file_size_base.txt", "override/" + list_file, {}, {}),
      copy(true, true, true, "%qv#fix_file_size_regexp%", "override", one(list_small), changes),
      copy(true, false, false, list_file, "override",
           {Tp::patch::READ_2DA_ENTRIES_NOW{"qv#fix_file_size_list", atom("1")}, copy_over}, changes),
  };
  Tp::tp_action body =
      Tp::action::ACTION_IF{Tp::pe::NOT{Tp::pe::FILE_EXISTS_IN_GAME{plain(list_file.c_str())}}, then, {}};
  Tp::list<Tp::tp_local_decl> locals{
      Tp::local::LOCAL_SPRINT{plain("file"), Tp::get_pe_tlk_string("")},
      Tp::local::LOCAL_SPRINT{plain("old"), Tp::get_pe_tlk_string("")},
      Tp::local::LOCAL_SET{plain("i"), atom("0")},
  };
  return action_macro{locals, one(body)};
}

}  // namespace

void load_standard_macro(const std::string& name) {
  // Built once and shared by every later definition.
  static const patch_macro the_factorial = factorial();
  static const action_macro the_fix_file_size = fix_file_size();
  if (name == "qv#factorial")
    patch_macros.insert_or_assign(name, the_factorial);
  else if (name == "qv#fix_file_size")
    action_macros.insert_or_assign(name, the_fix_file_size);
  else
    throw Failure("Unknown standard macro: -" + name + "-");
}

}  // namespace Tpwork
