// Md5: the MD5 message digest (FILE_MD5 compares files with a digest a mod
// author wrote down).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Md5 {

// The 16-byte digest of the bytes.
std::array<std::uint8_t, 16> digest(std::string_view bytes);
// The same as 32 lower-case hexadecimal digits.
std::string hex_digest(std::string_view bytes);

}  // namespace Md5
