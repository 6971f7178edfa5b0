// Effect lists of spells, items and effect files, and the searches through
// the contents of every archived resource of some types.

#include <algorithm>

#include "core/load.h"
#include "core/regexp.h"

namespace Load {

namespace {

constexpr std::int64_t block_size = 48;

eff block_at(std::string_view b, std::int64_t at) {
  try {
    return eff{Util::short_of_str_off(b, at),      Util::byte_of_str_off(b, at + 2),
               Util::int32_of_str_off(b, at + 4),  Util::int32_of_str_off(b, at + 8),
               Util::byte_of_str_off(b, at + 13), at};
  } catch (const Invalid_argument&) {
    return eff{};
  }
}

std::vector<eff> effects(std::string_view b) {
  const std::string_view sig = b.substr(0, 8);
  if (sig != "ITM V1  " && sig != "ITM V2.0" && sig != "SPL V1  ")
    throw Failure("not a valid SPL/ITM file (unknown signature [" + std::string(sig) + "])");
  const std::int64_t f = Util::int32_of_str_off(b, 106);
  const std::int64_t n = (static_cast<std::int64_t>(b.size()) - f) / block_size;
  // A negative offset would make a huge list of unreadable blocks out of a
  // small file; like an offset past the end it is a damaged file.
  if (n < 0 || f < 0) throw Invalid_argument("index out of bounds");
  std::vector<eff> r;
  r.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) r.push_back(block_at(b, f + block_size * i));
  return r;
}

}  // namespace

std::vector<eff> eff_of_spl_itm(std::string_view bytes) {
  try {
    return effects(bytes);
  } catch (const std::exception& e) {
    Util::Out_channel& out = Util::Out_channel::std_out();
    out.write(Util::sprintf(
        "ERROR: %s\nERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n",
        printed_error(e)));
    out.flush();
    return {};
  }
}

std::vector<eff> eff_of_eff(std::string_view bytes) {
  if (bytes.size() < 8) throw Invalid_argument("index out of bounds");
  if (bytes.substr(0, 8) != "EFF V2.0") throw Failure("not a valid EFF v2.0 file (wrong sig)");
  return {eff{Util::int32_of_str_off(bytes, 16), Util::int32_of_str_off(bytes, 20),
              Util::int32_of_str_off(bytes, 28), Util::int32_of_str_off(bytes, 32), 0, 0}};
}

void search_biff_contents_fun(game& g, const printer& out, const std::vector<std::string>& exts,
                              const std::function<bool(const std::string&)>& test) {
  std::vector<int> codes;
  for (const std::string& e : exts) codes.push_back(Key::key_of_ext(true, e));
  for (const Key::resource& r : g.key.resources) {
    try {
      if (r.biff_index < 0 || r.biff_index >= static_cast<int>(g.key.biffs.size())) continue;
      const Key::biff_entry& archive = g.key.biffs[static_cast<std::size_t>(r.biff_index)];
      if (std::find(codes.begin(), codes.end(), r.res_type) == codes.end()) continue;
      // A name from the index must not turn into a path outside the game.
      if (!index_name_is_safe(r.res_name)) continue;
      const std::string ext = Key::ext_of_key(r.res_type);
      auto [contents, path] = load_resource("searching BIFF contents", g, true, r.res_name, ext);
      if (!test(contents)) continue;
      if (biff_strref_offset &&
          Util::range_ok(*biff_strref_offset, 4, static_cast<std::int64_t>(contents.size()))) {
        const std::int32_t strref = Util::int32_of_str_off(contents, *biff_strref_offset);
        out(Util::sprintf("%8s.%3s in [%s] matches [%s]\n", r.res_name, ext, archive.filename,
                          Tlk::pretty_print_q(g.dialog, strref, true)));
      } else {
        out(Util::sprintf("%8s.%3s in [%s] matches\n", r.res_name, ext, archive.filename));
      }
    } catch (const std::exception&) {
      // One unreadable resource does not end the search.
    }
  }
}

void search_biff_contents(game& g, const printer& out, const std::vector<std::string>& exts,
                          const std::vector<std::string>& texts) {
  // Unknown extensions end the search before anything is compiled or loaded.
  for (const std::string& e : exts) Key::key_of_ext(true, e);
  std::vector<Regexp::regexp> res;
  for (const std::string& t : texts) res.push_back(Regexp::compile_case_fold(t));
  search_biff_contents_fun(g, out, exts, [&](const std::string& contents) {
    for (const auto& re : res)
      if (Regexp::contains(re, contents)) return true;
    return false;
  });
}

}  // namespace Load
