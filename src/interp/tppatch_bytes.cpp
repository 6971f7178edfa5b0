// The checked accessor of the game-format patches and the helpers their
// operands share.
#include <cstring>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "interp/tppatch_formats.h"

namespace Tpwork {

void Patch_bytes::fail(const std::string& message) const {
  throw Failure(Util::sprintf("%s: %s (file [%s])", patch_, message, file_));
}

void Patch_bytes::outside(std::int64_t off, std::int64_t len, std::string_view what) const {
  fail(Util::sprintf("%s (%ld bytes at offset %ld) lies outside the %ld-byte file", std::string(what),
                     static_cast<long>(len), static_cast<long>(off), static_cast<long>(size())));
}

void Patch_bytes::check(std::int64_t off, std::int64_t len, std::string_view what) const {
  if (!Util::range_ok(off, len, size())) outside(off, len, what);
}

void Patch_bytes::check_table(std::int64_t off, std::int64_t count, std::int64_t entry,
                              std::string_view what) const {
  // A count beyond what any file can hold would overflow the product.
  if (count < 0 || count > size() || !Util::range_ok(off, count * entry, size()))
    fail(Util::sprintf("%s (%ld entries of %ld bytes at offset %ld) lies outside the %ld-byte file",
                       std::string(what), static_cast<long>(count), static_cast<long>(entry),
                       static_cast<long>(off), static_cast<long>(size())));
}

std::int32_t Patch_bytes::int32(std::int64_t off, std::string_view what) const {
  check(off, 4, what);
  return Util::int32_of_str_off(b_, off);
}

int Patch_bytes::short16(std::int64_t off, std::string_view what) const {
  check(off, 2, what);
  return Util::short_of_str_off(b_, off);
}

int Patch_bytes::byte(std::int64_t off, std::string_view what) const {
  check(off, 1, what);
  return Util::byte_of_str_off(b_, off);
}

std::string Patch_bytes::name8(std::int64_t off, std::string_view what) const {
  check(off, 8, what);
  return Util::get_string_of_size(b_, off, 8);
}

std::string_view Patch_bytes::view(std::int64_t off, std::int64_t len, std::string_view what) const {
  check(off, len, what);
  return std::string_view(b_).substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
}

void Patch_bytes::set_int32(std::int64_t off, std::int64_t v, std::string_view what) {
  check(off, 4, what);
  Util::write_int32(b_, off, static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

void Patch_bytes::set_short(std::int64_t off, std::int64_t v, std::string_view what) {
  check(off, 2, what);
  Util::write_short(b_, off, v & 0xFFFF);
}

void Patch_bytes::set_bytes(std::int64_t off, std::string_view bytes, std::string_view what) {
  check(off, static_cast<std::int64_t>(bytes.size()), what);
  std::memcpy(b_.data() + off, bytes.data(), bytes.size());
}

void Patch_bytes::insert(std::int64_t off, std::string_view bytes, std::string_view what) {
  check(off, 0, what);
  if (size() + static_cast<std::int64_t>(bytes.size()) > Util::max_file_size)
    fail(Util::sprintf("the file would grow past %ld bytes", static_cast<long>(Util::max_file_size)));
  b_.insert(static_cast<std::size_t>(off), bytes);
}

void Patch_bytes::erase(std::int64_t off, std::int64_t len, std::string_view what) {
  check(off, len, what);
  b_.erase(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
}

void keyword_warning(const std::string& message, std::source_location where) {
  Util::log_and_print("%s", message);
  Util::set_errors_here(where);
}

std::string name_for_field(const std::string& patch, const std::string& what, const std::string& name,
                           std::size_t longest, std::source_location where) {
  if (name.size() <= 8) return name;
  if (name.size() > longest)
    throw Failure(Util::sprintf("%s: %s %s is longer than %d characters", patch, what, name,
                                static_cast<int>(longest)));
  std::string cut = name.substr(0, 8);
  keyword_warning(Util::sprintf("WARNING: %s: %s %s is longer than 8 characters; %s is written\n", patch, what,
                                name, cut),
                  where);
  return cut;
}

}  // namespace Tpwork
