// The dialogue modes of the driver: DLG arguments written as D sources
// (with coupled translation files), the comparison of two dialogues as a
// REPLACE block, and the DLG-to-D callback of the install driver.

#include <optional>
#include <string>
#include <vector>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/load.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/version.h"
#include "installer/main_run.h"
#include "scripts/dlg.h"

namespace Main {

namespace {

// Action texts re-parsed by the script compiler and printed back, their
// string references written by the emitter.
std::string reprinted(const std::string& action, const Dlg::strref_text& strrefs) {
  const Bcs::strref_printer printer = strrefs;
  return reprint_d_action(action, &printer);
}

}  // namespace

std::string handle_dlg_buffer(Load::game& g, const std::string& name, const std::string& bytes) {
  struct Switches {
    bool from = Dlg::emit_from, comments = Dlg::emit_comments, text = Dlg::emit_text;
    ~Switches() {
      Dlg::emit_from = from;
      Dlg::emit_comments = comments;
      Dlg::emit_text = text;
    }
  } saved;
  Dlg::emit_from = Dlg::emit_comments = Dlg::emit_text = false;
  const Dlg::dlg d = Dlg::load_dlg(name, bytes);
  std::string out;
  out.reserve(bytes.size());
  Dlg::emit_d(d, name, g.dialog, g.female(), out, nullptr, std::nullopt, Dlg::action_as_stored, false, false);
  return out;
}

}  // namespace Main

namespace Main::Modes {

namespace {

struct Prepared {
  std::string name;  // upper case, without extension
  Dlg::dlg dialogue;
  std::string source;  // where the resource came from
  std::string d_path;
  std::string tra_path;
};

// The D path of a dialogue: NAME.d in the output folder, or the --out
// file. An absolute --out file is taken as it is.
std::string d_path_of(const std::string& name) {
  const std::string& file = theout_file();
  if (file.empty()) return theout_folder() + "/" + name + ".d";
  if (file.front() == '/') return file;
  return theout_folder() + "/" + file;
}

// The D path with its extension replaced by ".tra".
std::string tra_path_of(const std::string& d_path) {
  const std::string path = Case_ins::backslash_to_slash(d_path);
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".tra";
  return path.substr(0, dot) + ".tra";
}

Prepared prepare(const std::string& name, Load::game& g) {
  Prepared p;
  p.name = name;
  try {
    try {
      auto [bytes, path] = Load::load_resource("DLG decompile command", g, true, name, "DLG");
      p.source = path;
      p.dialogue = Dlg::load_dlg(name, bytes);
    } catch (...) {
      Util::log_and_print("ERROR: problem loading [%s]: %s\n", name, printed_current_error());
      throw;
    }
    p.d_path = d_path_of(name);
    p.tra_path = tra_path_of(p.d_path);
  } catch (...) {
    Util::log_and_print("ERROR: problem handling [%s]: %s\n", name, printed_current_error());
    throw;
  }
  return p;
}

void emit_one(const Options& o, const Prepared& p, Load::game& g) {
  try {
    std::string tra;
    if (o.trans) Util::log_and_print("[%s] created as translation file\n", p.tra_path);
    std::string d;
    d.reserve(32768);
    if (o.d_header && o.emit_comments) {
      d += Util::sprintf("// creator  : %s (version %s)\n",
                         Util::command_line.empty() ? "varnu" : Util::command_line[0], Version::version);
      d += Util::sprintf("// argument : %s.%s\n", p.name, "DLG");
      d += Util::sprintf("// game     : %s\n", g.game_path);
      d += Util::sprintf("// source   : %s\n", p.source);
      d += Util::sprintf("// dialog   : %s\n", g.dialog_path);
      d += Util::sprintf("// dialogF  : %s\n\n", g.dialogf_path);
    }
    Dlg::emit_d(p.dialogue, p.d_path, g.dialog, g.female(), d, o.trans ? &tra : nullptr, std::nullopt, reprinted,
                o.transitive, o.toplevel);
    // Each file replaces its target only once its text is complete.
    if (theout_appends())
      output_buffer_theout(d);
    else
      Util::write_backed_up_file(p.d_path, d);
    if (o.trans) Util::write_backed_up_file(p.tra_path, tra);
  } catch (...) {
    Util::log_and_print("ERROR: problem creating [%s] from [%s]: %s\n", p.d_path, p.name, printed_current_error());
    throw;
  }
}

Dlg::dlg load_for_compare(const std::string& file, Load::game& g) {
  auto [base, ext] = Util::split(file);
  const std::string bytes = Load::load_resource("DLG compare command", g, true, base, ext).first;
  return Dlg::load_dlg(file_base_name(file), bytes);
}

}  // namespace

void dlg_files(const Options& o, Load::game& g) {
  std::vector<Prepared> all;
  for (const auto& [name, ext] : o.dlg_list) all.push_back(prepare(name, g));
  // A second pass writes complete "// from:" lists, once the first has read
  // every dialogue the EXTERN links lead to; it replaces what the first
  // wrote, and numbers the translation entries as the first did, so that
  // its translation files hold every text again.
  const int passes = o.transitive || o.full_from ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) Dlg::reset_tra_numbering();
    for (const Prepared& p : all) emit_one(o, p, g);
  }
}

void dcmp(const std::string& from, const std::string& to, Load::game& g) {
  const Dlg::dlg a = load_for_compare(from, g);
  const Dlg::dlg b = load_for_compare(to, g);
  std::string out;
  out.reserve(32768);
  Dlg::dlg_compare(out, a, b, g.dialog, g.female(), reprinted);
  output_buffer_theout(out);
}

}  // namespace Main::Modes
