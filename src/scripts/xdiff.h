// Xdiff: line differences between two texts as unified diffs, and the
// application of such diffs to a text, forwards or in reverse.
//
// Texts and patches are byte strings. A line is everything up to and
// including a line feed; the text's last line may lack one (no other
// line-ending conversion: a carriage return is part of its line). A diff is
// made of chunks, each headed "@@ -a,b +c,d @@" (both counts always given)
// and followed by its lines, each marked ' ' (unchanged), '-' (only in the
// old text) or '+' (only in the new one); a line without its line feed is
// followed by the line "\ No newline at end of file".
//
// Application matches every line a chunk keeps or removes byte for byte (no
// fuzz), first where the chunk's numbers say, shifted by the distance at
// which the chunk before it was found, then ever further away on either
// side; a chunk never matches before the end of the one applied before it.
// A chunk that matches nowhere is rejected and copied, as unified-diff text,
// into the rejected text. Lines of the patch outside chunks (file headers
// such as "--- a" and "+++ b") are ignored. A malformed chunk (a count its
// lines do not fill, a line with another mark) fails the whole call with
// "SOURCE:LINE failed".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Xdiff {

// The unified diff that turns old_text into new_text, with `context`
// unchanged lines (at most) around each change; empty when they are equal.
// Changes fewer than 2 * context + 1 unchanged lines apart share a chunk.
std::string xdiff_diff(std::string_view old_text, std::string_view new_text, int context);

struct patch_result {
  std::string patched;  // the text with every chunk that applied
  std::string rejects;  // the chunks that did not, as unified-diff text
};

patch_result xdiff_patch(std::string_view text, std::string_view patch);
// The patch applied backwards: what its '+' lines say is replaced by what
// its '-' lines say.
patch_result xdiff_revpatch(std::string_view text, std::string_view patch);

// A text cut into lines once, for trying many patches on it. It refers to
// the text, which must outlive it.
class Text {
 public:
  explicit Text(std::string_view text);
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  struct lines;
  lines& get() { return *lines_; }

 private:
  std::unique_ptr<lines> lines_;
};

// Whether every chunk of the patch applies to the text in that direction
// (what xdiff_patch or xdiff_revpatch would reject is empty), without
// building the patched text.
bool applies_cleanly(Text& text, std::string_view patch, bool reverse);

}  // namespace Xdiff
