// The installed-components log: reading, queries, rendering and saving.

#include "installer/tpwork_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/stats.h"
#include "core/tlk.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "installer/tpwork_components.h"
#include "scripts/dc.h"
#include "scripts/dlexer.h"
#include "tp2/tp_options.h"

namespace Tpwork {

const char* name_of_log_status(log_status s) {
  switch (s) {
    case log_status::Installed: return "Installed";
    case log_status::Temporarily_Uninstalled: return "Temporarily_Uninstalled";
    case log_status::Permanently_Uninstalled: return "Permanently_Uninstalled";
  }
  return "Installed";
}

namespace {

// Set when the Varnu.log on disk could not be read or parsed: the error.
std::optional<std::string> unreadable;

// ---------------------------------------------------------------------------
// Parses reused by later saves: a file is read again only when its path on
// disk, size, inode or modification time changed (or it vanished).

struct file_identity {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtime_s = 0;
  long mtime_ns = 0;
  bool operator==(const file_identity&) const = default;
};

std::optional<file_identity> identity_of(const std::string& name) {
  // Files held in memory have no identity on disk.
  if (Util::find_builtin_file(name)) return std::nullopt;
  std::string path = Case_ins::fix(Case_ins::backslash_to_slash(name));
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file_identity{std::move(path), st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec),
                       st.st_mtim.tv_nsec};
}

template <class T>
struct saved {
  file_identity id;
  std::shared_ptr<const T> value;
};
std::unordered_map<std::string, saved<Tp::tp_file>> saved_tp2;
std::unordered_map<std::string, saved<std::vector<Dparser::tra_entry>>> saved_tra;

// The value of `file` from an earlier save when the file is unchanged, else
// read by `read`; null when it cannot be read.
template <class T, class Read>
std::shared_ptr<const T> reused_or_read(std::unordered_map<std::string, saved<T>>& earlier, const std::string& key,
                                        const std::string& file, Read&& read) {
  std::optional<file_identity> id = identity_of(file);
  if (id) {
    if (auto it = earlier.find(key); it != earlier.end() && it->second.id == *id) return it->second.value;
  }
  std::shared_ptr<const T> value;
  try {
    value = std::make_shared<const T>(read());
  } catch (const Varnu_error&) {
    earlier.erase(key);
    return nullptr;
  }
  if (id) earlier[key] = saved<T>{std::move(*id), value};
  else earlier.erase(key);
  return value;
}

// ---------------------------------------------------------------------------
// Names

// The part of a TP2 file name that names the mod: the base name without a
// leading "SETUP-" (any case). Compared without regard to case, it needs no
// copy: the queries walk the whole log for every component a menu shows.
std::string_view mod_part(std::string_view name) {
  for (std::size_t i = name.size(); i-- > 0;)
    if (name[i] == '/' || name[i] == '\\') {
      name.remove_prefix(i + 1);
      break;
    }
  if (name.size() >= 6 && Util::equal_ci(name.substr(0, 6), "SETUP-")) name.remove_prefix(6);
  return name;
}

template <class P>
const log_entry* first_entry(std::string_view tp2, P&& pred) {
  const std::string_view key = mod_part(tp2);
  for (const auto& e : installed_log)
    // The entry's own test first: it is cheaper than the names.
    if (pred(e) && Util::equal_ci(mod_part(e.tp2_file), key)) return &e;
  return nullptr;
}

std::string one_line(std::string s) {
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return s;
}

log_caches::mod& mod_of(const tp2_parser& parse, const std::string& key, const std::string& file,
                         log_caches& caches) {
  if (auto it = caches.tp2.find(key); it != caches.tp2.end()) return it->second;
  log_caches::mod m;
  m.file = reused_or_read(saved_tp2, key, file, [&] { return parse(file); });
  if (m.file) {
    const std::vector<int> numbers = component_numbers(*m.file);
    auto n = numbers.begin();
    for (const auto& c : m.file->module_list) m.components.emplace(*n++, &c);
  }
  return caches.tp2.emplace(key, std::move(m)).first->second;
}

// The language's translations, added to an empty frame.
Dc::tra_frame language_frame(const tra_list_loader& tra, const Tp::tp_file& f, int language, log_caches& caches) {
  Dc::push_trans();
  try {
    if (language < 0) throw Not_found();
    auto lang = f.languages.begin();
    for (int i = 0; i < language && lang != f.languages.end(); ++i) ++lang;
    if (lang == f.languages.end()) throw Not_found();
    for (const std::string& name : lang->lang_tra_files) {
      const std::string slashed = Case_ins::backslash_to_slash(name);
      auto it = caches.tra.find(name);
      if (it == caches.tra.end())
        it = caches.tra.emplace(name, reused_or_read(saved_tra, name, slashed, [&] { return tra(slashed); })).first;
      if (!it->second) throw Not_found();
      Stats::time("adding translation strings", [&] { Dc::add_trans_strings(*it->second); });
    }
  } catch (const Varnu_error&) {
    // No language at that index, or a TRA file that cannot be read: the
    // names are shown with the translations found so far.
  }
  Dc::tra_frame frame = std::move(Dc::top_frame());
  Dc::pop_trans();
  return frame;
}

// The comment after an entry: "[group -> ]name[: version]".
std::string component_text(const Load::game& g, const tp2_parser& parse, const tra_list_loader& tra,
                           const log_entry& e, log_caches& caches) {
  const std::string unknown = "??? -> ???: ???";
  log_caches::mod& m = mod_of(parse, Util::uppercase(e.tp2_file), e.tp2_file, caches);
  if (!m.file) return unknown;
  auto lang = m.languages.find(e.language);
  if (lang == m.languages.end())
    lang = m.languages.emplace(e.language, log_caches::language{language_frame(tra, *m.file, e.language, caches), {}})
               .first;
  // Each entry works on an empty frame holding the language's translations
  // (swapped in, not copied), with the D compiler's state reset around it.
  Dc::clear_state();
  Dc::push_trans();
  std::swap(Dc::top_frame(), lang->second.frame);
  struct Pop {
    Dc::tra_frame& kept;
    ~Pop() {
      Dc::clear_state();
      try {
        std::swap(Dc::top_frame(), kept);
        Dc::pop_trans();
      } catch (const Varnu_error&) {
      }
    }
  } pop{lang->second.frame};
  try {
    auto found = m.components.find(e.component);
    if (found == m.components.end()) return unknown;
    const Tp::tp_mod& c = *found->second;
    std::string name = one_line(Dc::single_string_of_tlk_string_safe(g, c.mod_name));
    std::string text;
    if (auto group = subcomp_group(c)) text = one_line(Dc::single_string_of_tlk_string_safe(g, *group)) + " -> ";
    text += name;
    // The file's version reads the same for every component.
    if (!lang->second.version) lang->second.version = get_version(m.file->flags, g);
    return text + *lang->second.version;
  } catch (const Varnu_error&) {
    return unknown;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

void load_log() {
  installed_log.clear();
  unreadable.reset();
  try {
    std::vector<Dparser::log_record> records =
        Util::parse_file(true, Util::File(log_file_name), "parsing .log files",
                         [](Lexbuf& lb) { return Dparser::log_file(Dlexer::initial, lb); });
    installed_log.reserve(records.size());
    for (auto& r : records)
      installed_log.push_back(
          log_entry{Util::uppercase(r.tp2_file), r.language, r.component, std::move(r.label), log_status::Installed});
  } catch (const Varnu_error& err) {
    installed_log.clear();
    const std::string why = err.printed();
    Util::log_or_print("WARNING: parsing log [%s]: %s\n", log_file_name, why);
    // A missing log is the empty log; anything else at that name is kept.
    struct stat st;
    if (::lstat(Case_ins::fix(log_file_name).c_str(), &st) == 0) unreadable = why;
  }
}

const std::optional<std::string>& unreadable_log() { return unreadable; }

void forget_log_state() {
  unreadable.reset();
  saved_tp2.clear();
  saved_tra.clear();
}

// ---------------------------------------------------------------------------
// Queries

bool log_match(std::string_view a, std::string_view b) { return Util::equal_ci(mod_part(a), mod_part(b)); }

bool already_installed(std::string_view tp2, int component) {
  return first_entry(tp2, [&](const log_entry& e) {
    return e.component == component && e.status != log_status::Permanently_Uninstalled;
  });
}

bool temporarily_uninstalled(std::string_view tp2, int component) {
  return first_entry(tp2, [&](const log_entry& e) {
    return e.component == component && e.status == log_status::Temporarily_Uninstalled;
  });
}

std::optional<int> installed_lang_index(std::string_view tp2) {
  const log_entry* e =
      first_entry(tp2, [](const log_entry& e) { return e.status != log_status::Permanently_Uninstalled; });
  if (!e) return std::nullopt;
  return e->language;
}

std::optional<Dlg::tlk_string> subcomp_group(const Tp::tp_mod& m) {
  for (const auto& flag : m.mod_flags)
    if (const auto* s = flag.get_if<Tp::mod_flag::SUBCOMPONENT>()) return s->group;
  return std::nullopt;
}

std::string get_version(const Tp::list<Tp::tp_flag>& flags, const Load::game& g) {
  for (const auto& flag : flags)
    if (const auto* v = flag.get_if<Tp::flag::VERSION>())
      return ": " + Dc::single_string_of_tlk_string_safe(g, v->version);
  return "";
}

std::string str_of_str_opt(const std::optional<std::string>& s) { return s ? "~" + *s + "~" : ""; }

// ---------------------------------------------------------------------------
// Writing

void print_log() {
  // "%s %2d %2d %s %s\n" per entry, as one message, so that a long log is
  // one write.
  auto number = [](std::string& out, int n) {
    const std::string digits = std::to_string(n);
    if (digits.size() < 2) out += ' ';
    out += digits;
  };
  std::string text;
  for (const auto& e : installed_log) {
    text += e.tp2_file;
    text += ' ';
    number(text, e.language);
    text += ' ';
    number(text, e.component);
    text += ' ';
    text += str_of_str_opt(e.label);
    text += ' ';
    text += name_of_log_status(e.status);
    text += '\n';
  }
  if (!text.empty()) Util::log_or_print_str(text);
}

std::string sprintf_log(const Load::game& g, const tp2_parser& parse, const tra_list_loader& tra,
                        const std::vector<log_entry>& entries, log_caches& caches, bool list_first,
                        bool header) {
  std::string out;
  out.reserve(10000);
  if (list_first) {
    Util::log_or_print("Saving This Log:\n");
    print_log();
  }
  if (header) {
    out += "// Log of Currently Installed Varnu Mods\n";
    out += "// The top of the file is the 'oldest' mod\n";
    out += "// ~TP2_File~ #language_number #component_number";
    out += Tp::quick_log ? "\n" : " // [Subcomponent Name -> ] Component Name [ : Version]\n";
  }
  for (const auto& e : entries) {
    std::string line = Tlk::varnu_quotify(Util::uppercase(e.tp2_file));
    line += " #" + std::to_string(e.language) + " #" + std::to_string(e.component);
    if (!Tp::quick_log) line += " // " + component_text(g, parse, tra, e, caches);
    line += "\n";
    switch (e.status) {
      case log_status::Installed:
        out += line;
        break;
      case log_status::Permanently_Uninstalled:
        out += "// Recently Uninstalled: " + line;
        break;
      case log_status::Temporarily_Uninstalled:
        Util::log_and_print("Internal Error: saving a log with temporarily uninstalled module %s", line);
        break;
    }
  }
  return out;
}

void save_log(const Load::game& g, const tp2_parser& parse, const tra_list_loader& tra) {
  if (unreadable)
    throw Failure(Util::sprintf("[%s] could not be read when it was loaded (%s), so it is kept as it is and "
                                "not replaced; mend or remove it, then run again",
                                log_file_name, *unreadable));
  log_caches caches;
  const std::string text = sprintf_log(g, parse, tra, installed_log, caches, true, true);
  Util::Atomic_file f(log_file_name);
  f.write(text);
  f.commit();
}

}  // namespace Tpwork
