// The one door to game resources: override folders, the index and its
// archives (with CBF archives decompressed into the cache folder), the
// allowed-missing list, the working folder, and decryption of IDS and 2DA.

#include "core/case_ins.h"
#include "core/load.h"
#include "core/util_file.h"
#include "core/xor.h"

namespace Load {

namespace {

bool exists(const std::string& path) { return Util::file_size(path) >= 0; }

std::string with_slashes(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == '\\' || c == ':') c = '/';
  return r;
}

// The name without the extension of its last component.
std::string chop_extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// The first of the folders where the archive `name` exists; when none has
// it, its path in the game folder, existing or not.
std::string locate(const std::vector<std::string>& folders, const std::string& name,
                   const std::string& game_path) {
  for (const std::string& folder : folders) {
    std::string p = find_named_file_in_path(folder, name);
    Util::log_only("BIFF may be in hard-drive CD-path [%s]\n", p);
    if (exists(p)) return p;
  }
  return find_named_file_in_path(game_path, name);
}

}  // namespace

bool index_name_is_safe(std::string_view name) {
  const std::string s = with_slashes(name);
  if (s.empty() || s[0] == '/') return false;
  std::size_t p = 0;
  while (p <= s.size()) {
    std::size_t q = s.find('/', p);
    if (q == std::string::npos) q = s.size();
    if (s.compare(p, q - p, "..") == 0) return false;
    p = q + 1;
  }
  return true;
}

bool ok_missing(std::string_view file) {
  for (const std::string& m : allow_missing)
    if (Util::equal_ci(m, file)) return true;
  return false;
}

Biff::biff& load_bif_in_game(game& g, const std::string& biff_name) {
  if (auto it = g.loaded_biffs.find(biff_name); it != g.loaded_biffs.end()) return it->second;
  // The index comes from the game folder and may be damaged or hostile: its
  // archive names must not lead anywhere outside that folder.
  if (!index_name_is_safe(biff_name))
    throw Failure(Util::sprintf("archive name [%s] in the index leaves the game folder", biff_name));

  std::vector<std::string> folders = g.cd_paths;
  folders.push_back(g.game_path + "/cache");
  std::string archive = locate(folders, biff_name, g.game_path);
  if (!exists(archive)) {
    const std::string cbf_name = chop_extension(Case_ins::backslash_to_slash(biff_name)) + ".cbf";
    const std::string cbf = locate(g.cd_paths, cbf_name, g.game_path);
    if (exists(cbf)) {
      const std::string cache = g.game_path + "/cache";
      const bool made_here = !exists(cache + "/" + biff_name);
      // The cache folder (and the archive's own folder in it) is made as
      // needed; the name is checked again there before anything is written.
      auto [out, len] = Biff::decompress_cbf(cbf, cache, biff_name);
      // The copy appears only once complete, so only a finished one is
      // queued for deletion at the end of the run.
      if (made_here) cache_files.push_back(out);
      Util::log_and_print("[%s] decompressed bif file %d bytes\n", cbf, len);
      archive = out;
    }
  }
  return g.loaded_biffs.emplace(biff_name, Biff::load_biff(archive)).first->second;
}

found_in_key find_in_key(game& g, const std::string& name, const std::string& ext) {
  std::tuple<std::string, int, int> where;
  try {
    where = Key::bif_of_resource(g.key, name, ext);
  } catch (const Key::No_archive& e) {
    throw Failure(e.detail());
  }
  auto& [biff_name, file_index, tileset_index] = where;
  Biff::biff& b = load_bif_in_game(g, biff_name);
  return found_in_key{biff_name, file_index, tileset_index, b};
}

std::pair<std::string, std::string> load_resource(const std::string& who, game& g,
                                                  bool use_override, const std::string& name,
                                                  const std::string& ext) {
  const bool quiet = skip_next_load_error;
  skip_next_load_error = false;
  const std::string file = name + "." + ext;
  const std::string type = Util::uppercase(ext);

  auto result = [&]() -> std::pair<std::string, std::string> {
    if (!Case_ins::filename_is_implicit(file)) return {Util::load_file(file), file};
    if (use_override) {
      for (const std::string& folder : g.override_paths) {
        std::string path = folder + "/" + file;
        if (exists(path)) return {Util::load_file(path), path};
      }
    }
    std::tuple<std::string, int, int> where;
    try {
      where = Key::bif_of_resource(g.key, name, ext);
    } catch (const Not_found& e) {
      // An entry naming no archive is missing from the archives like any
      // other, and the error says which archive number it gave.
      const auto* orphan = dynamic_cast<const Key::No_archive*>(&e);
      if (ok_missing(file)) return {"", "(resource not found)"};
      if (exists(file)) return {Util::load_file(file), file};
      if (!quiet) {
        Util::log_and_print("\nERROR locating resource for '%s'\n", who);
        Util::log_and_print("Resource [%s.%s] not found in KEY file:\n\t[%s]\n", name, ext,
                            g.game_path + "/chitin.key");
      }
      if (orphan)
        throw Failure(Util::sprintf("resource [%s.%s] not found for '%s': %s", name, ext, who, orphan->detail()));
      throw Failure(Util::sprintf("resource [%s.%s] not found for '%s'", name, ext, who));
    }
    auto& [biff_name, file_index, tileset_index] = where;
    Biff::biff& b = load_bif_in_game(g, biff_name);
    std::string path = g.game_path + "/" + biff_name;
    if (type == "TIS") return {Biff::extract_tis(b, tileset_index - 1, quiet), path};
    return {Biff::extract_file(b, file_index, quiet), path};
  }();

  if ((type == "IDS" || type == "2DA") && Xor::is_encrypted(result.first))
    result.first = Xor::decrypt(result.first);
  return result;
}

std::string copy_resource(game& g, const std::string& name, const std::string& ext,
                          Util::Out_channel& oc) {
  found_in_key f = find_in_key(g, name, ext);
  if (ext == "TIS")
    Biff::copy_file(f.biff, f.tileset_index - 1, oc, true);
  else
    Biff::copy_file(f.biff, f.file_index, oc, false);
  return g.game_path + "/" + f.biff_name;
}

std::string copy_resource(game& g, const std::string& name, const std::string& ext,
                          const std::string& target) {
  // Everything that can fail before a byte is copied (the index, the
  // archive, the entry) is settled before the target is touched, and the
  // copy replaces the target only once complete: a failed extraction never
  // empties a file that was there.
  found_in_key f = find_in_key(g, name, ext);
  Util::Atomic_file out(target, false);
  if (ext == "TIS")
    Biff::copy_file(f.biff, f.tileset_index - 1, out, true);
  else
    Biff::copy_file(f.biff, f.file_index, out, false);
  Util::commit_backed_up(out);
  return g.game_path + "/" + f.biff_name;
}

bool file_exists_in_game(game& g, const std::string& file) {
  struct Restore {
    std::vector<std::string> saved = std::move(allow_missing);
    ~Restore() { allow_missing = std::move(saved); }
  } restore;
  allow_missing.clear();
  auto [name, ext] = Util::split(file);
  skip_next_load_error = true;
  try {
    return !load_resource("FILE_EXISTS_IN_GAME", g, true, name, ext).first.empty();
  } catch (...) {
    return false;
  }
}

std::optional<std::int64_t> resource_size(game& g, bool use_override, const std::string& name,
                                          const std::string& ext) {
  const std::string file = name + "." + ext;
  auto on_disk = [](const std::string& path) -> std::optional<std::int64_t> {
    if (const std::string* text = Util::find_builtin_file(path)) return static_cast<std::int64_t>(text->size());
    const std::int64_t n = Util::file_size(path);
    if (n < 0) return std::nullopt;
    return n;
  };
  if (!Case_ins::filename_is_implicit(file)) return on_disk(file);
  if (use_override) {
    for (const std::string& folder : g.override_paths) {
      std::string path = folder + "/" + file;
      if (exists(path)) return on_disk(path);
    }
  }
  std::tuple<std::string, int, int> where;
  try {
    where = Key::bif_of_resource(g.key, name, ext);
  } catch (const Not_found&) {
    if (ok_missing(file)) return 0;
    if (exists(file)) return on_disk(file);
    return std::nullopt;
  }
  auto& [biff_name, file_index, tileset_index] = where;
  try {
    const Biff::biff& b = load_bif_in_game(g, biff_name);
    if (Util::uppercase(ext) == "TIS") {
      const std::int64_t i = tileset_index - 1;
      if (i < 0 || i >= static_cast<std::int64_t>(b.tilesets.size())) return std::nullopt;
      const Biff::tileset_entry& t = b.tilesets[static_cast<std::size_t>(i)];
      return 24 + t.tile_count * t.tile_size;
    }
    if (file_index < 0 || file_index >= static_cast<std::int64_t>(b.files.size())) return std::nullopt;
    return b.files[static_cast<std::size_t>(file_index)].size;
  } catch (const Varnu_error&) {
    return std::nullopt;
  }
}

}  // namespace Load
