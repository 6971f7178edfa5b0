// The COPY family: COPY, COPY_EXISTING and COPY_EXISTING_REGEXP (one kind,
// told apart by the record's flags), COPY_LARGE, COPY_RANDOM and
// COPY_ALL_GAM_FILES.
//
// A COPY builds its (source, target) pairs, then takes each file through
// one pipeline: the per-file variables, the load, the read pass, the
// conditions on the unpatched contents, the patches, the change test
// against the kept copy, and the write (at once, or deferred until every
// file of the action has been read). Every write goes through the backup
// door of game files with the record's backup flag, so an uninstall gives
// back what was there.

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/key.h"
#include "core/regexp.h"
#include "core/rng.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/bcs.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// Shared with the other families

void set_file_variables(const std::string& prefix, const std::string& name) {
  // Splitting works on the slash form, while _FILESPEC keeps the name exactly as it was given.
  // With prefix SOURCE and name mod\a\sw.itm, SOURCE_DIRECTORY becomes mod/a, SOURCE_FILE sw.itm,
  // SOURCE_RES sw and SOURCE_EXT itm.
  const std::string path = Arch::backslash_to_slash(name);
  const std::string file = Case_ins::filename_basename(path);
  auto [res, ext] = Util::split(file);
  Var::set_string(prefix + "_DIRECTORY", Case_ins::filename_dirname(path));
  Var::set_string(prefix + "_FILESPEC", name);
  Var::set_string(prefix + "_FILE", file);
  Var::set_string(prefix + "_RES", res);
  Var::set_string(prefix + "_EXT", ext);
}

// A false result has already been reported and has marked the component as ending with warnings,
// so callers just skip the name and carry on with the rest.
bool plain_resource_name(const std::string& name, const char* not_done) {
  if (name.find_first_of("/\\") == std::string::npos) return true;
  Util::log_and_print("WARNING: the resource [%s] is not %s: a name holding \"/\" or \"\\\" could lead "
                      "outside its folder\n",
                      name, not_done);
  Util::set_errors_here();
  return false;
}

// Names come back in index order, and a name the index lists twice comes back twice; regexp_pairs
// sorts and removes repeats itself. The text in not_done completes the warning sentence, for
// instance "copied".
std::vector<std::string> resources_matching(const Load::game& g, const std::string& pattern,
                                            const char* not_done) {
  // The pattern is compiled once and every name is tested in one reused
  // buffer; only the names that match become strings of their own.
  Regexp::tester test(cached_regexp(pattern, true));
  std::vector<std::string> found;
  std::string name;
  for (const Key::resource& r : g.key.resources) {
    name.assign(r.res_name);
    name += '.';
    name += Key::ext_of_key(r.res_type);
    // The pattern is tested first so that the warning about slashes appears just for names the
    // caller asked for, not for every odd name in the index.
    if (test.matches_at_start(name) && plain_resource_name(name, not_done)) found.push_back(name);
  }
  return found;
}

void write_game_file(const std::string& name, bool backup, const std::string& bytes) {
  Stats::time("saving files", [&] {
    Util::Out_channel out = Util::open_for_writing_internal(backup, name, true);
    out.write(bytes);
    out.close();
    // The contents are already written and the channel closed at this point, so a failure to
    // change the mode is ignored instead of failing the whole write.
    try {
      Case_ins::unix_chmod(name, 0777);
    } catch (const Varnu_error&) {
    }
  });
}

// ---------------------------------------------------------------------------
// COPY

namespace {

using pair_list = std::vector<std::pair<std::string, std::string>>;

// Name padded to 12 characters for the --debug-boiic and --debug-change
// lines.
std::string pad12(const std::string& name) {
  // A ten-character name gets two spaces. The size test has to come first, because the subtraction
  // is unsigned and would wrap to a huge count for a name longer than 12.
  return name.size() >= 12 ? std::string() : std::string(12 - name.size(), ' ');
}

// One COPY action at work.
class Copier {
 public:
  // Both arguments are kept as references, so the context and the spec must outlive the Copier.
  // act() builds it and runs it within one expression.
  Copier(context& c, const Tp::copy_spec& s) : c_(c), s_(s) {}

  // All pairs are settled before the first file is touched, so files this action writes cannot add
  // to its own list. Deferred writes start once the last pair has been read and patched; an
  // exception that leaves the first loop therefore leaves the whole queue unwritten.
  void run() {
    // A regexp yields resource names rather than paths on disk, and it is the existing branch of
    // copy_one_file that loads those through the game.
    if (s_.regexp && !s_.existing) throw Failure("COPY type internal");
    pair_list pairs = build_pairs();
    // The number printed counts pairs, so a source that is a folder counts as one file however
    // many it holds.
    Util::log_and_print("Copying%s %d file%s ...\n", s_.patches.empty() ? "" : " and patching",
                        static_cast<int>(pairs.size()), pairs.size() == 1 ? "" : "s");
    for (const auto& [source, target] : pairs) copy_pair(source, target);
    // Newest first.
    for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it) doit(it->source, it->target, it->bytes);
  }

 private:
  // Holds the finished bytes of one file whose write is put off. Every deferred file stays in
  // memory until run() reaches its second loop.
  struct pending {
    std::string source, target, bytes;
  };

  // Turns the written list into pairs with variables expanded. Slashes are converted before the
  // expansion, so a backslash that comes out of a variable's value is left as it is.
  pair_list build_pairs() {
    pair_list pairs;
    for (const auto& [from, to] : s_.files) {
      std::string source = from, target = to;
      // For COPY_EXISTING_REGEXP the source is a pattern in which a backslash is an escape:
      // turning it into a slash would change what the pattern matches.
      if (!s_.existing) source = Arch::backslash_to_slash(source);
      if (!s_.regexp) target = Arch::backslash_to_slash(target);
      pairs.emplace_back(Var::get_string(source), Var::get_string(target));
    }
    // This test must precede the glob one. With both flags set, glob does not mean a wildcard on
    // disk but asks regexp_pairs to look through the override folder as well.
    if (s_.regexp) return regexp_pairs(pairs);
    if (s_.glob) return glob_pairs(pairs);
    return pairs;
  }

  pair_list regexp_pairs(const pair_list& written) {
    std::vector<std::string> in_override;
    if (s_.glob) {
      try {
        for (const std::string& e : Case_ins::unix_readdir("override")) {
          struct stat st;
          // Folders and other special entries are left out. Names are put in upper case, so one
          // that the index spells the same way gives an equal pair, which is dropped further down.
          if (Case_ins::unix_stat("override/" + e, &st) == 0 && S_ISREG(st.st_mode))
            in_override.push_back(Util::uppercase(e));
        }
      } catch (const Varnu_error&) {
        // A folder that cannot be read adds nothing.
      }
    }
    pair_list pairs;
    // Each written pair is expanded, sorted and freed of repeats separately. A resource matched by
    // two patterns of the same action is therefore copied once for each of them.
    for (const auto& [source, target] : written) {
      pair_list found;
      for (std::string& name : resources_matching(c_.game, source, "copied")) {
        // The target has to be built before the next line moves the name away.
        std::string to = target + "/" + name;
        found.emplace_back(std::move(name), std::move(to));
      }
      if (!in_override.empty()) {
        Regexp::tester test(cached_regexp(source, true));
        for (const std::string& name : in_override)
          if (test.matches_at_start(name) && plain_resource_name(name, "copied"))
            found.emplace_back(name, target + "/" + name);
      }
      // A pattern that matches nothing is kept as written, so copy_one_file tries to load it as a
      // plain name instead of the entry vanishing without a word.
      if (found.empty()) {
        pairs.emplace_back(source, target);
        continue;
      }
      // std::unique removes neighbours only, so equal pairs must first be brought together by the
      // sort. It also makes the copy order independent of the order of the index and of the
      // folder.
      std::stable_sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      for (auto& p : found) pairs.push_back(std::move(p));
    }
    return pairs;
  }

  // Replaces each written source by its matches on disk, which all share the written target. A
  // source without matches adds no pair.
  pair_list glob_pairs(const pair_list& written) {
    pair_list pairs;
    for (const auto& [source, target] : written) {
      Util::log_only("Calling Arch.glob: %s\n", source);
      Arch::glob(source, [&](const std::string& match) {
        Util::log_only("Callback from Arch.glob: %s\n", match);
        pairs.emplace_back(match, target);
      });
      Util::log_only("Arch.glob returned.\n");
    }
    // The whole list is turned round, across written pairs too: matches a and b of the first
    // source and c of the second are copied as c, b, a. When two matches land on the same target,
    // the one found first is written last and stays.
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
  }

  // Decides between one file and a folder. In a folder each file takes the full pipeline of
  // copy_one_file with a target of its own, and a failure there is handled by copy_folder instead
  // of ending the action.
  void copy_pair(const std::string& written_source, const std::string& target) {
    const std::string source = Var::get_string(written_source);
    if (Util::is_directory(source)) {
      copy_folder(source, target, [&](const std::string& from, const std::string& to) { copy_one_file(from, to); });
      return;
    }
    copy_one_file(source, target);
  }

  // Runs one file through the whole pipeline. The names are taken by value because they are
  // expanded here, the target may gain a file name, and both may be moved into the deferred queue.
  void copy_one_file(std::string source, std::string target) {
    // This comes before the SOURCE_ and DEST_ variables are set for the file, so a reference to
    // them that is still in a name is looked up while they hold the previous file's values.
    if (!s_.regexp && !s_.glob) {
      target = Var::get_string(target);
      source = Var::get_string(source);
    }
    // This is advice to the modder and nothing more: the copy goes ahead.
    if (Util::uppercase(source) == "DIALOG.TLK")
      Util::log_and_print_modder("\n\nUse COPY_LARGE rather than COPY on dialog.tlk!\n\n\n");
    // Set before the conditions and patches so that their expressions can use them. DEST_
    // describes the target as it stands here: for a copy of mod/a.itm to the folder override,
    // DEST_FILE is "override", since the file name is joined on further down.
    set_file_variables("SOURCE", source);
    set_file_variables("DEST", target);

    std::string bytes;
    if (s_.existing) {
      // An existing source is a resource name looked up through the game; any other source is a
      // path read from disk.
      auto [name, ext] = Util::split(source);
      bytes = Load::load_resource("COPY", c_.game, true, name, ext).first;
    } else {
      bytes = Util::load_file(source);
    }
    // The size is taken before any patch and is not updated here afterwards, so patches that
    // lengthen or shorten the contents still see the original length.
    Var::set_int32("SOURCE_SIZE", static_cast<std::int32_t>(bytes.size()));
    // Kept for changed_enough. It has to be copied before the patches run, because they alter the
    // bytes in place.
    const std::string unpatched = bytes;

    // The read pass goes over all the patches before the first condition is tested, and is left
    // out altogether unless if_eval_bug is set.
    if (Tp::if_eval_bug)
      for (const Tp::tp_patch& p : s_.patches) process_patch1(source, c_.game, bytes, p);
    // All conditions must hold. They are tested in order, and the first that fails ends this file
    // without evaluating the others; the remaining files of the action still get their turn.
    for (const Tp::tp_when& w : s_.conditions)
      if (!condition_holds(w, source, target, bytes)) return;
    // Each patch works on the bytes left by the one before. If one fails, the error is logged with
    // both names and passed on, so this file is neither written nor queued.
    for (const Tp::tp_patch& p : s_.patches) {
      try {
        c_.process_patch2(source, c_.game, bytes, p);
      } catch (...) {
        Util::log_and_print("ERROR: [%s] -> [%s] Patching Failed (COPY) (%s)\n", source, target,
                            printed_current_error());
        throw;
      }
    }
    // A folder as target receives the file under its own name: mod/a.itm copied to override goes
    // to override/a.itm. This must precede the write, which needs a file path, and the change
    // test, which prints the target's name.
    if (Util::is_directory(target)) target += "/" + Case_ins::filename_basename(source);
    if (!Stats::time("BUT_ONLY", [&] { return changed_enough(source, target, unpatched, bytes); })) {
      Util::log_only_modder("Not copying [%s] to [%s] because it did not change\n", source, target);
      return;
    }
    // Moving is allowed because nothing below uses the strings again. The target path is final
    // here; run() hands it to doit as it is.
    if (s_.defer_write)
      deferred_.push_back({std::move(source), std::move(target), std::move(bytes)});
    else
      doit(source, target, bytes);
  }

  // True lets the file go on. Each failing branch logs its own reason, so the caller can return
  // without a message.
  bool condition_holds(const Tp::tp_when& w, const std::string& source, const std::string& target,
                       const std::string& bytes) {
    // BUT_ONLY_IF_IT_CHANGES passes here because the patches have not run yet and there is nothing
    // to compare; changed_enough applies it later. The other kinds look at the contents before
    // patching.
    return w.visit(Tp::overloaded{
        [](const Tp::when::BUT_ONLY_IF_IT_CHANGES&) { return true; },
        [&](const Tp::when::IF& x) {
          // The pattern text is evaluated anew for each file, so it may depend on variables such
          // as SOURCE_RES. The compiled form comes from the cache.
          const std::string text = eval_pe_str(x.pattern);
          if (Regexp::contains(cached_regexp(text, true), bytes)) return true;
          Util::log_only_modder("Not copying [%s] to [%s] because it does NOT contain [%s]\n", source, target, text);
          return false;
        },
        [&](const Tp::when::UNLESS& x) {
          const std::string text = eval_pe_str(x.pattern);
          if (!Regexp::contains(cached_regexp(text, true), bytes)) return true;
          Util::log_only_modder("Not copying [%s] to [%s] because it DOES contain [%s]\n", source, target, text);
          return false;
        },
        [&](const Tp::when::IF_SIZE_IS& x) {
          if (static_cast<std::int64_t>(bytes.size()) == x.size) return true;
          Util::log_only_modder("Not copying [%s] to [%s] because size is %d, NOT %d\n", source, target,
                                bytes.size(), x.size);
          return false;
        },
        [&](const Tp::when::IF_EVAL& x) {
          // The expression is evaluated against this file's bytes, and every non-zero value counts
          // as true, negative ones included.
          const std::int32_t v = eval_pe(bytes, c_.game, x.condition);
          if (v != 0) return true;
          Util::log_only_modder("Not copying [%s] to [%s] because condition evaluates to %ld\n", source, target, v);
          return false;
        },
    });
  }

  // True means the file is to be written. Without BUT_ONLY_IF_IT_CHANGES that is the answer even
  // for identical contents, since a plain copy still has to reach its target.
  bool changed_enough(const std::string& source, const std::string& target, const std::string& before,
                      const std::string& after) {
    // The comparison is with the source as it was loaded, not with what the target holds now. An
    // unpatched copy thus counts as unchanged even when the target does not exist yet.
    const bool changed = before != after;
    const std::string from = Case_ins::filename_basename(source), to = Case_ins::filename_basename(target);
    bool only_if_changed = false;
    for (const Tp::tp_when& w : s_.conditions) only_if_changed = only_if_changed || w.is<Tp::when::BUT_ONLY_IF_IT_CHANGES>();
    if (only_if_changed) {
      if (Tp::debug_boiic)
        Util::log_and_print("[%s]%s->[%s]%s did%s change\n", from, pad12(from), to, pad12(to), changed ? "" : "n't");
      return changed;
    }
    // A copy without patches is passed over here, as it would be reported every time.
    if (Tp::debug_change && !s_.patches.empty() && !changed)
      Util::log_and_print("Patches on [%s]%s->[%s]%s don't alter the file\n", from, pad12(from), to, pad12(to));
    return true;
  }

  // Writes one finished file, called directly from copy_one_file or from the deferred queue in
  // run(). A failed write is logged and passed on.
  void doit(const std::string& source, const std::string& target, const std::string& bytes) {
    Stats::time("saving files", [&] {
      if (s_.inlined) {
        Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", target, bytes.size());
        // Inlined files live in memory under their slash form, and nothing goes to disk.
        // copy_large_one converts its source the same way before looking it up, so both sides must
        // keep to that form.
        Util::add_builtin_file(Arch::backslash_to_slash(target), bytes);
        return;
      }
      try {
        write_game_file(target, s_.backup, bytes);
      } catch (...) {
        Util::log_and_print("ERROR: COPY ~%s~ ~%s~ FAILED: cannot open target\n", source, target);
        throw;
      }
      if (s_.backup)
        Util::log_only("Copied [%s] to [%s]\n", source, target);
      else
        Util::log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", source, target);
    });
  }

  context& c_;
  const Tp::copy_spec& s_;
  // Filled while the files are read, and only under defer_write; run() writes it out from the
  // back.
  std::vector<pending> deferred_;
};

}  // namespace

// Shared by COPY and COPY_LARGE, which differ in the function they pass in. Subfolders are
// skipped, not descended into.
void copy_folder(const std::string& folder, const std::string& target,
                 const std::function<void(const std::string&, const std::string&)>& copy_one) {
  // A failure ends the folder's copy there; the files copied before it stay
  // written. It is not silent: the user learns which file stopped it, and
  // the component ends with warnings.
  std::string current = folder;
  // Errors of other types than Varnu_error are not held here and go on to the caller.
  try {
    for (const std::string& e : sorted_listing(folder)) {
      // Updated before the entry is examined, so the warning names the entry at hand. If the
      // listing itself fails, it still holds the folder's own name.
      current = folder + "/" + e;
      if (e == "." || e == ".." || Util::is_directory(current)) continue;
      copy_one(current, target + "/" + e);
    }
  } catch (const Varnu_error& e) {
    Util::log_and_print("WARNING: the copy of the folder [%s] stopped at [%s]: %s\n", folder, current, e.printed());
    Util::set_errors_here();
  }
}

void act(context& c, const Tp::action::COPY& a) { Copier(c, a.spec).run(); }

// ---------------------------------------------------------------------------
// COPY_LARGE

namespace {

// Copies one file without patches or conditions, handing it to Util::copy_large_file instead of
// loading it here. The names are by value because they are expanded and the target may gain a file
// name.
void copy_large_one(context& c, const Tp::copy_large_spec& s, std::string source, std::string target) {
  if (!s.glob) {
    target = Var::get_string(target);
    source = Var::get_string(source);
  }
  if (Util::is_directory(target)) target += "/" + Case_ins::filename_basename(source);
  const std::string inlined = Arch::backslash_to_slash(source);
  if (Util::find_builtin_file(inlined)) {
    // An inlined file has no bytes on disk to stream: an ordinary COPY
    // writes it.
    Tp::copy_spec internal;
    internal.glob = s.glob;
    internal.files = {{source, target}};
    // The constant 1 makes this condition true for every file, so it does not hold the copy back.
    internal.conditions = {Tp::when::IF_EVAL{Tp::get_pe_int("1")}};
    internal.backup = s.backup;
    c.process_action(Tp::action::COPY{internal});
    return;
  }
  Stats::time("saving files", [&] {
    // The backup has to be taken first: once the copy has run, the old contents of the target are
    // gone.
    if (s.backup) Util::backup_if_extant(target);
    Util::copy_large_file(source, target, "doing a COPY_LARGE");
    try {
      Case_ins::unix_chmod(target, 0777);
    } catch (const Varnu_error&) {
    }
  });
  // A table the game has cached may just have been replaced.
  if (Util::lowercase(target).ends_with("ids")) Bcs::clear_ids_map(c.game);
  if (s.backup)
    Util::log_only("Copied [%s] to [%s]\n", source, target);
  else
    Util::log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", source, target);
}

}  // namespace

void act(context& c, const Tp::action::COPY_LARGE& a) {
  const Tp::copy_large_spec& s = a.spec;
  pair_list pairs;
  for (const auto& [from, to] : s.files) {
    const std::string source = Arch::backslash_to_slash(from), target = Arch::backslash_to_slash(to);
    if (!s.glob) {
      pairs.emplace_back(source, target);
      continue;
    }
    Util::log_only("Calling Arch.glob: %s\n", source);
    Arch::glob(source, [&](const std::string& match) {
      Util::log_only("Callback from Arch.glob: %s\n", match);
      pairs.emplace_back(match, target);
    });
    Util::log_only("Arch.glob returned.\n");
  }
  // Reversed just as in glob_pairs, so both commands treat overlapping matches alike. Pairs
  // written without a glob keep their order.
  if (s.glob) std::reverse(pairs.begin(), pairs.end());
  Util::log_and_print("Copying%s %d file%s ...\n", "", static_cast<int>(pairs.size()), pairs.size() == 1 ? "" : "s");
  for (const auto& [written, target] : pairs) {
    const std::string source = Var::get_string(written);
    if (Util::is_directory(source))
      copy_folder(source, target,
                  [&](const std::string& from, const std::string& to) { copy_large_one(c, s, from, to); });
    else
      copy_large_one(c, s, source, target);
  }
}

// ---------------------------------------------------------------------------
// COPY_RANDOM

std::vector<std::string> shuffle_names(const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  // A single name has nowhere else to go and is returned unchanged, so a group of one file keeps
  // its own name. An empty list comes back empty.
  if (n < 2) return names;
  std::unordered_map<std::string, std::size_t> count;
  const std::string* most = &names[0];
  for (const std::string& x : names)
    if (++count[x] > count[*most]) most = &x;
  // With m copies of a name among n places, those copies must all go to the n - m places held by
  // other names, which needs 2m <= n. For a a a b, 6 > 4 and it throws; for a a b b, 4 > 4 is
  // false and b b a a is possible.
  if (2 * count[*most] > n) {
    std::string list;
    for (const std::string& x : names) list += (list.empty() ? "" : " ") + x;
    throw Failure(Util::sprintf("COPY_RANDOM (%s): [%s] fills more than half of the list, so some file would "
                                "have to keep its own name",
                                list, *most));
  }
  std::vector<std::string> out(n);
  std::vector<std::pair<std::uint32_t, std::size_t>> keyed(n);
  // Names are compared, not positions: two equal names that trade places still count as unmoved,
  // because each file would keep its name.
  auto deranged = [&] {
    for (std::size_t i = 0; i < n; ++i)
      if (out[i] == names[i]) return false;
    return true;
  };
  // Shuffled again until no name keeps its place. A list of distinct names
  // takes about e tries; one with many repeats may have very few such
  // arrangements, and after so many tries one is built from the last
  // shuffle instead: with the names grouped, each takes the name standing
  // the largest group's size further on, which is never its own.
  constexpr int tries = 10000;
  for (int t = 0; t < tries; ++t) {
    // Each place gets a random key, and sorting by key gives the shuffle. Every try draws n
    // numbers, so the number of tries also decides where the generator stands afterwards.
    for (std::size_t i = 0; i < n; ++i) keyed[i] = {Rng::next() >> 2, i};
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i) out[i] = names[keyed[i].second];
    if (deranged()) return out;
  }
  std::vector<std::size_t> places(n);
  for (std::size_t i = 0; i < n; ++i) places[i] = keyed[i].second;
  // Grouping equal names lets a fixed shift leave the group. The sort is stable, so within a group
  // the places keep the random order of the last shuffle.
  std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  const std::size_t shift = count[*most];
  // For the grouped names a a b c the shift is 2, and the places receive b c a a. No group is
  // wider than the shift, and wrapping round cannot come back to the same group because twice the
  // shift is at most n.
  for (std::size_t i = 0; i < n; ++i) out[places[i]] = names[places[(i + shift) % n]];
  return out;
}

void act(context& c, const Tp::action::COPY_RANDOM& a) {
  // Each group is shuffled and copied by itself, so names do not cross between groups. If a later
  // group cannot be shuffled, the earlier ones have already been written.
  for (const Tp::text_list& group : a.groups) {
    const std::vector<std::string> names = group.to_vector();
    Util::log_and_print("Randomizing %d file(s) ...\n", static_cast<int>(names.size()));
    const std::vector<std::string> shuffled = shuffle_names(names);
    std::vector<std::pair<std::string, std::string>> files;
    // Each file keeps its contents but is written under another name of the group. If a and b
    // trade places, the pairs are a to override/b and b to override/a.
    for (std::size_t i = 0; i < names.size(); ++i) files.emplace_back(names[i], "override/" + shuffled[i]);
    Tp::copy_spec s;
    s.existing = true;
    s.files = Tp::list<std::pair<std::string, std::string>>::from(files);
    s.patches = a.patches;
    s.conditions = a.conditions;
    s.backup = true;
    // Every source is read before any target is written, so files can
    // trade places.
    s.defer_write = true;
    c.process_action(Tp::action::COPY{s});
  }
}

// ---------------------------------------------------------------------------
// COPY_ALL_GAM_FILES

void act(context& c, const Tp::action::COPY_ALL_GAM_FILES& a) {
  Tp::copy_spec main;
  main.existing = true;
  // The target is a folder, so copy_one_file completes it to override/baldur.gam. This copy runs
  // first, and an error in it leaves the saved games untouched.
  main.files = {{"baldur.gam", "override"}};
  main.patches = a.patches;
  main.conditions = a.conditions;
  c.process_action(Tp::action::COPY{main});

  // The saved games are the player's: they are patched in place, neither
  // recorded nor backed up, since an old copy put back would lose what was
  // played since.
  std::vector<std::pair<std::string, std::string>> saves;
  for (const char* folder : {"save", "mpsave"}) {
    for (const std::string& f : Util::list_of_files_in_directory(folder)) {
      if (f == "." || f == "..") continue;
      const std::string dir = std::string(folder) + "/" + f;
      if (!Util::is_directory(dir)) continue;
      // Source and target are the same path, which is what makes the patch happen in place.
      saves.emplace_back(dir + "/baldur.gam", dir + "/baldur.gam");
    }
  }
  Tp::copy_spec games;
  games.files = Tp::list<std::pair<std::string, std::string>>::from(saves);
  games.patches = a.patches;
  games.conditions = a.conditions;
  games.backup = false;
  // With no saved games the list is empty and the action does no more than announce zero files.
  c.process_action(Tp::action::COPY{games});
}

}  // namespace Tpwork
