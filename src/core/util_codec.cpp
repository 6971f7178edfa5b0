// Little-endian field codecs and small text utilities.

#include "core/case_ins.h"
#include "core/util.h"

#include <ostream>

namespace Util {

namespace {

// Converts integers and strings to and from little-endian fields in byte strings, and adds
// byte-wise text helpers. Reads and in-place writes first pass their range to a bounds check that
// throws before a byte is touched, then join or split values by shifting, so results don't depend
// on the host's byte order. Appending forms build a short string and concatenate it, so they have
// no range to check.
[[noreturn]] void out_of_bounds() { throw Invalid_argument("index out of bounds"); }

inline void check(std::string_view s, std::int64_t off, std::int64_t len) {
  if (!range_ok(off, len, static_cast<std::int64_t>(s.size()))) out_of_bounds();
}

// Going through unsigned char stops bytes from 0x80 up being sign-extended where char is signed,
// which would set all the higher bits of the combined value. The index is not checked here;
// callers run check first.
inline unsigned b(std::string_view s, std::int64_t i) {
  return static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
}

}  // namespace

std::int32_t int32_of_str_off(std::string_view s, std::int64_t off) {
  check(s, off, 4);
  // Bytes 78 56 34 12 give 0x12345678; four FF bytes give -1 after the cast.
  std::uint32_t v = b(s, off) | (b(s, off + 1) << 8) | (b(s, off + 2) << 16) |
                    (static_cast<std::uint32_t>(b(s, off + 3)) << 24);
  return static_cast<std::int32_t>(v);
}

std::int32_t int_of_str_off(std::string_view s, std::int64_t off) {
  return int32_of_str_off(s, off);
}

std::int32_t int_of_str(std::string_view s) { return int32_of_str_off(s, 0); }

int short_of_str_off(std::string_view s, std::int64_t off) {
  check(s, off, 2);
  // The result is 0 to 65535, so FF FF reads as 65535; signed_short_of turns that into -1.
  return static_cast<int>(b(s, off) | (b(s, off + 1) << 8));
}

int short_of_str(std::string_view s) { return short_of_str_off(s, 0); }

int byte_of_str_off(std::string_view s, std::int64_t off) {
  check(s, off, 1);
  return static_cast<int>(b(s, off));
}

std::string get_string_of_size(std::string_view s, std::int64_t off, std::int64_t n) {
  // All n bytes must be in range, even when a NUL would end the text sooner.
  check(s, off, n);
  std::string_view part = s.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(n));
  auto z = part.find('\0');
  if (z != std::string_view::npos) part = part.substr(0, z);
  return std::string(part);
}

std::string str_of_int32(std::int32_t v) { return str_of_int(v); }

std::string str_of_int(std::int64_t v) {
  // Keeps the low 32 bits: -1 and 0xFFFFFFFF both become four FF bytes, and higher bits are
  // dropped without an error.
  std::uint32_t u = static_cast<std::uint32_t>(v);
  std::string r(4, '\0');
  r[0] = static_cast<char>(u & 0xff);
  r[1] = static_cast<char>((u >> 8) & 0xff);
  r[2] = static_cast<char>((u >> 16) & 0xff);
  r[3] = static_cast<char>((u >> 24) & 0xff);
  return r;
}

std::string str_of_short(std::int64_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  std::string r(2, '\0');
  r[0] = static_cast<char>(u & 0xff);
  r[1] = static_cast<char>((u >> 8) & 0xff);
  return r;
}

std::string str_of_byte(std::int64_t v) {
  return std::string(1, static_cast<char>(static_cast<std::uint32_t>(v) & 0xff));
}

std::string str_to_exact_size(std::string_view s, std::int64_t n) {
  // A negative n would turn into a huge size in the cast below.
  if (n < 0) throw Invalid_argument("negative size");
  std::string r(static_cast<std::size_t>(n), '\0');
  // Shorter text keeps its NUL padding and longer text is cut; text of n bytes or more leaves no
  // terminator.
  std::size_t k = std::min(s.size(), r.size());
  r.replace(0, k, s.substr(0, k));
  return r;
}

namespace {
inline void check_buf(const std::string& buf, std::int64_t off, std::int64_t len) {
  if (!range_ok(off, len, static_cast<std::int64_t>(buf.size()))) out_of_bounds();
}
// Stores the low n bytes of v, lowest first, without a bounds check; callers run check_buf first.
inline void put(std::string& buf, std::int64_t off, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i)
    buf[static_cast<std::size_t>(off + i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}
}  // namespace

void write_int(std::string& buf, std::int64_t off, std::int64_t v) {
  check_buf(buf, off, 4);
  put(buf, off, static_cast<std::uint32_t>(v), 4);
}

void write_int32(std::string& buf, std::int64_t off, std::int32_t v) { write_int(buf, off, v); }

void write_short(std::string& buf, std::int64_t off, std::int64_t v) {
  check_buf(buf, off, 2);
  put(buf, off, static_cast<std::uint32_t>(v), 2);
}

void write_byte(std::string& buf, std::int64_t off, std::int64_t v) {
  check_buf(buf, off, 1);
  // Negative values wrap once: -1 is stored as 255 and -256 as 0.
  if (v < -256 || v > 255) throw Invalid_argument("byte value out of range");
  put(buf, off, static_cast<std::uint32_t>(v < 0 ? v + 256 : v), 1);
}

void write_resref(std::string& buf, std::int64_t off, std::string_view name) {
  check_buf(buf, off, 8);
  // Exactly 8 bytes replace 8, so the buffer's length and later offsets stay put.
  std::string r = str_to_exact_size(name, 8);
  buf.replace(static_cast<std::size_t>(off), 8, r);
}

void add_int(std::string& buf, std::int64_t v) { buf += str_of_int(v); }
void add_short(std::string& buf, std::int64_t v) { buf += str_of_short(v); }
void add_byte(std::string& buf, std::int64_t v) { buf += str_of_byte(v); }
void add_resref(std::string& buf, std::string_view name) { buf += str_to_exact_size(name, 8); }

const std::string& Shared_string::empty_string() {
  // Gives str() something to return by reference when no buffer is held.
  static const std::string empty;
  return empty;
}

std::ostream& operator<<(std::ostream& os, const Shared_string& s) { return os << s.str(); }

std::string uppercase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(upper_byte(static_cast<unsigned char>(c)));
  return r;
}

std::string lowercase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(lower_byte(static_cast<unsigned char>(c)));
  return r;
}

bool equal_ci(std::string_view a, std::string_view b) {
  // Case mapping is byte for byte, so different lengths can't match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_byte(static_cast<unsigned char>(a[i])) != upper_byte(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::pair<std::string, std::string> split(std::string_view name) {
  // The index found in conv also cuts name, so both must have the same length.
  const std::string conv = Case_ins::backslash_to_slash(name);
  for (std::size_t i = conv.size(); i-- > 0;) {
    // A dot in a folder name starts no extension: "a.b/c" comes back whole, with an empty
    // extension.
    if (conv[i] == '/') break;
    if (conv[i] == '.') return {conv.substr(0, i), std::string(name.substr(i + 1))};
  }
  return {std::string(name), std::string()};
}

std::string strip(std::string_view s) {
  // Below two characters, size() - 2 would wrap around; exactly two give an empty result.
  if (s.size() < 2) throw Invalid_argument("text too short to strip");
  return std::string(s.substr(1, s.size() - 2));
}

std::string collapse_cr(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Drops a CR that directly follows another in the input, so CR CR LF becomes CR LF, while CRs
    // separated by other bytes all stay.
    if (s[i] == '\r' && !r.empty() && r.back() == '\r' && i > 0 && s[i - 1] == '\r') continue;
    r += s[i];
  }
  return r;
}

}  // namespace Util
