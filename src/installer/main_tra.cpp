// The translation modes of the driver: translation files loaded for later
// modes, listed resolved, converted to their binary form and compared;
// sources converted to translation references (--traify) and back
// (--untraify), and literal texts turned into forced references
// (--forceify).

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/load.h"
#include "core/regexp.h"
#include "core/stats.h"
#include "core/tlk.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "installer/main_run.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"
#include "scripts/dc.h"
#include "scripts/dlexer.h"
#include "scripts/dlg.h"
#include "scripts/dparser.h"
#include "scripts/trb.h"
#include "tp2/tparser.h"

namespace Main {

namespace {

// A translation file parsed whole, timed under `label`.
std::vector<Dparser::tra_entry> parse_tra(const std::string& file, const std::string& label) {
  return Util::parse_file(true, Util::File(file), label,
                          [](Lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb); });
}

}  // namespace

std::vector<Dparser::tra_entry> parse_tra_file(const std::string& file) {
  return parse_tra(file, "parsing .tra files");
}

namespace {

bool is_trb(const std::string& file) { return Util::uppercase(Util::split(file).second) == "TRB"; }

// Steps shared by the two loaders: nothing for a file that exists neither
// on disk nor among the built-in files; a TRB file or a TRA text read.
std::optional<std::vector<Dparser::tra_entry>> read_translations(const std::string& file, bool trb_trouble) {
  if (!Util::file_exists(file) && !Util::find_builtin_file(file)) {
    Util::log_or_print_modder("%s file not found. Skipping...\n", file);
    return std::nullopt;
  }
  std::vector<Dparser::tra_entry> entries;
  if (is_trb(file)) {
    try {
      entries = Stats::time("parsing .trb files", [&] { return Trb::load_trb(Case_ins::backslash_to_slash(file)); });
    } catch (...) {
      if (trb_trouble) Util::log_and_print("TRB trouble: %s\n\n", printed_current_error());
      throw;
    }
  } else {
    entries = parse_tra_file(file);
  }
  Util::log_or_print("[%s] has %d translation strings\n", file, entries.size());
  return entries;
}

}  // namespace

void handle_tra_filename(const std::string& file) {
  std::optional<std::vector<Dparser::tra_entry>> entries = read_translations(file, true);
  if (!entries) return;
  Dc::strings_from_setup_tra = false;
  Stats::time("adding translation strings", [&] { Dc::add_trans_strings(*entries); });
}

std::vector<Dparser::tra_entry> get_tra_list_filename(const std::string& file) {
  return read_translations(file, false).value_or(std::vector<Dparser::tra_entry>{});
}

}  // namespace Main

namespace Main::Modes {

namespace {

// Every occurrence of `from` (left to right, without overlap) replaced by
// `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (; at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out.append(to);
    done = at + from.size();
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

// `t` between each of the three text delimiters, in the order they are
// replaced.
std::vector<std::string> delimited(const std::string& t) { return {"~" + t + "~", "%" + t + "%", "\"" + t + "\""}; }

// Every "@N" followed by a character other than a digit, replaced by
// `before` + that character.
std::string substitute_reference(const std::string& text, std::int64_t n, const std::string& before) {
  const Regexp::regexp re = Regexp::compile(Util::sprintf("@%d\\([^0-9]\\)", n));
  return Regexp::global_substitute(
      re, [&](const Regexp::match& m) { return before + m.text(1); }, text);
}

const Tlk::lse& literal_of(const Dlg::tlk_string& s, const char* failure) {
  const auto* ls = std::get_if<Dlg::LocalString>(&s);
  if (!ls) throw Failure(failure);
  return ls->text;
}

// A source of the TP2 family, parsed for the literal texts it holds; false
// for any other extension.
bool parse_tp2_family(const std::string& ext, const Util::parse_source& src) {
  if (ext == "TP2")
    Tparser::parse_tp2_file(src);
  else if (ext == "TPA" || ext == "TPH")
    Tparser::parse_tpa_file(src);
  else if (ext == "TPP")
    Tparser::parse_tpp_file(src);
  else
    return false;
  return true;
}

void parse_d_text(const std::string& file, const std::string& text) {
  Util::Context_scope scope(Util::lex_init_from_string(file, text));
  Stats::time("parsing .D files", [&] { Dparser::d_file(Dlexer::initial, scope.lexbuf()); });
}

void parse_baf_text(const std::string& file, const std::string& text) {
  Util::Context_scope scope(Util::lex_init_from_string(file, text));
  Stats::time("parsing .D files", [&] { Bafparser::baf_file(Baflexer::initial, scope.lexbuf()); });
}

// The collected literals, oldest first; "...2" when collection was
// switched off meanwhile.
std::vector<Dlg::tlk_string> collected_oldest_first(const char* failure) {
  if (!Dlg::collecting()) throw Failure(failure);
  std::vector<Dlg::tlk_string> v = Dlg::stop_collecting();
  std::reverse(v.begin(), v.end());
  return v;
}

// Collection goes off however the conversion ends.
struct Collecting {
  Collecting() { Dlg::start_collecting(); }
  ~Collecting() {
    if (Dlg::collecting()) Dlg::stop_collecting();
  }
};

// One string moved into the new translation file as entry `n`, and its
// texts replaced by @n in the source text.
void traify_string(std::int64_t n, const Tlk::lse& s, bool old_entry, bool comment, std::string& tra, std::string& text) {
  const std::string& t = s.lse_male;
  // Without a male text there is no entry to refer to: the source keeps
  // its texts (a female text alone would make a line the translation file
  // cannot read back).
  if (!t.empty()) {
    const std::string k = comment ? " /* ~" + t + "~ */" : "";
    tra += Util::sprintf("@%-4d = ~%s~", n, t);
    const std::string ref = Util::sprintf("@%d", n) + k;
    for (const auto& d : delimited(t)) replace_all(text, d, ref);
    if (old_entry) {
      // A comment written by an earlier --traify keeps its text.
      replace_all(text, Util::sprintf(" /* @%d%s */", n, k), k);
      if (comment) {
        text = substitute_reference(text, n, Util::sprintf("@%d", n) + k);
        replace_all(text, k + k, k);
      }
    }
    if (!s.lse_male_sound.empty()) {
      tra += " [" + s.lse_male_sound + "]";
      replace_all(text, "[" + s.lse_male_sound + "]", "");
    }
    const std::string& f = s.lse_female;
    if (!f.empty() && f != t) {
      tra += " ~" + f + "~";
      for (const auto& d : delimited(f)) replace_all(text, d, "");
      if (!s.lse_female_sound.empty()) {
        tra += " [" + s.lse_female_sound + "]";
        replace_all(text, "[" + s.lse_female_sound + "]", "");
      }
    }
  }
  tra += "\n";
}

// A string as an untraified source writes it. A sound's brackets hold the
// name alone: the lexers keep blanks inside them as part of the name.
std::string text_form(const Tlk::lse& s) {
  std::string r;
  if (!s.lse_male.empty()) {
    r = "~" + s.lse_male + "~";
    if (!s.lse_male_sound.empty()) r += " [" + s.lse_male_sound + "] ";
  }
  if (!s.lse_female.empty() && s.lse_female != s.lse_male) {
    r += " ~" + s.lse_female + "~ ";
    if (!s.lse_female_sound.empty()) r += " [" + s.lse_female_sound + "] ";
  }
  return r;
}

}  // namespace

void forceify(const std::string& file, Load::game& g) {
  try {
    std::string text;
    {
      Collecting on;
      const std::string ext = Util::uppercase(Util::split(file).second);
      if (ext == "D") {
        Util::Context_scope scope(Util::lex_init(file));
        Stats::time("parsing .D files", [&] { Dparser::d_file(Dlexer::initial, scope.lexbuf()); });
      } else if (!parse_tp2_family(ext, Util::File(file))) {
        Util::log_and_print("ERROR: don't know how to --forceify files with extension [%s]\n", ext);
        throw Failure(ext);
      }
      Util::log_or_print("[%s] parsed\n", file);
      text = Util::load_file(file);
      for (const Dlg::tlk_string& s : collected_oldest_first("forceify2")) {
        const Tlk::lse& l = literal_of(s, "forceify1");
        if (l.lse_male.empty()) continue;
        for (const auto& d : delimited(l.lse_male)) {
          int index = -1;
          try {
            index = Tlk::find_string_fast(l, g.dialog, g.female(), g.dialog_search);
          } catch (const Not_found&) {
          }
          if (index < 0) {
            Util::log_and_print("WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n", l.lse_male);
            continue;
          }
          replace_all(text, d, Util::sprintf("!%d %s", index, d));
        }
      }
    }
    output_theout(text);
  } catch (...) {
    Util::log_and_print("ERROR: problem force-ifying file [%s]: %s\n", file, printed_current_error());
    throw;
  }
}

void traify(const Options& o) {
  const std::string& file = *o.traify;
  try {
    const std::string ext = Util::uppercase(Util::split(file).second);
    std::string text = Util::load_file(file);
    const std::string stem = handle_out_boringness(file, {"d", "tra", "tp2", "baf", "tpa", "tpp", "tph"});
    if (Util::debug_mode)
      Util::log_and_print("I'm trying to save to %s.%s and %s.tra\n\n", stem, Util::lowercase(ext), stem);
    std::string tra;
    // Numbers go on past the largest entry a file can name, as they count.
    std::int64_t counter = o.traify_num;
    if (o.traify_old_tra) {
      const std::string& old = *o.traify_old_tra;
      const std::vector<Dparser::tra_entry> entries = parse_tra(old, "parsing.TRA files");
      std::int64_t next = o.traify_num;
      for (const auto& e : entries) {
        next = std::max(next, std::int64_t{e.number} + 1);
        traify_string(e.number, literal_of(e.text, "traify1"), true, o.traify_comment, tra, text);
      }
      counter = next;
    }
    std::vector<Dlg::tlk_string> collected;
    {
      Collecting on;
      // The strings stay as written: no game to resolve them against, and
      // BAF strings that cannot be resolved become 0.
      struct Unresolved {
        Load::game* game = Dc::game_while_loading;
        bool allow = Dc::allow_unresolved_strings;
        Unresolved() {
          Dc::game_while_loading = nullptr;
          Dc::allow_unresolved_strings = true;
        }
        ~Unresolved() {
          Dc::game_while_loading = game;
          Dc::allow_unresolved_strings = allow;
        }
      } unresolved;
      if (ext == "BAF") {
        parse_baf_text(file, text);
      } else if (ext == "D") {
        parse_d_text(file, text);
      } else if (!parse_tp2_family(ext, Util::String(file, text))) {
        Util::log_and_print("ERROR: don't know how to --traify files with extension [%s]\n", ext);
        throw Failure(ext);
      }
      Util::log_or_print("[%s] parsed for --traify\n", file);
      collected = collected_oldest_first("traify2");
    }
    for (const Dlg::tlk_string& s : collected)
      traify_string(counter++, literal_of(s, "traify1"), false, o.traify_comment, tra, text);
    // Both files are written only now, each through a temporary file: the
    // source (which the rewritten text replaces without --out) stays as it
    // was when anything fails before.
    Util::write_backed_up_file(stem + "." + ext, text);
    Util::write_backed_up_file(stem + ".tra", tra);
  } catch (...) {
    Util::log_and_print("ERROR: problem tra-ifying file [%s]: %s\n", file, printed_current_error());
    throw;
  }
}

void untraify(const std::string& d_file, const std::string& tra_file) {
  const std::vector<Dparser::tra_entry> entries = parse_tra_file(tra_file);
  Util::log_or_print("[%s] has %d translation strings\n", tra_file, entries.size());
  auto [without, ext] = Util::split(d_file);
  const std::string stem = handle_out_boringness(without, {ext});
  if (Util::debug_mode) Util::log_and_print("I'm trying to save to %s.%s\n\n", stem, ext);
  std::string text = Util::load_file(d_file);
  for (const auto& e : entries) text = substitute_reference(text, e.number, text_form(literal_of(e.text, "traify1")));
  Util::write_backed_up_file(stem + "." + ext, text);
}

void trbify(const std::string& file) {
  const std::vector<Dparser::tra_entry> entries = parse_tra_file(file);
  Util::log_or_print("[%s] has %d translation strings\n", file, entries.size());
  const std::string stem = handle_out_boringness(file, {"tra", "trb"});
  if (Util::debug_mode) Util::log_and_print("I'm trying to save to %s.trb\n\n", stem);
  Trb::save_trb(stem + ".trb", entries);
}

void tra_files(const Options& o, Load::game& g) {
  Dc::game_while_loading = &g;
  for (const auto& file : o.tra_list) handle_tra_filename(file);
}

void testtrans(Load::game& g) {
  Dc::test_trans([](const std::string& line) { output_theout(line); }, g);
}

namespace {

std::vector<Dparser::tra_entry> read_for_compare(const std::string& file) {
  std::vector<Dparser::tra_entry> entries = parse_tra(file, "parsing .TRA files");
  Util::log_or_print("[%s] parsed (%d translation strings)\n", file, entries.size());
  return entries;
}

void tracompare(const std::string& a, const std::string& b, Load::game& g) {
  std::vector<Dparser::tra_entry> from, to;
  try {
    from = read_for_compare(a);
    to = read_for_compare(b);
  } catch (...) {
    const std::string err = printed_current_error();
    print_theout("\nThe ENTIRE FILE [%s] is missing:\n\t%s\n", b, err);
    Util::Out_channel::std_out().printf("Skipping [%s] and [%s] : %s\n", a, b, err);
    Util::Out_channel::std_out().flush();
    return;
  }
  std::unordered_set<int> present;
  for (const auto& e : to) present.insert(e.number);
  std::vector<std::pair<int, std::string>> missing;
  for (const auto& e : from)
    if (!present.count(e.number)) missing.emplace_back(e.number, Dc::single_string_of_tlk_string_safe(g, e.text));
  std::sort(missing.begin(), missing.end());
  if (missing.empty()) {
    print_theout("\n// All Strings in [%s] are also in [%s]\n", a, b);
    return;
  }
  std::string out = Util::sprintf("\n// Strings in [%s] that are not in [%s]:\n", a, b);
  for (const auto& [n, text] : missing) out += Util::sprintf("@%-7d = ~%s~\n", n, text);
  out += "\n\n";
  output_theout(out);
}

}  // namespace

void tcmp(const std::string& from, const std::string& to, Load::game& g) {
  struct stat st;
  if (Case_ins::unix_stat(from, &st) == 0 && S_ISREG(st.st_mode)) {
    tracompare(from, to, g);
    return;
  }
  // A folder that cannot be listed ends the run.
  DIR* dir = ::opendir(Case_ins::fix(from).c_str());
  if (!dir) throw sys_error(from);
  ::closedir(dir);
  for (const auto& e : Util::list_of_files_in_directory(from)) {
    const std::string a = from + "/" + e;
    if (Case_ins::unix_stat(a, &st) == 0 && S_ISREG(st.st_mode)) tracompare(a, to + "/" + e, g);
  }
}

}  // namespace Main::Modes
