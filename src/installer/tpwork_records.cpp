// The records of an installed component: MAPPINGS lines read back, and the
// STRING_SET, argument and answer records.

#include "installer/tpwork_records.h"

#include <algorithm>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "scripts/trb.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// MAPPINGS.n

std::string mapping_key(std::string_view name) { return Util::uppercase(Util::normalised_name(name)); }

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// An empty remainder means no backup, so "a.itm" and "a.itm " both read as a file without one.
std::optional<std::string> rest_as_backup(std::string_view rest) {
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace

std::optional<mapping> read_mapping_line(std::string_view line, const std::unordered_set<std::string>& known,
                                         std::size_t longest_known) {
  // all_of is true for an empty range, so this also catches the empty line.
  if (std::all_of(line.begin(), line.end(), is_blank)) return std::nullopt;
  // The longest known name the line begins with, followed by a blank or the
  // end. Normalising can only shorten a name by dropping "." components and
  // doubled slashes; a prefix far longer than every known name is not
  // tried, so that a damaged line costs little.
  if (!known.empty()) {
    // With a longest known name of 20 characters, prefixes up to 96 are tried. The bound matters
    // because every tried prefix is normalised afresh, which would make a very long line quadratic
    // in cost.
    const std::size_t reach = std::min(line.size(), 4 * longest_known + 16);
    std::optional<std::size_t> best;
    for (std::size_t p = 1; p <= reach; ++p) {
      // A candidate name ends at a space or at the end of the line. A tab does not end one here,
      // although it does in the fallback split below.
      if (p < line.size() && line[p] != ' ') continue;
      // A later hit overwrites an earlier one, so the longest name wins. With A and A B.ITM known,
      // the line "a b.itm x/y" matches at 1 and again at 7, giving the file "a b.itm" and the
      // backup "x/y".
      if (known.count(mapping_key(line.substr(0, p)))) best = p;
    }
    if (best) {
      mapping m{std::string(line.substr(0, *best)), std::nullopt};
      // Exactly one character is skipped, so further blanks stay part of the backup's path.
      if (*best < line.size()) m.backup = rest_as_backup(line.substr(*best + 1));
      return m;
    }
  }
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  mapping m{std::string(line.substr(start, end - start)), std::nullopt};
  std::size_t rest = end;
  while (rest < line.size() && is_blank(line[rest])) ++rest;
  m.backup = rest_as_backup(line.substr(rest));
  return m;
}

// The names in `known` go into the set unchanged, so the caller must already have passed them
// through mapping_key. The result has one entry per line, nullopt for blank ones, which keeps
// positions equal to line numbers.
std::vector<std::optional<mapping>> read_mappings(std::string_view text, const std::vector<std::string>& known) {
  std::unordered_set<std::string> keys;
  std::size_t longest = 0;
  keys.reserve(known.size());
  for (const auto& k : known) {
    longest = std::max(longest, k.size());
    keys.insert(k);
  }
  std::vector<std::optional<mapping>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('\n', i);
    // A last line without a newline ends at the text's end. A final newline adds no extra entry:
    // "a\nb\n" gives two.
    if (j == std::string_view::npos) j = text.size();
    out.push_back(read_mapping_line(text.substr(i, j - i), keys, longest));
    i = j + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Records

namespace {

// An exception from the write leaves before commit, so the old record is not replaced by a partial
// one.
void write_record(const std::string& path, const std::string& bytes) {
  Util::Atomic_file f(path);
  f.write(bytes);
  f.commit();
}

// Loading and decoding share one try block, so an unreadable file and a malformed one end in the
// same warning. T appears only in the return type and must be named by the caller.
template <class T, class Read>
std::optional<T> read_or_warn(const std::string& path, const char* what, Read&& read) {
  try {
    return read(path, Util::load_file(path));
  } catch (const Varnu_error& e) {
    Util::set_errors_here();
    Util::log_and_print("WARNING: Unable to read %s references from [%s]: %s\n", what, path, e.printed());
    return std::nullopt;
  }
}

}  // namespace

void record_strset_uninstall_info(Load::game& g, const std::string& path) {
  if (g.str_sets.empty()) return;
  try {
    write_record(path, Trb::string_of_str_sets(g.str_sets));
    g.str_sets.clear();
  } catch (const Varnu_error& e) {
    Util::log_and_print("WARNING: Unable to write STRING_SET uninstall info to [%s]: %s\n", path, e.printed());
    Util::set_errors_here();
  }
}

// Errors pass to the caller, unlike in the two optional readers below; uninstall_strset catches
// them itself.
std::vector<Load::str_set> read_strset_record(const std::string& path) {
  return Trb::str_sets_of_string(path, Util::load_file(path));
}

void write_args_record(const std::string& path, const std::vector<std::string>& args) {
  write_record(path, Trb::string_of_texts(args));
}

void write_readln_record(const std::string& path, const std::vector<std::pair<std::string, std::string>>& answers) {
  write_record(path, Trb::string_of_pairs(answers));
}

std::optional<std::vector<std::string>> read_args_record(const std::string& path) {
  return read_or_warn<std::vector<std::string>>(path, "--args", Trb::texts_of_string);
}

std::optional<std::vector<std::pair<std::string, std::string>>> read_readln_record(const std::string& path) {
  return read_or_warn<std::vector<std::pair<std::string, std::string>>>(path, "readln", Trb::pairs_of_string);
}

}  // namespace Tpwork
