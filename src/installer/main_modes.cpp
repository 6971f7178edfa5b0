// The workbench modes of the driver: archive index listings and changes,
// string-table listings, searches and merges, resource extraction and
// search, effect listings, the byte and string-table comparisons, the
// text patches of compiled scripts, and scripts compiled from BAF and
// printed back from BCS.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "core/case_ins.h"
#include "core/eff_table.h"
#include "core/key.h"
#include "core/load.h"
#include "core/regexp.h"
#include "core/tlk.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "installer/main_run.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "scripts/bcslexer.h"
#include "scripts/bcsparser.h"
#include "scripts/dc.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"
#include "scripts/diff.h"

namespace Main::Modes {

namespace {

// The writer the listing services print through.
void to_theout(const std::string& text) { output_theout(text); }

std::vector<Regexp::regexp> compile_all(const std::vector<std::string>& patterns) {
  std::vector<Regexp::regexp> res;
  res.reserve(patterns.size());
  for (const auto& p : patterns) res.push_back(Regexp::compile(p));
  return res;
}

bool any_matches(const std::vector<Regexp::regexp>& res, std::string_view text) {
  for (const auto& r : res)
    if (Regexp::search_forward(r, text, 0)) return true;
  return false;
}

// " ~TEXT~ [SOUND]": an entry as a TRA value.
std::string tra_value(const Tlk::tlk_entry& e) {
  std::string s = " " + Tlk::varnu_quotify(e.text);
  if (!e.sound.empty()) s += " [" + e.sound + "]";
  return s;
}

void show_string(const Load::game& g, std::int64_t i) {
  const Tlk::tlk* f = g.female();
  if (f && i >= 0 && i < static_cast<std::int64_t>(f->size()) && i < static_cast<std::int64_t>(g.dialog.size()) &&
      !(*f)[i].text.empty() && (*f)[i].text != g.dialog[i].text) {
    Util::Out_channel::std_out().printf("String #%d is %s (MALE)\nString #%d is %s (FEMALE)\n", i,
                                        Tlk::pretty_print(g.dialog, i), i, Tlk::pretty_print(*f, i));
  } else {
    Util::Out_channel::std_out().printf("String #%d is %s\n", i, Tlk::pretty_print(g.dialog, i));
  }
  Util::Out_channel::std_out().flush();
}

std::int64_t last_entry(const Load::game& g) { return static_cast<std::int64_t>(g.dialog.size()) - 1; }

}  // namespace

void traify_tlk(Options& o, Load::game& g) {
  std::int64_t lo = o.min.value_or(0);
  std::int64_t hi = o.max ? *o.max : last_entry(g);
  auto res = compile_all(o.strfind);
  // The expressions filter this listing; the search mode after it has
  // nothing left to print.
  o.strfind.clear();
  const Tlk::tlk* f = g.female();
  lo = std::max<std::int64_t>(lo, 0);
  hi = std::min<std::int64_t>(hi, last_entry(g));
  for (std::int64_t i = lo; i <= hi; ++i) {
    const Tlk::tlk_entry& e = g.dialog[i];
    if (!res.empty() && !any_matches(res, e.text)) continue;
    std::string line = Util::sprintf("@%-5d =", i + o.traify_num) + tra_value(e);
    if (f && i < static_cast<std::int64_t>(f->size())) {
      const Tlk::tlk_entry& fe = (*f)[i];
      if (fe.text != e.text || fe.sound != e.sound) line += tra_value(fe);
    }
    line += "\n";
    output_theout(line);
  }
}

void cmp(const std::string& from, const std::string& to) {
  std::string a = Util::load_file(from);
  const std::string b = Util::load_file(to);
  const std::int64_t la = static_cast<std::int64_t>(a.size()), lb = static_cast<std::int64_t>(b.size());
  std::string out = Util::sprintf("// patches to turn [%s] into [%s]\n", from, to);
  if (la != lb) out += Util::sprintf("\t//[%s] is %d bytes while [%s] is %d bytes\n", from, la, to, lb);
  if (la < lb) {
    out += Util::sprintf("\tINSERT_BYTES 0x%x 0x%x\n", la, lb - la);
    a.append(static_cast<std::size_t>(lb - la), '\0');
  } else if (la > lb) {
    out += Util::sprintf("\tDELETE_BYTES 0x%x 0x%x\n", lb, la - lb);
    a.resize(static_cast<std::size_t>(lb));
  }
  for (std::int64_t i = 0; i < lb; ++i) {
    if (a[i] == b[i]) continue;
    int c = static_cast<unsigned char>(b[i]);
    out += Util::sprintf("\tWRITE_BYTE 0x%x %d // 0x%02x", i, c, c);
    if (c > 32 && c < 128) out += Util::sprintf(" == %c", static_cast<char>(c));
    out += "\n";
  }
  output_theout(out);
}

namespace {

std::string load_script(const std::string& name, const char* purpose, Load::game& g) {
  auto [base, ext] = Util::split(name);
  return Load::load_resource(purpose, g, true, base, ext).first;
}

}  // namespace

void bcmp(const std::string& from, const std::string& to, Load::game& g) {
  try {
    const std::string a = load_script(from, "BCS patch command", g);
    const std::string patch_file = to + ".patch";
    const std::string b = load_script(to, "BCS patch command", g);
    Diff::create_patch(a, b, patch_file, 20);
    print_theout("// TP2 patch to turn %s into %s.  For example using:\n", from, to);
    print_theout("COPY_EXISTING ~%s~ ~override/%s~\n", from, from);
    print_theout("\tAPPLY_BCS_PATCH ~%s~\n", patch_file);
  } catch (const std::exception& e) {
    Util::Out_channel::std_out().printf("Failed to create patch for [%s] to [%s] : %s\n", from, to, printed_error(e));
    Util::Out_channel::std_out().flush();
  }
}

void bcmp_patch(const std::string& orig, const std::string& patch, Load::game& g) {
  try {
    const std::string text = load_script(orig, "BCS patch compare command", g);
    const std::string diff = load_script(patch, "BCS patch compare command", g);
    Diff::patch_outcome r = Diff::do_patch(text, diff, true);
    // A patch that does not apply whole writes nothing.
    if (r.failed > 0) {
      Util::log_and_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch, r.failed);
      throw Failure("Cannot Apply Patch");
    }
    if (r.already_applied > 0)
      Util::log_and_print("WARNING: %d chunks in patch file %s already applied.\n", r.already_applied, patch);
    if (r.text == text) {
      Util::log_and_print("File %s unchanged by patch %s.\n", orig, patch);
    } else {
      // Replaced only once complete.
      const std::string out = Case_ins::backslash_to_slash(orig + ".new");
      Util::write_file(out, r.text);
      Util::log_and_print("Saving new file to %s\n", out);
    }
  } catch (const std::exception& e) {
    Util::Out_channel::std_out().printf("Failed to patch file [%s] with patch [%s] : %s\n", orig, patch,
                                        printed_error(e));
    Util::Out_channel::std_out().flush();
  }
}

void tlkcmp(const Options& o) {
  const std::string& from = *o.tlkcmp_from;
  const std::string& to = *o.tlkcmp_to;
  Tlk::tlk f = Tlk::load_tlk(from);
  Tlk::tlk t = Tlk::load_tlk(to);
  if (f.size() != t.size())
    Util::log_and_print("WARNING: %s has %d entries, %s has %d entries\n", from, f.size(), to, t.size());
  std::int64_t common = static_cast<std::int64_t>(std::min(f.size(), t.size()));
  std::int64_t lo = std::max<std::int64_t>(o.min.value_or(0), 0);
  std::int64_t hi = std::min<std::int64_t>(o.max ? *o.max : common - 1, common - 1);
  std::vector<std::int64_t> changed;
  for (std::int64_t i = lo; i <= hi; ++i)
    if (f[i].text != t[i].text || f[i].sound != t[i].sound) changed.push_back(i);
  std::string out = "// TP2 File\n";
  for (auto i : changed) {
    if (o.tlkcmp_use_strings)
      out += Util::sprintf("\tSTRING_SET %s @%d\n", Tlk::varnu_quotify(f[i].text), i + 1000000);
    else
      out += Util::sprintf("\tSTRING_SET %d @%d\n", i, i + 1000000);
  }
  output_theout(out);
  flush_theout();
  out = "\n// TRA File\n";
  for (auto i : changed) out += Util::sprintf("@%d = ~%s~ [%s]\n", i + 1000000, t[i].text, t[i].sound);
  output_theout(out);
}

void strings(const Options& o, const Load::game& g) {
  if (!o.min && !o.max) {
    for (int i : o.strings) show_string(g, i);
    return;
  }
  std::int64_t lo = o.min.value_or(0);
  std::int64_t hi = o.max ? *o.max : last_entry(g);
  for (std::int64_t i = lo; i <= hi; ++i) show_string(g, i);
}

void strfind(const Options& o, const Load::game& g) {
  auto res = compile_all(o.strfind);
  for (std::size_t i = 0; i < g.dialog.size(); ++i)
    if (any_matches(res, g.dialog[i].text))
      Util::Out_channel::std_out().printf("String #%d is %s\n", i, Tlk::pretty_print(g.dialog, i));
  Util::Out_channel::std_out().flush();
}

void list_biffs(const Load::game& g) { Key::list_biff(g.key, to_theout); }
void list_files(const Load::game& g) { Key::list_key(g.key, to_theout); }
void list_biff_contents(const Options& o, const Load::game& g) { Key::list_biff_contents(g.key, to_theout, o.biff); }

void biff_type(const Options& o, Load::game& g) {
  if (o.biff_type.empty() || (o.biff_str.empty() && !o.biff_value_at)) {
    Util::log_and_print(
        "WARNING: Please specify both --biff-type EXT and (--biff-str STRING or --biff-short-at OFFSET)\n");
    return;
  }
  if (!o.biff_str.empty()) {
    Load::search_biff_contents(g, to_theout, o.biff_type, o.biff_str);
    return;
  }
  const std::int64_t off = *o.biff_value_at;
  const std::int64_t v = o.biff_value;
  const int width = v > 65535 ? 4 : v > 255 ? 2 : 1;
  Load::search_biff_contents_fun(g, to_theout, o.biff_type, [=](const std::string& bytes) {
    if (!Util::range_ok(off, width, static_cast<std::int64_t>(bytes.size()))) return false;
    std::int64_t got = width == 4 ? Util::int_of_str_off(bytes, off)
                       : width == 2 ? Util::short_of_str_off(bytes, off)
                                    : Util::byte_of_str_off(bytes, off);
    return got == v;
  });
}

namespace {

// The bytes, folded as the case-blind matcher folds them, that every match
// of the pattern must begin with; empty when that cannot be told from the
// pattern. Only plain bytes before the first special one count, less the
// last of them when a repeat follows it.
std::string required_prefix(std::string_view pattern) {
  if (pattern.find("\\|") != std::string_view::npos) return {};
  std::string out;
  for (char c : pattern) {
    if (std::string_view("\\.[]*+?^$").find(c) != std::string_view::npos) {
      if ((c == '*' || c == '?' || c == '+') && !out.empty()) out.pop_back();
      break;
    }
    out.push_back(static_cast<char>(Util::lower_byte(static_cast<unsigned char>(c))));
  }
  return out;
}

// The names NAME.EXT of the index's resources, looked up by pattern. A
// pattern with a plain beginning is tried only on the names that begin so,
// found by binary search in a table of the folded names (built once, when a
// second such pattern comes); any other is tried on every name. Matches
// come in index order either way.
class Candidates {
 public:
  explicit Candidates(const Key::key& k) : k_(k) {}

  std::string name(std::size_t i) {
    const Key::resource& r = k_.resources[i];
    return r.res_name + "." + ext_of(r.res_type);
  }

  std::vector<std::size_t> matching(const Regexp::regexp& re, const std::string& prefix) {
    std::vector<std::size_t> hits;
    std::string text;
    auto test = [&](std::size_t i) {
      text = name(i);
      if (Regexp::string_match(re, text, 0)) hits.push_back(i);
    };
    // One pattern is tried on every name as fast as the table is built: the
    // table pays from the second pattern with a plain beginning on.
    if (prefix.empty() || ++prefixed_ < 2) {
      for (std::size_t i = 0; i < k_.resources.size(); ++i) test(i);
      return hits;
    }
    sort();
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), prefix,
                               [](const Folded& f, const std::string& p) { return f.text < p; });
    for (; it != sorted_.end() && it->text.compare(0, prefix.size(), prefix) == 0; ++it) test(it->index);
    std::sort(hits.begin(), hits.end());
    return hits;
  }

 private:
  struct Folded {
    std::string text;  // the name, folded as the case-blind matcher folds
    std::uint32_t index;
  };

  const std::string& ext_of(int code) {
    auto it = exts_.find(code);
    if (it == exts_.end()) it = exts_.emplace(code, Key::ext_of_key(code)).first;
    return it->second;
  }
  void sort() {
    if (!sorted_.empty() || k_.resources.empty()) return;
    sorted_.reserve(k_.resources.size());
    for (std::size_t i = 0; i < k_.resources.size(); ++i) {
      std::string t = name(i);
      for (char& c : t) c = static_cast<char>(Util::lower_byte(static_cast<unsigned char>(c)));
      sorted_.push_back({std::move(t), static_cast<std::uint32_t>(i)});
    }
    std::sort(sorted_.begin(), sorted_.end(), [](const Folded& a, const Folded& b) {
      int c = a.text.compare(b.text);
      return c != 0 ? c < 0 : a.index < b.index;
    });
  }

  const Key::key& k_;
  std::unordered_map<int, std::string> exts_;
  std::vector<Folded> sorted_;
  int prefixed_ = 0;  // patterns with a plain beginning so far
};

// Extracts one resource into the output folder.
void extract(Load::game& g, const std::string& name) {
  auto [base, ext] = Util::split(name);
  std::string out = theout_folder() + "/" + name;
  try {
    // The name comes from the index: one that would reach outside the
    // output folder is never used as a path.
    if (!Load::index_name_is_safe(name)) throw Failure("unsafe resource name in the index");
    std::string ue = Util::uppercase(ext);
    std::string from;
    if (ue == "IDS" || ue == "2DA") {
      auto [text, path] = Load::load_resource("--biff-get", g, false, base, ext);
      // Read whole first, written through a temporary: a failure leaves
      // the target as it was.
      Util::Atomic_file f(out, false);
      f.write(text);
      Util::commit_backed_up(f);
      from = path;
    } else {
      from = Load::copy_resource(g, base, ext, out);
    }
    Util::log_and_print("[%s] created from [%s]\n", out, from);
  } catch (const std::exception& e) {
    Util::Out_channel::std_out().printf("[%s] --biff-get error: %s\n", name, printed_error(e));
    Util::Out_channel::std_out().flush();
  }
}

}  // namespace

void biff_get(const Options& o, Load::game& g) {
  Candidates names(g.key);
  for (const auto& pattern : o.biff_get) {
    try {
      Regexp::regexp re = Regexp::compile_case_fold(pattern);
      std::vector<std::size_t> hits = names.matching(re, required_prefix(pattern));
      for (std::size_t i : hits) extract(g, names.name(i));
      if (hits.empty()) Util::log_and_print("\nNo matches for: %s\n", pattern);
    } catch (const std::exception& e) {
      Util::log_and_print("\nERROR: %s\n", printed_error(e));
    }
  }
}

namespace {

// The index is written whole into the working folder; it replaces the old
// one only once complete. With a backup folder set the old one is kept.
void write_key(const Key::key& k) {
  if (Util::backup_dir) Util::backup_if_extant("CHITIN.KEY");
  Key::save_key(k, std::string("CHITIN.KEY"));
}

}  // namespace

namespace {

// "data/" + folder + ".bif" must stay inside the data folder.
void check_archive_name(const std::string& folder) {
  std::string name = Case_ins::backslash_to_slash(folder);
  std::int64_t depth = 0;
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    std::string_view part(name.data() + at, slash - at);
    if (part == "..") --depth;
    else if (!part.empty() && part != ".") ++depth;
    if (depth < 0 || (slash == name.size() && depth == 0))
      throw Failure(Util::sprintf("--make-biff [%s]: the archive [data/%s.bif] would not lie in the data folder",
                                  folder, folder));
    at = slash + 1;
  }
}

}  // namespace

void make_biff(const std::string& folder, Load::game& g) {
  check_archive_name(folder);
  std::vector<std::string> files;
  for (const auto& e : Util::list_of_files_in_directory(folder)) {
    std::string path = folder + "/" + e;
    struct stat st;
    if (Case_ins::unix_stat(path, &st) != 0) {
      // A name the file layer cannot reach (one holding a backslash, say)
      // is left out, and said so; the rest of the folder still goes in.
      Util::log_and_print("WARNING: [%s] cannot be read under that name (%s); it is not included\n", path,
                          std::strerror(errno));
      continue;
    }
    if (S_ISREG(st.st_mode)) files.push_back(path);
  }
  // In the order the folder itself lists its entries.
  std::reverse(files.begin(), files.end());
  if (files.empty()) return;
  g.key_mod = true;
  g.key = Biff::save_biff(g.key, "data/" + folder + ".bif", files, write_key);
  // The new index renumbers archives and may rewrite one that is open: the
  // archives opened under the old index are closed and opened afresh.
  g.loaded_biffs.clear();
  write_key(g.key);
}

void remove_biff(const std::string& biff, Load::game& g) {
  g.key_mod = true;
  g.key = Key::remove_biff(g.key, biff);
  g.loaded_biffs.clear();
  write_key(g.key);
}

void list_eff(const Options& o, Load::game& g) {
  for (const auto& res : o.eff_list) {
    auto [base, ext] = Util::split(res);
    std::string type = Util::uppercase(ext);
    auto [bytes, path] = Load::load_resource("list effects command", g, true, base, ext);
    print_theout("[%s] has effects:\n", res);
    std::vector<Load::eff> effs = type == "EFF" ? Load::eff_of_eff(bytes) : Load::eff_of_spl_itm(bytes);
    for (const auto& e : effs) {
      const std::string& name = Eff_table::name_of_opcode(e.opcode);
      if (e.opcode == 139)
        print_theout("\t%s %s #%d\n", name, Tlk::pretty_print(g.dialog, e.parameter1), e.parameter1);
      else if (e.opcode == 101)
        print_theout("\t%s (%s)\n", name, Eff_table::name_of_opcode(e.parameter2));
      else
        print_theout("\t%s\n", name);
    }
  }
}

namespace {

// The largest table --make-tlk builds: far beyond any game's, and small
// enough that a mistyped number cannot claim all memory.
constexpr std::int64_t max_made_tlk = std::int64_t{1} << 24;

}  // namespace

void make_tlk(const Options& o, Load::game& g) {
  // Read in list order (the file given last first); applied in command-line
  // order, so that the last definition of the file given last wins.
  std::vector<std::vector<Dparser::tra_entry>> files;
  std::int64_t size = 1;
  for (const auto& file : o.make_tlk) {
    std::vector<Dparser::tra_entry> entries = parse_tra_file(file);
    Util::log_or_print("[%s] has %d translation strings\n", file, entries.size());
    for (const auto& e : entries) {
      if (!std::holds_alternative<Dlg::LocalString>(e.text)) throw Failure("make_tlk");
      if (e.number < 0 || e.number >= max_made_tlk)
        throw Failure(Util::sprintf("make_tlk: @%d cannot be an entry of a string table (0 to %d)", e.number,
                                    max_made_tlk - 1));
      size = std::max<std::int64_t>(size, std::int64_t{e.number} + 1);
    }
    files.push_back(std::move(entries));
  }
  Util::log_and_print("New TLK will have %d entries\n", size);
  Tlk::tlk made(static_cast<std::size_t>(size), Tlk::tlk_entry{7, "", 0, 0, ""});
  for (auto f = files.rbegin(); f != files.rend(); ++f)
    for (const auto& e : *f)
      made[static_cast<std::size_t>(e.number)] = Tlk::lse_to_tlk_string(std::get<Dlg::LocalString>(e.text).text).first;
  g.dialog = std::move(made);
  g.dialog_mod = true;
  // Later modes find the new table's texts, and new strings are numbered
  // after its last entry.
  Load::create_dialog_search(g);
  Dc::next_strref = static_cast<int>(g.dialog.size() + Dc::strings_to_add.size());
}

void strapp(const Options& o, Load::game& g) {
  for (const auto& text : o.strapp) Dc::resolve_tlk_string(g, Dlg::local_string(text));
}

void tlkmerge(const Options& o, Load::game& g) {
  for (const auto& file : o.tlkmerge) {
    Tlk::tlk t = Tlk::load_tlk(file);
    std::size_t n = std::min(t.size(), g.dialog.size());
    for (std::size_t i = 0; i < n; ++i) g.dialog[i] = std::move(t[i]);
    g.dialog_mod = true;
  }
  if (!o.tlkmerge.empty()) Load::create_dialog_search(g);
}

}  // namespace Main::Modes

// ---------------------------------------------------------------------------
// Scripts

namespace Main {

namespace {

// The grammar's whole-script entries over their lexers.
Bcs::script baf_parser(Lexbuf& lb) { return Bafparser::baf_file(Baflexer::initial, lb); }
Bcs::script bcs_parser(Lexbuf& lb) { return Bcsparser::bcs_file(Bcslexer::initial, lb); }

}  // namespace

Bcs::script handle_baf_filename(const std::string& file) {
  return Util::parse_file(true, Util::File(file), "parsing .baf files", baf_parser);
}

Bcs::script handle_script_buffer(const std::string& file, const std::string& text) {
  if (Util::uppercase(Util::split(file).second) == "BAF")
    return Util::parse_file(true, Util::String(file, text), "parsing .baf files", baf_parser);
  return Util::parse_file(true, Util::String(file, text), "parsing .bcs files", bcs_parser);
}

std::string reprint_d_action(const std::string& text, const Bcs::strref_printer* strref) {
  try {
    Util::Context_scope scope(Util::lex_init_from_string("printing DLG", text));
    std::vector<Bcs::action> actions = Bafparser::action_list(Baflexer::initial, scope.lexbuf());
    std::string out;
    out.reserve(text.size());
    Bcs::print_script_text(Load::the_game(), Bcs::output_target::ToBuffer(out), Bcs::Actions{actions}, false,
                           strref);
    return out;
  } catch (const std::exception&) {
    return text;
  }
}

}  // namespace Main

namespace Main::Modes {

// Each script is written whole into a buffer and then replaces its target,
// so a failure leaves the target as it was.
void compile_baf_files(const Options& o, Load::game& g) {
  for (const std::string& file : o.baf_list) {
    try {
      Bcs::script s = handle_baf_filename(file);
      std::string bcs;
      Bcs::save_bcs(g, Bcs::output_target::ToBuffer(bcs), s, file);
      Util::write_file(theout_folder() + "/" + file_base_name(file) + ".bcs", bcs);
    } catch (...) {
      Util::log_and_print("ERROR: problem loading [%s]: %s\n", file, printed_current_error());
      throw;
    }
  }
}

void decompile_bcs_files(const Options& o, Load::game& g) {
  for (const std::string& file : o.bcs_list) {
    auto [b, e] = Util::split(file);
    const std::string name = b;
    bool printing = false;
    try {
      std::string bytes = Util::file_exists(file)
                              ? Util::load_file(file)
                              : Load::load_resource("decompile BCS command", g, true, b, Util::uppercase(e)).first;
      Bcs::script s = handle_script_buffer(file, bytes);
      printing = true;
      std::string baf;
      Bcs::print_script_text(g, Bcs::output_target::ToBuffer(baf), Bcs::Script{s}, o.emit_comments, nullptr, file);
      printing = false;
      Util::write_file(theout_folder() + "/" + file_base_name(b) + ".baf", baf);
    } catch (...) {
      if (printing)
        Util::log_and_print("ERROR: problem printing script [%s]: %s\n", name, printed_current_error());
      else
        Util::log_and_print("ERROR: problem handling [%s]: %s\n", name, printed_current_error());
    }
  }
}

}  // namespace Main::Modes
