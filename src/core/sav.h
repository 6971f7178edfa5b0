// Sav: save archives, a signature followed by named members each
// compressed on its own, split into and joined from a queue of members.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace Sav {

// (member name as stored, terminating NUL included; uncompressed contents)
using member = std::pair<std::string, std::string>;
using sav = std::deque<member>;

// Splits a "SAV V1  " or "SAV V1.0" archive; any other signature fails with
// "Unknown SAV signature". A member cut off at the end of the archive is
// dropped with a warning that names it.
sav sav_of_str(std::string_view bytes);

// Joins the members, taking them out of the queue in order, into a
// "SAV V1.0" archive compressed at `level` (0-9).
std::string str_of_sav(std::int32_t level, sav& members);

// Conversions between the archive's 32-bit integers and native ones.
inline std::int64_t i(std::int32_t v) { return v; }
inline std::int32_t i3(std::int64_t v) { return static_cast<std::int32_t>(v); }

}  // namespace Sav
