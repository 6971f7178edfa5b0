// The expressions that look at files and at the game: FILE_EXISTS and its
// archive form, FILE_EXISTS_IN_GAME, FILE_CONTAINS(_EVALUATED), FILE_MD5,
// FILE_IS_IN_COMPRESSED_BIF, GAME_IS / ENGINE_IS and STATE_WHICH_SAYS.
//
// They read files and resources but change nothing: the allowed-missing
// list and the translation frames they replace for a while are put back by
// scopes, whatever the outcome.

#include <sys/stat.h>

#include <algorithm>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/key.h"
#include "core/md5.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "interp/tpwork_value.h"
#include "scripts/dc.h"

namespace Tpwork {

namespace {

// Replaces the allowed-missing list while alive.
class Allow_missing_scope {
 public:
  // The old list is moved out, not copied, and lives in this object until the destructor puts it
  // back. Nested scopes work because they end in the reverse order of their creation.
  explicit Allow_missing_scope(std::vector<std::string> list) : saved_(std::move(Load::allow_missing)) {
    Load::allow_missing = std::move(list);
  }
  ~Allow_missing_scope() { Load::allow_missing = std::move(saved_); }
  // A copy would hold the saved list as well and restore it a second time, at the wrong moment.
  Allow_missing_scope(const Allow_missing_scope&) = delete;
  Allow_missing_scope& operator=(const Allow_missing_scope&) = delete;

 private:
  std::vector<std::string> saved_;
};

// Drops, when it ends, every translation frame pushed since it began.
class Frame_scope {
 public:
  Frame_scope() : depth_(Dc::tra_stack.size()) {}
  // Frames are popped down to the depth noted at the start, including when an exception leaves the
  // scope. Frames that were there before stay.
  ~Frame_scope() {
    while (Dc::tra_stack.size() > depth_) Dc::tra_stack.pop_back();
  }
  Frame_scope(const Frame_scope&) = delete;
  Frame_scope& operator=(const Frame_scope&) = delete;

 private:
  std::size_t depth_;
};

// Compiled on first use and then shared. The single dot after "data" accepts any separator, so
// data/25x.bif, data\25x.bif and data:25x.bif all match, in upper or lower case.
const Regexp::regexp& archive_name_regexp() {
  static const Regexp::regexp re = Regexp::compile_case_fold("data.25.*\\.bif");
  return re;
}

}  // namespace

// A name of the archive form is answered from the index, without looking at the disk; every other
// name is looked up on disk. An empty file has size 0 and so counts as existing, unlike in
// exists_in_game.
bool dorv_file_exists(const std::string& name, const Key::key& k) {
  if (Regexp::string_match(archive_name_regexp(), name, 0)) {
    // The index is searched with its own separator, so all three spellings are brought to that one
    // first. The caller's name stays as it was.
    std::string n = name;
    for (char& ch : n)
      if (ch == '\\' || ch == '/' || ch == ':') ch = Arch::key_path_separator[0];
    return Key::bif_exists_in_key(k, n);
  }
  return Util::file_size(name) >= 0;
}

bool exists_in_game(Load::game& g, const std::string& name) {
  // The allowed-missing list is emptied for the length of the call, so an entry on it cannot
  // influence the answer.
  Allow_missing_scope none({});
  auto [base, ext] = Util::split(name);
  // A resource too large to hold in memory exists all the same; it is not
  // read.
  if (auto size = Load::resource_size(g, true, base, ext); size && *size > Util::max_file_size) return true;
  // Set directly before the load it is meant for, since a missing resource is an ordinary answer
  // here and not an error to report.
  Load::skip_next_load_error = true;
  try {
    // A resource that loads but has no bytes counts as not existing.
    return !Load::load_resource("FILE_EXISTS_IN_GAME", g, true, base, ext).first.empty();
  } catch (const std::bad_alloc&) {
    // Running out of memory means the resource was there but too big. This handler must stand
    // before the next one, since std::bad_alloc is a std::exception and would otherwise give
    // false.
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::int32_t file_contains_evaluated(Load::game& g, const std::string& file, const std::string& pattern) {
  // Just this one file is allowed to be missing during the call. Empty contents then lead to the
  // result 0 below.
  Allow_missing_scope only({Util::uppercase(file)});
  std::string contents;
  // A file on disk at that path is preferred; otherwise the name is split and looked up as a game
  // resource.
  if (Util::file_size(file) >= 0) {
    contents = Util::load_file(file);
  } else {
    auto [base, ext] = Util::split(file);
    Load::skip_next_load_error = true;
    contents = Load::load_resource("FILE_CONTAINS_EVALUATED", g, true, base, ext).first;
  }
  // Empty contents give 0 whatever the pattern is, even one that would match an empty text.
  if (contents.empty()) return 0;
  return if_true(Regexp::contains(cached_regexp(pattern, true), contents));
}

// Looks on disk alone and makes no test of its own for a missing file. Unlike
// file_contains_evaluated, it tries the pattern on empty contents too.
std::int32_t file_contains(const std::string& file, const std::string& pattern) {
  const std::string contents = Util::load_file(file);
  return if_true(Regexp::contains(cached_regexp(pattern, true), contents));
}

std::int32_t file_md5(const std::string& file, const std::string& digest) {
  // A missing file is a plain mismatch, noted in the log, and does not stop the installation.
  if (Util::file_size(file) < 0) {
    Util::log_only("WARNING: File [%s] not found for MD5 checksum.\n", file);
    return 0;
  }
  const std::string sum = Md5::to_hex(Md5::of_string(Util::load_file(file)));
  Util::log_only("File [%s] has MD5 checksum [%s]\n", file, sum);
  // Both sides are put in upper case, so the digest may be written in either case.
  return if_true(Util::uppercase(sum) == Util::uppercase(digest));
}

std::int32_t file_is_in_compressed_bif(Load::game& g, const std::string& file) {
  try {
    auto [base, ext] = Util::split(Var::get_string(file));
    // The search goes through the index, so what counts is the archive that holds the resource.
    // Any failure on the way becomes one Failure that names the file as written, before variables
    // were expanded.
    return if_true(Load::find_in_key(g, base, ext).biff.compressed);
  } catch (const std::exception&) {
    throw Failure(Util::sprintf("couldn't find file %s in a biff", file));
  }
}

// ---------------------------------------------------------------------------
// GAME_IS and ENGINE_IS

std::int32_t game_is(Load::game& g, const std::string& names, bool is_game_is) {
  auto F = [&g](const char* file) { return exists_in_game(g, file); };
  // For ENGINE_IS this holds without looking, so _eregost.mve has no say there. For GAME_IS that
  // file rules out BG2, SOA and TOB.
  auto not_tutu = [&] { return !is_game_is || !F("_eregost.mve"); };
  // The words are alternatives, and the first that fits ends the search with 1. A word without a
  // rule is therefore reported only if no word before it fitted.
  for (const std::string& w : Regexp::split(Util::blanks_regexp(), names)) {
    const std::string word = Util::uppercase(w);
    bool yes;
    // The rules exclude one another where one game extends another: with both beregost.mve and
    // durlag.mve present, BG1 is false and TOTSC is true. The TUTU words are known to GAME_IS
    // alone; under ENGINE_IS they reach the final Failure.
    if (word == "BG1")
      yes = F("beregost.mve") && !F("durlag.mve");
    else if (word == "BG2" || word == "SOA")
      yes = F("flythr01.mve") && !F("saradush.mve") && not_tutu();
    else if (word == "TOB")
      yes = F("saradush.mve") && not_tutu();
    else if (word == "HOW")
      yes = F("howdrag.mve");
    else if (word == "IWD" || word == "IWD1")
      yes = F("avalanch.mve") && !F("howdrag.mve");
    else if (word == "IWD2")
      yes = F("subrace.ids");
    else if (word == "PST")
      yes = F("faction.ids");
    else if (word == "TOTSC")
      yes = F("durlag.mve");
    else if (is_game_is && word == "TUTU")
      yes = F("_eregost.mve") && !F("_durlag.mve");
    else if (is_game_is && (word == "TUTU+TOTSC" || word == "TUTU_TOTSC"))
      yes = F("_durlag.mve");
    else
      throw Failure(Util::sprintf("No rule to identify %s", word));
    if (yes) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// STATE_WHICH_SAYS

namespace {

void trace(const std::string& s) {
  if (Util::debug_mode) Util::log_and_print("%s", s);
}

// The TRA files a pattern with at most one %s stands for: the %s replaced
// by every folder found where it stands.
std::vector<std::string> candidate_tra_files(const std::string& pattern) {
  const std::size_t at = pattern.find("%s");
  if (at == std::string::npos) return {pattern};
  if (pattern.find("%s", at + 2) != std::string::npos) {
    Util::log_and_print("Can't use more than one %%s in STATE_WHICH_SAYS ... IN\n");
    throw Failure("STATE_WHICH_SAYS %s/%s");
  }
  // What stands before %s is used as the folder to list, so it should end in a separator. From
  // tra/%s/a.tra and a folder english comes tra/english/a.tra; whether that file exists is not
  // checked here.
  const std::string before = pattern.substr(0, at);
  const std::string after = pattern.substr(at + 2);
  std::vector<std::string> out;
  for (const std::string& entry : sorted_listing(before)) {
    if (entry == "." || entry == "..") continue;
    trace(entry + "-\n");
    if (Util::is_directory(before + entry)) out.push_back(before + entry + after);
  }
  return out;
}

std::int32_t dialogue_field(const std::string& dlg, const std::string& name, std::int64_t at) {
  // Four bytes are read, so all four must lie inside: offset 12 needs a length of at least 16. The
  // sum is made in 64 bits and cannot overflow for a 32-bit offset.
  if (at < 0 || at + 4 > static_cast<std::int64_t>(dlg.size()))
    throw Failure(Util::sprintf("STATE_WHICH_SAYS: [%s] is too short to be a dialogue", name));
  return Util::int32_of_str_off(dlg, at);
}

}  // namespace

// Gathers the string numbers the text or translation may have, then scans the dialogue's states
// for them. The result is the number of the one matching state, -1 for no match, -2 for several,
// and -3 when Not_found is raised while the text is being resolved.
std::int32_t state_which_says(Load::game& g, const Tp::pe::STATE_WHICH_SAYS& s,
                              const std::function<std::int32_t(const Tp::tp_pe&)>& eval) {
  // Equal flags mean that both forms are given or neither is; exactly one is expected.
  if (s.string.has_value() == s.translation.has_value())
    throw Failure("STATE_WHICH_SAYS: INTERNAL ERROR (one text or one translation expected)");
  std::vector<int> wanted;
  try {
    if (s.string) {
      const Dlg::tlk_string r = Dc::resolve_tlk_string_internal(false, true, g, *s.string);
      const auto* index = std::get_if<Dlg::TlkIndex>(&r);
      if (!index) {
        Util::log_and_print("ERROR: cannot resolve SAY patch\n");
        throw Failure("resolve");
      }
      wanted.push_back(index->index);
    } else {
      const std::vector<std::string> files = candidate_tra_files(s.translation->second);
      for (const std::string& f : files) trace(f + "\n");
      // The number is evaluated once, before any file's frame is pushed, so the translations
      // loaded below cannot affect it.
      const std::int32_t number = eval(s.translation->first);
      trace("in lookforit \n");
      for (const std::string& f : files) {
        trace(Util::sprintf("looking in %s\n", f));
        // Made anew for each file and outside the try, so the frame pushed next is dropped even if
        // loading fails, and no file sees the translations of the one before.
        Frame_scope scratch;
        Dc::push_copy_trans_modder();
        try {
          tra_loader(f);
          const Dlg::tlk_string r = Dc::resolve_tlk_string_internal(false, false, g, Dlg::TransRef{number});
          if (const auto* index = std::get_if<Dlg::TlkIndex>(&r)) {
            trace(Util::sprintf("\n%d - %s\n", index->index, Dc::pretty_print_no_quote(g.dialog, index->index)));
            wanted.push_back(index->index);
          }
        } catch (const Varnu_error& e) {
          // A file that cannot be loaded or lacks the number adds nothing, and the others are
          // still tried. If none yields a string, the test for an empty list below raises the
          // failure.
          trace(e.printed() + "\n");
        }
      }
    }
  } catch (const Not_found&) {
    return -3;
  }
  if (wanted.empty()) {
    Util::log_and_print("Couldn't find any suitable string in STATE_WHICH_SAYS\n");
    throw Failure("resolve");
  }
  if (Util::debug_mode) {
    trace("Looking for these: \n");
    for (int w : wanted) trace(Util::sprintf("%d\n", w));
  }
  auto [base, ext] = Util::split(s.dlg_file);
  auto [dlg, path] = Load::load_resource("STATE_WHICH_SAYS", g, true, base, ext);
  trace(path + " \n");
  // The count of states is read at offset 8 and the position of their table at offset 12. Without
  // states the answer is -1 before the table is looked at.
  const std::int32_t count = dialogue_field(dlg, s.dlg_file, 8);
  if (count <= 0) return -1;
  const std::int64_t table = dialogue_field(dlg, s.dlg_file, 12);
  // Every state's text field must lie in the file: the last one ends at
  // table + 16 * (count - 1) + 4.
  const std::int64_t end = table + 16 * (static_cast<std::int64_t>(count) - 1) + 4;
  // Checked once here, so the loop can read without tests of its own. With a table at 52 and 3
  // states, the end is 52 + 32 + 4 = 88, and a shorter dialogue is refused.
  if (table < 0 || end > static_cast<std::int64_t>(dlg.size()))
    throw Failure(Util::sprintf("STATE_WHICH_SAYS: dialogue [%s] is too short for its %d states", s.dlg_file,
                                count));
  int found = -1;
  int matches = 0;
  // The loop runs to the end even after a match, because a second match changes the answer to -2.
  // A number gathered from several files still counts a state once.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t ref = Util::int32_of_str_off(dlg, table + 16 * static_cast<std::int64_t>(i));
    if (std::find(wanted.begin(), wanted.end(), ref) != wanted.end()) {
      trace(Util::sprintf("Found number %d at state %d\n", ref, i));
      found = i;
      ++matches;
    }
  }
  if (matches == 0) return -1;
  if (matches > 1) return -2;
  return found;
}

}  // namespace Tpwork
