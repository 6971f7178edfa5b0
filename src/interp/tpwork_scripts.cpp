// The script and dialogue patches: COMPILE_BAF_TO_BCS and
// DECOMPILE_BCS_TO_BAF, COMPILE_D_TO_DLG and DECOMPILE_DLG_TO_D (through the
// driver's callbacks), REPLACE_BCS_BLOCK and REPLACE_BCS_BLOCK_REGEXP, which
// replace a run of blocks inside a compiled script, and APPLY_BCS_PATCH and
// APPLY_BCS_PATCH_OR_COPY, which apply a unified diff to it.

#include <string>

#include "core/arch.h"
#include "core/errors.h"
#include "core/regexp.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/bafparser.h"
#include "scripts/baflexer.h"
#include "scripts/bcs.h"
#include "scripts/diff.h"

namespace Tpwork {

namespace {

// A conversion of the whole buffer through the script reader. A modder
// check at FAIL fails the patch with its message. Any other failure (a
// syntax error, which the reader has reported) leaves the buffer as it
// was, but is counted: the component ends with warnings rather than as if
// the file had been converted.
template <class Convert>
void convert_script(patch_env& e, const char* keyword, Convert&& convert) {
  try {
    e.buffer = convert();
  } catch (const Modder::Modder_error& m) {
    throw Failure(m.message());
  } catch (const std::exception&) {
    Util::log_and_print("WARNING: %s left [%s] as it was: %s\n", keyword, e.file, printed_current_error());
    Util::set_errors_here();
  }
}

}  // namespace

void patch(context& c, patch_env& e, const Tp::patch::COMPILE_BAF_TO_BCS&) {
  convert_script(e, "COMPILE_BAF_TO_BCS", [&] {
    const Bcs::script s = c.callbacks.script_buffer(e.file + ".BAF", e.buffer);
    std::string out;
    Bcs::save_bcs(e.game, Bcs::output_target::ToBuffer(out), s, e.file);
    return out;
  });
}

void patch(context& c, patch_env& e, const Tp::patch::DECOMPILE_BCS_TO_BAF&) {
  convert_script(e, "DECOMPILE_BCS_TO_BAF", [&] {
    const Bcs::script s = c.callbacks.script_buffer(e.file + ".BCS", e.buffer);
    std::string out;
    Bcs::print_script_text(e.game, Bcs::output_target::ToBuffer(out), Bcs::Script{s}, false, nullptr, e.file);
    return out;
  });
}

void patch(context& c, patch_env& e, const Tp::patch::COMPILE_D_TO_DLG&) {
  e.buffer = c.callbacks.d_buffer(e.game, e.file, e.buffer);
}

void patch(context& c, patch_env& e, const Tp::patch::DECOMPILE_DLG_TO_D&) {
  e.buffer = c.callbacks.dlg_buffer(e.game, e.file, e.buffer);
}

// ---------------------------------------------------------------------------
// Blocks of compiled scripts

namespace {

Bcs::script baf_parser(Lexbuf& lb) { return Bafparser::baf_file(Baflexer::initial, lb); }

// A script file as compiled-script text: a BAF source is compiled in the
// game's style, anything else is taken as it is.
std::string bcs_text_of_file(Load::game& g, const std::string& file) {
  if (Util::uppercase(Util::split(file).second) != "BAF") return Util::load_file(file);
  try {
    const Bcs::script s = Util::parse_file(true, Util::File(file), "parsing .baf files", baf_parser);
    std::string out;
    Bcs::save_bcs(g, Bcs::output_target::ToBuffer(out), s, file);
    return out;
  } catch (...) {
    Util::log_and_print("ERROR: error compiling [%s]: %s\n", file, printed_current_error());
    throw;
  }
}

[[noreturn]] void not_a_script() {
  Util::log_and_print("ERROR: not a BCS script\n");
  throw Failure("not a BCS script");
}

// The blocks of a compiled script: from just after its first line feed to
// just before the line feed in front of its last "S" (the closing SC).
std::string body_of_script(const std::string& text) {
  if (text.empty()) return {};
  const std::size_t first = text.find('\n');
  const std::size_t last_s = text.rfind('S');
  if (first == std::string::npos || last_s == std::string::npos || last_s == 0) not_a_script();
  // When the first line feed is the one before the closing SC, the script
  // has no blocks.
  const std::size_t begin = first + 1, end = last_s - 1;
  if (end + 1 == begin) return {};
  if (end < begin) not_a_script();
  return text.substr(begin, end - begin);
}

// Every match replaced by `templ`; when there is none, the component is
// warned and the buffer stays.
void replace_blocks(patch_env& e, const char* keyword, const Regexp::regexp& re, const std::string& templ,
                    const std::string& named) {
  if (!Regexp::contains(re, e.buffer)) {
    Util::set_errors_here();
    Util::log_and_print("WARNING: cannot find block matching [%s]\n", named);
    return;
  }
  std::optional<std::string> r = Regexp::global_replace(re, templ, e.buffer, Util::max_file_size);
  if (!r) result_too_long(keyword);
  e.buffer = std::move(*r);
}

}  // namespace

void patch(context&, patch_env& e, const Tp::patch::REPLACE_BCS_BLOCK& p) {
  const std::string old_file = Arch::backslash_to_slash(p.old_file);
  const std::string new_file = Arch::backslash_to_slash(p.new_file);
  const std::string old_body = body_of_script(bcs_text_of_file(e.game, old_file));
  const std::string new_body = body_of_script(bcs_text_of_file(e.game, new_file));
  replace_blocks(e, "REPLACE_BCS_BLOCK", cached_literal(old_body, false), new_body, old_file);
}

void patch(context&, patch_env& e, const Tp::patch::REPLACE_BCS_BLOCK_REGEXP& p) {
  const std::string old_file = Arch::backslash_to_slash(p.old_file);
  const std::string new_file = Arch::backslash_to_slash(p.new_file);
  const std::string pattern = Util::load_file(old_file);
  const std::string templ = Util::load_file(new_file);
  replace_blocks(e, "REPLACE_BCS_BLOCK_REGEXP", cached_regexp(pattern, false), templ, old_file);
}

void patch(context&, patch_env& e, const Tp::patch::APPLY_BCS_PATCH& p) {
  const std::string patch_file = Arch::backslash_to_slash(p.patch_file);
  const std::string diff = Util::load_file(patch_file);
  try {
    Diff::patch_outcome r = Diff::do_patch(e.buffer, diff, false);
    if (r.failed > 0) {
      Util::log_or_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch_file, r.failed);
      if (!p.copy_file) throw Failure("Cannot Apply Patch");
      e.buffer = Util::load_file(Arch::backslash_to_slash(*p.copy_file));
      return;
    }
    if (r.already_applied > 0)
      Util::log_or_print("WARNING: %d chunks in patch file %s already applied.\n", r.already_applied, patch_file);
    e.buffer = std::move(r.text);
  } catch (const Not_found&) {
    Util::set_errors_here();
    Util::log_or_print("Error: applying patch %s failed.\n", patch_file);
  }
}

}  // namespace Tpwork
