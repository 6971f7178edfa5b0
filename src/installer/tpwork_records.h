// Tpwork: the records an installed component leaves in its backup folder
// besides the backups themselves: MAPPINGS.n read back, the STRING_SET undo
// record UNSETSTR.n, and the recorded arguments ARGS.n and typed answers
// READLN.n (the three in the TRB layout, see scripts/trb.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/load.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// MAPPINGS.n

// One line of MAPPINGS.n: a file the component wrote, and the copy of its
// old contents when it existed before.
struct mapping {
  std::string file;
  std::optional<std::string> backup;
  bool operator==(const mapping&) const = default;
};

// The key under which a file name is compared with another: normalised as
// the file layer writes names (slashes, no "." components, no repeated
// slashes), upper-cased.
std::string mapping_key(std::string_view name);

// Reads MAPPINGS lines. The writer puts one blank between a file and its
// backup and quotes neither, so a line is read as the longest of the
// `known` names (keys of mapping_key: the names UNINSTALL.n lists) that it
// begins with, compared as mapping_key compares, followed by one blank or
// the end of the line; after that blank comes the backup's path, and the
// name alone means no backup. A line that begins with no known name is
// split at its first run of blanks and tabs (leading ones skipped): the
// file, then the rest of the line as its backup. An empty or blank line
// names no file: nullopt.
std::optional<mapping> read_mapping_line(std::string_view line, const std::unordered_set<std::string>& known,
                                         std::size_t longest_known);
// Every line of a MAPPINGS text, in order (lines end at "\n"; a last line
// without one counts).
std::vector<std::optional<mapping>> read_mappings(std::string_view text, const std::vector<std::string>& known);

// ---------------------------------------------------------------------------
// UNSETSTR.n

// At the end of a component: writes the game's string changes (newest
// first) to `path` and forgets them; nothing when there are none. A failure
// prints "WARNING: Unable to write STRING_SET uninstall info to [%s]: %s\n",
// counts an error and keeps the list.
void record_strset_uninstall_info(Load::game& g, const std::string& path);
// The string changes of a record file, newest first.
std::vector<Load::str_set> read_strset_record(const std::string& path);

// ---------------------------------------------------------------------------
// ARGS.n and READLN.n

// Both files are replaced whole (through a temporary renamed into place).
void write_args_record(const std::string& path, const std::vector<std::string>& args);
void write_readln_record(const std::string& path, const std::vector<std::pair<std::string, std::string>>& answers);
// The recorded values, or after "WARNING: Unable to read --args references
// from [%s]: %s\n" (or "... readln references ...") and a counted error,
// nullopt. A damaged file is only ever read within its own size.
std::optional<std::vector<std::string>> read_args_record(const std::string& path);
std::optional<std::vector<std::pair<std::string, std::string>>> read_readln_record(const std::string& path);

}  // namespace Tpwork
