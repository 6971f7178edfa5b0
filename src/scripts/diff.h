// Diff: text patches of compiled scripts. A mod that changes a script other
// mods may also have changed ships the difference instead of the whole
// file: the unified diff between two script texts is written to a patch
// file, and a patch is applied to a script, each chunk that did not apply
// being told apart as already there or failed. The line work is Xdiff's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/regexp.h"

namespace Diff {

// Writes the unified diff that turns old_text into new_text, with `context`
// unchanged lines around each change, into `file`: recorded and backed up
// like every file an installation writes, and replaced only once complete.
// A failure prints "create_patch: couldn't create patch: %s\n" and raises
// Not_found; the former file is then untouched.
void create_patch(std::string_view old_text, std::string_view new_text, const std::string& file, int context);

struct patch_outcome {
  std::string text;         // every chunk that applied, applied
  int failed = 0;           // chunks that apply neither way
  int already_applied = 0;  // chunks whose result is already in the text
};

// Applies the patch to the text. Every chunk that does not apply is tried in
// reverse on the same text: when that works its change is already there
// ("*** CHUNK ALREADY APPLIED:\n"), else it failed ("!!! FAILED PATCH
// CHUNK:\n"); with `verbose` the chunk follows, indented. Chunks that fail
// are counted, not raised: the caller decides.
patch_outcome do_patch(std::string_view text, std::string_view patch, bool verbose);

// Classifies the rejected chunks, given as the rejected text cut at its chunk
// headers (header, body, header, body...), against the text the patch was
// applied to, counting into the two counters. A list of another shape prints
// "do_patch: chunk from Xdiff.diff has wrong format." and raises Not_found.
void check_chunk(const std::vector<Regexp::piece>& pieces, std::string_view text, bool verbose, int& failed,
                 int& already_applied);

}  // namespace Diff
