// Diff: patch files of compiled scripts and their application.

#include "scripts/diff.h"

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "scripts/xdiff.h"

namespace Diff {

namespace {

const Regexp::regexp& chunk_header() {
  static const Regexp::regexp re = Regexp::compile("@@ -[0-9]+,[0-9]+ \\+[0-9]+,[0-9]+ @@");
  return re;
}

// A chunk as shown: each line indented by four blanks (and four more after
// a final line feed), carriage returns dropped.
std::string printable(std::string_view chunk) {
  std::string out = "    ";
  out.reserve(chunk.size() + chunk.size() / 8 + 8);
  for (char c : chunk) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

void check_chunks(const std::vector<Regexp::piece>& pieces, Xdiff::Text& text, bool verbose, int& failed,
                  int& already_applied) {
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    if (!pieces[i].delim || i + 1 >= pieces.size() || pieces[i + 1].delim) {
      Util::log_and_print("do_patch: chunk from Xdiff.diff has wrong format.");
      throw Not_found();
    }
    const std::string chunk = pieces[i].text + pieces[i + 1].text;
    if (Xdiff::applies_cleanly(text, chunk, true)) {
      ++already_applied;
      Util::log_or_print("*** CHUNK ALREADY APPLIED:\n");
    } else {
      ++failed;
      Util::log_or_print("!!! FAILED PATCH CHUNK:\n");
    }
    if (verbose) Util::log_or_print("%s\n", printable(chunk));
  }
}

}  // namespace

void create_patch(std::string_view old_text, std::string_view new_text, const std::string& file, int context) {
  try {
    const std::string patch = Xdiff::xdiff_diff(old_text, new_text, context);
    Util::write_backed_up_file(file, patch);
  } catch (const std::exception& e) {
    Util::log_and_print("create_patch: couldn't create patch: %s\n", e.what());
    throw Not_found();
  }
}

void check_chunk(const std::vector<Regexp::piece>& pieces, std::string_view text, bool verbose, int& failed,
                 int& already_applied) {
  Xdiff::Text t(text);
  check_chunks(pieces, t, verbose, failed, already_applied);
}

patch_outcome do_patch(std::string_view text, std::string_view patch, bool verbose) {
  Xdiff::patch_result r = Xdiff::xdiff_patch(text, patch);
  patch_outcome res;
  res.text = std::move(r.patched);
  if (r.rejects.empty()) return res;
  const std::vector<Regexp::piece> pieces = Regexp::full_split(chunk_header(), r.rejects);
  // Every rejected chunk is tried against the text the patch was given, not
  // the patched one; the text is cut into lines once for all of them.
  Xdiff::Text t(text);
  check_chunks(pieces, t, verbose, res.failed, res.already_applied);
  return res;
}

}  // namespace Diff
