#include "core/sav.h"

#include <optional>

#include "core/cbif.h"
#include "core/errors.h"
#include "core/util.h"

namespace Sav {

namespace {

// The name as shown in messages: without its terminating NUL bytes.
std::string shown(std::string_view name) {
  std::size_t n = name.size();
  while (n > 0 && name[n - 1] == '\0') --n;
  return std::string(name.substr(0, n));
}

// The name as a warning shows it: at most 64 bytes, its start and "..."
// when longer (a damaged length may make the name megabytes long).
std::string shown_briefly(std::string_view name) {
  constexpr std::size_t most = 64;
  std::string n = shown(name);
  if (n.size() > most) n = n.substr(0, most - 3) + "...";
  return n;
}

}  // namespace

sav sav_of_str(std::string_view s) {
  std::string_view sig = s.substr(0, std::min<std::size_t>(8, s.size()));
  if (sig != "SAV V1  " && sig != "SAV V1.0") throw Failure("Unknown SAV signature");
  const std::int64_t size = static_cast<std::int64_t>(s.size());
  sav out;
  std::int64_t pos = 8;
  // Each member's stream is zero-filled up to its stated size when damaged,
  // even past what it could ever produce (up to Cbif::largest_padding). Over
  // the whole archive that filling stays within the same bound: otherwise a
  // few kilobytes of empty members each claiming 16 MiB would allocate
  // gigabytes.
  std::int64_t impossible = 0;
  // A member is (name length, name, U, C, C bytes of zlib data). Reading
  // stops where a field cannot be taken from the archive; a member cut off
  // that way is reported rather than lost without a word.
  while (pos < size) {
    const std::int64_t start = pos;
    std::optional<std::string> name;
    std::int64_t n = 0, u = 0, c = 0;
    bool negative = false;
    auto take_int = [&](std::int64_t& v) {
      if (!Util::range_ok(pos, 4, size)) return false;
      v = Util::int32_of_str_off(s, pos);
      pos += 4;
      negative = v < 0;
      return !negative;
    };
    bool whole = take_int(n) && Util::range_ok(pos, n, size);
    if (whole) {
      name.emplace(s.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(n)));
      pos += n;
      whole = take_int(u) && take_int(c) && Util::range_ok(pos, c, size);
    }
    if (!whole) {
      const char* why = negative ? "has a negative length" : "is cut off at the end of the archive";
      if (name)
        Util::log_and_print("WARNING: save archive member [%s] %s and was dropped\n", shown_briefly(*name), why);
      else
        Util::log_and_print("WARNING: save archive member at offset %ld %s and was dropped\n",
                            static_cast<long>(start), why);
      break;
    }
    if (u > Cbif::max_expansion(c)) {
      impossible += u - Cbif::max_expansion(c);
      if (impossible > Cbif::largest_padding) throw Cbif::Error("invalid or incomplete deflate data");
    }
    std::string contents = Cbif::uncompress(s, pos, c, u, shown(*name));
    pos += c;
    if (Util::debug_mode)
      Util::log_and_print("%s:\tu %d\tc %d\n", *name, static_cast<int>(u), static_cast<int>(c));
    out.emplace_back(std::move(*name), std::move(contents));
  }
  return out;
}

std::string str_of_sav(std::int32_t level, sav& members) {
  std::string out;
  out.reserve(1000000);
  out += "SAV V1.0";
  while (!members.empty()) {
    // The member leaves the queue only once it is packed, so a failure
    // (a bad level) loses nothing.
    const member& m = members.front();
    std::string packed = Cbif::compress(level, m.second, 0, static_cast<std::int64_t>(m.second.size()));
    Util::add_int(out, static_cast<std::int64_t>(m.first.size()));
    out += m.first;
    Util::add_int(out, static_cast<std::int64_t>(m.second.size()));
    Util::add_int(out, static_cast<std::int64_t>(packed.size()));
    out += packed;
    if (Util::debug_mode)
      Util::log_and_print("%s:\tu %d\tc%d\n", m.first, static_cast<int>(m.second.size()),
                          static_cast<int>(packed.size()));
    members.pop_front();
  }
  if (Util::debug_mode) Util::log_and_print("str_of_sav done\n");
  if (Util::debug_mode) Util::log_and_print("Buffer flushed\n");
  return out;
}

}  // namespace Sav
