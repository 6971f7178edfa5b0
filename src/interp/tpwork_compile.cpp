// COMPILE (D and BAF sources, singly or whole folders, with the mod's
// translations) and EXTEND_TOP / EXTEND_BOTTOM and their _REGEXP forms (a
// BAF source, optionally patched, put before or after the blocks of
// compiled scripts of the game).
//
// Both reach the readers and compilers only through the driver's
// callbacks, and both push translation frames that are popped on every
// path, so an action leaves the translation stack as it found it.

#include <algorithm>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/modder.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/bcs.h"
#include "scripts/dc.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// Shared

Tra_frame::~Tra_frame() {
  if (pushed_) Dc::pop_trans();
}
void Tra_frame::push_copy() {
  Dc::push_copy_trans();
  pushed_ = true;
}
void Tra_frame::push_modder() {
  Dc::push_copy_trans_modder();
  pushed_ = true;
}
void Tra_frame::pop() {
  if (!pushed_) return;
  pushed_ = false;
  Dc::pop_trans();
}

Resolving_against::Resolving_against(Load::game& g) : saved_(Dc::game_while_loading) { Dc::game_while_loading = &g; }
Resolving_against::~Resolving_against() { Dc::game_while_loading = saved_; }

namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size()) text.replace(p, from.size(), to);
  return text;
}

// A path of a TRA file with "%s" standing for the chosen language's folder.
std::string in_language(const context& c, const std::string& path) {
  return c.language ? replace_all(path, "%s", c.language->lang_dir_name) : path;
}

// The USING files of an action, in order.
void load_using(context& c, const std::vector<std::string>& files) {
  for (const std::string& f : files) c.callbacks.load_tra(c.language ? in_language(c, Var::get_string(f)) : f);
}

std::string extension_of(const std::string& file) {
  return Util::uppercase(Util::split(Case_ins::filename_basename(file)).second);
}

// The entries of a folder that are not folders, in its sorted order.
std::vector<std::string> files_of(const std::string& folder) {
  std::vector<std::string> files;
  for (const std::string& e : sorted_listing(folder)) {
    const std::string path = folder + "/" + e;
    if (!Util::is_directory(path)) files.push_back(path);
  }
  return files;
}

}  // namespace

void load_auto_tra(context& c, const std::string& source) {
  const std::string base = Util::split(Case_ins::filename_basename(source)).first;
  for (const Tp::tp_flag& f : c.file.flags)
    if (const auto* x = f.get_if<Tp::flag::AUTO_TRA>()) c.callbacks.load_tra(in_language(c, x->path) + "/" + base + ".TRA");
}

// ---------------------------------------------------------------------------
// COMPILE

namespace {

void compile_one(context& c, const std::string& file, bool evaluate) {
  Tra_frame frame;
  frame.push_copy();
  try {
    load_auto_tra(c, file);
    if (Dc::strings_from_setup_tra)
      Modder::handle_deb("SETUP_TRA", Util::sprintf("WARNING: COMPILE %s with strings from setup.tra\n", file));
    Resolving_against resolving(c.game);
    std::string name = file;
    if (evaluate) {
      // The substituted text is compiled as an inlined file. A source named
      // without a folder gets one in front, so that its compiled script is
      // still named after it.
      const bool in_folder = Arch::backslash_to_slash(file).find('/') != std::string::npos;
      name = std::string("qv#_compile_eval_buffer") + (in_folder ? "" : "/") + file;
      std::string text = Var::get_string(Util::load_file(file));
      Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name, text.size());
      Util::add_builtin_file(Arch::backslash_to_slash(name), std::move(text));
    }
    const std::string ext = extension_of(file);
    if (ext == "BAF")
      c.callbacks.compile_baf(name);
    else if (ext == "D")
      c.callbacks.load_d(name);
  } catch (...) {
    if (Util::debug_mode) Util::log_and_print("Dc.pop_trans 5246\n");
    frame.pop();
    Util::log_and_print("ERROR: compiling [%s]!\n", file);
    throw;
  }
  frame.pop();
  if (Util::debug_mode) Util::log_and_print("Dc.pop_trans 5253\n");
}

}  // namespace

void act(context& c, const Tp::action::COMPILE& a) {
  std::vector<std::string> names, tra_files;
  for (const std::string& f : a.files) names.push_back(Arch::backslash_to_slash(Var::get_string(f)));
  for (const std::string& f : a.tra_files) tra_files.push_back(Arch::backslash_to_slash(Var::get_string(f)));

  int dialogues = 0, scripts = 0;
  auto count = [&](const std::string& f) {
    const std::string ext = extension_of(f);
    if (ext == "BAF") ++scripts;
    if (ext == "D") ++dialogues;
  };
  for (const std::string& n : names) {
    if (!Util::is_directory(n)) {
      count(n);
      continue;
    }
    try {
      for (const std::string& f : files_of(n)) count(f);
    } catch (const Varnu_error&) {
    }
  }
  Util::log_and_print("Compiling ");
  if (dialogues > 0) Util::log_and_print("%d dialogue file%s ", dialogues, dialogues > 1 ? "s" : "");
  if (dialogues > 0 && scripts > 0) Util::log_and_print("and ");
  if (scripts > 0) Util::log_and_print("%d script%s ", scripts, scripts > 1 ? "s" : "");
  Util::log_and_print("...\n");

  Tra_frame frame;
  frame.push_modder();
  Dc::strings_from_setup_tra = true;
  try {
    load_using(c, tra_files);
    for (const std::string& n : names) {
      if (Util::is_directory(n)) {
        for (const std::string& f : files_of(n)) compile_one(c, f, a.evaluate);
      } else {
        compile_one(c, n, a.evaluate);
      }
    }
    Util::log_or_print("Processing %d dialogues/scripts ...\n", static_cast<int>(names.size()));
    c.callbacks.emit_dlg_files(c.game, "override");
  } catch (...) {
    // The D actions this action queued must not be compiled by a later one.
    Dc::clear_state();
    throw;
  }
}

// ---------------------------------------------------------------------------
// EXTEND_TOP, EXTEND_BOTTOM

namespace {

// Puts a name in front of the resources that may be missing while alive.
class Allowed_missing {
 public:
  explicit Allowed_missing(std::string name) : saved_(Load::allow_missing) {
    Load::allow_missing.insert(Load::allow_missing.begin(), std::move(name));
  }
  ~Allowed_missing() { Load::allow_missing = std::move(saved_); }
  Allowed_missing(const Allowed_missing&) = delete;
  Allowed_missing& operator=(const Allowed_missing&) = delete;

 private:
  std::vector<std::string> saved_;
};

// The source script: read, patched and compiled. Outside modder mode a
// source that cannot be read or compiled gives no blocks, and the error is
// counted; a failing patch fails the action in either mode.
Bcs::script extension_source(context& c, const std::string& source, const std::string& target,
                             const Tp::list<Tp::tp_patch>& patches) {
  std::string text;
  try {
    text = Util::load_file(source);
  } catch (const Varnu_error&) {
    if (Util::modder_mode) throw;
    Util::set_errors_here();
    return {};
  }
  try {
    for (const Tp::tp_patch& p : patches) process_patch1(source, c.game, text, p);
    for (const Tp::tp_patch& p : patches) c.process_patch2(source, c.game, text, p);
  } catch (...) {
    Util::log_and_print("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n", source, target);
    throw;
  }
  try {
    Resolving_against resolving(c.game);
    return c.callbacks.script_buffer(source, text);
  } catch (const Varnu_error&) {
    if (Util::modder_mode) throw;
    Util::set_errors_here();
    return {};
  }
}

template <class Extend>
void extend(context& c, const Extend& a, bool top) {
  std::string target = a.regexp ? a.target : Arch::backslash_to_slash(a.target);
  std::vector<std::string> tra_files;
  for (const std::string& f : a.tra_files) tra_files.push_back(Arch::backslash_to_slash(f));
  Util::log_and_print("Extending game scripts ...\n");
  target = Var::get_string(target);
  const std::string source = Arch::backslash_to_slash(Var::get_string(a.source));

  std::vector<std::string> targets;
  if (a.regexp) {
    targets = resources_matching(c.game, target, "extended");
    std::reverse(targets.begin(), targets.end());
  }
  if (targets.empty()) targets.push_back(target);

  Tra_frame frame;
  frame.push_modder();
  Dc::strings_from_setup_tra = true;
  load_auto_tra(c, source);
  load_using(c, tra_files);
  if (Dc::strings_from_setup_tra)
    Modder::handle_deb("SETUP_TRA", Util::sprintf("WARNING: EXTEND* %s with strings from setup.tra\n", source));

  const Bcs::script added = extension_source(c, source, target, a.patches);
  for (const std::string& n : targets) {
    const std::string upper = Util::uppercase(n);
    std::string contents;
    {
      Allowed_missing allowed(upper);
      try {
        auto [name, ext] = Util::split(upper);
        contents = Load::load_resource("EXTEND_TOP/EXTEND_BOTTOM", c.game, true, name, ext).first;
      } catch (const Varnu_error&) {
        Util::log_only("[%s] not found, treating as empty.\n", n);
        contents.clear();
      }
    }
    Bcs::script blocks = c.callbacks.script_buffer(n, contents);
    if (top)
      blocks.insert(blocks.begin(), added.begin(), added.end());
    else
      blocks.insert(blocks.end(), added.begin(), added.end());
    std::string bytes;
    Bcs::save_bcs(c.game, Bcs::output_target::ToBuffer(bytes), blocks, n);
    write_game_file("override/" + n, true, bytes);
    Util::log_or_print("Extended script [%s] with [%s]\n", n, source);
  }
}

}  // namespace

void act(context& c, const Tp::action::EXTEND_TOP& a) { extend(c, a, true); }
void act(context& c, const Tp::action::EXTEND_BOTTOM& a) { extend(c, a, false); }

}  // namespace Tpwork
