// Md5: the MD5 digest of byte strings and files. Self-update tells identical
// copies of the program apart by it, and FILE_MD5 compares a file with a
// digest a mod author wrote down.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Md5 {

using digest = std::array<unsigned char, 16>;

// A digest computed piece by piece.
class context {
 public:
  context();
  void update(std::string_view bytes);
  // The digest of everything given; the context must not be used after.
  digest finish();

 private:
  void blocks(const unsigned char* p, std::size_t n);
  std::uint32_t state_[4];
  std::uint64_t length_ = 0;  // bytes given so far
  unsigned char pending_[64];
  std::size_t pending_size_ = 0;
};

digest of_string(std::string_view bytes);
// The digest of a file's bytes on disk (the name goes through Case_ins);
// raises Sys_error when the file cannot be read.
digest of_file(const std::string& name);
// Thirty-two lower-case hexadecimal digits.
std::string to_hex(const digest& d);

}  // namespace Md5
