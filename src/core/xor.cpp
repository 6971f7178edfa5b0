// The 64-byte key is the one the games themselves use for these files.

#include "core/xor.h"

#include <array>
#include <cstdint>

#include "core/errors.h"

namespace Xor {

namespace {

// XOR undoes itself, so one loop serves both directions: decrypt drops two marker bytes before it,
// encrypt writes them in front of its result. Key positions count from the first byte after the
// marker.
constexpr std::array<std::uint8_t, 64> key = {
    0x88, 0xa8, 0x8f, 0xba, 0x8a, 0xd3, 0xb9, 0xf5, 0xed, 0xb1, 0xcf, 0xea, 0xaa,
    0xe4, 0xb5, 0xfb, 0xeb, 0x82, 0xf9, 0x90, 0xca, 0xc9, 0xb5, 0xe7, 0xdc, 0x8e,
    0xb7, 0xac, 0xee, 0xf7, 0xe0, 0xca, 0x8e, 0xea, 0xca, 0x80, 0xce, 0xc5, 0xad,
    0xb7, 0xc4, 0xd0, 0x84, 0x93, 0xd5, 0xf0, 0xeb, 0xc8, 0xb4, 0x9d, 0xcc, 0xaf,
    0xa5, 0x95, 0xba, 0x99, 0x87, 0xd2, 0x9d, 0xe3, 0x91, 0xba, 0x90, 0xca};

// The caller sizes `out` to at least out_start + in.size(). The key follows i, not the output
// position, so byte 64 meets key[0] again.
void apply(std::string_view in, std::string& out, std::size_t out_start) {
  for (std::size_t i = 0; i < in.size(); ++i)
    out[out_start + i] = static_cast<char>(static_cast<std::uint8_t>(in[i]) ^ key[i % key.size()]);
}

}  // namespace

bool is_encrypted(std::string_view s) {
  return s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xff &&
         static_cast<unsigned char>(s[1]) == 0xff;
}

std::string decrypt(std::string_view s) {
  // Sizes are unsigned: without this check, s.size() - 2 would wrap to a huge length.
  if (s.size() < 2) throw Invalid_argument("encrypted text shorter than its marker");
  std::string out(s.size() - 2, '\0');
  apply(s.substr(2), out, 0);
  return out;
}

std::string encrypt(std::string_view plain) {
  std::string out(plain.size() + 2, '\0');
  out[0] = out[1] = static_cast<char>(0xff);
  apply(plain, out, 2);
  return out;
}

}  // namespace Xor
