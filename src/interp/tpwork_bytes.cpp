// The byte patches: WRITE_BYTE, WRITE_SHORT, WRITE_LONG, WRITE_ASCII and
// its variants, INSERT_BYTES, DELETE_BYTES, the reads READ_BYTE ..
// READ_SLONG, READ_ASCII, READ_STRREF and GET_STRREF, and GET_OFFSET_ARRAY
// with GET_OFFSET_ARRAY2; the write and read checks and the result-size
// limit that the other families share.
//
// Offsets, counts and lengths are signed 32-bit values; every check adds
// them in 64 bits, so an offset near 2^31 can never wrap into the buffer,
// and every check comes before the first byte is written.

#include <cstdint>
#include <string>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/dc.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// Checks shared by the families

void bounds_check_write(const patch_env& e, std::int64_t offset, std::int64_t count, std::string_view bytes) {
  // The end of the range is exclusive, so a write may finish exactly at the end of the buffer: in
  // a 10-byte buffer, 2 bytes at offset 8 pass and 3 bytes fail. A zero-byte write passes at any
  // offset from 0 to the size.
  const auto size = static_cast<std::int64_t>(e.buffer.size());
  if (offset >= 0 && count >= 0 && offset + count <= size) return;
  Util::log_and_print("ERROR: illegal %d-byte write (%s) offset %d of %d-byte file %s\n", count, bytes, offset,
                      size, e.file);
  throw Failure(e.file + ": write out of bounds");
}

bool read_in_bounds(const std::string& buffer, std::int64_t offset, std::int64_t count) {
  // Negative offsets and counts are refused before the sum, since offset -4 with count 4 would
  // otherwise add up to an acceptable 0. An empty read at the very end is in bounds.
  return offset >= 0 && count >= 0 && offset + count <= static_cast<std::int64_t>(buffer.size());
}

// Ends in a throw on every call, so the readers below can leave their value unset on this branch
// and never reach the line that stores it.
void read_out_of_bounds(const std::string& file, const std::string& buffer, std::int64_t offset, std::int64_t count,
                        const char* suffix) {
  Util::log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n", count, offset,
                      static_cast<std::int64_t>(buffer.size()), file);
  throw Failure(file + ": read out of bounds" + suffix);
}

void result_too_long(const char* keyword) {
  throw Failure(Util::sprintf("%s: the result would be longer than %d bytes", keyword, Util::max_file_size));
}

void check_result_size(const char* keyword, std::int64_t size) {
  // A result of exactly the maximum size is accepted; only a larger one fails.
  if (size > Util::max_file_size) result_too_long(keyword);
}

// The name passes through two steps: the string expression is evaluated, then variables inside its
// result are substituted, so a patch can build the name of the variable it sets.
std::string target_name(const Tp::tp_pe_str& var) { return Var::get_string(eval_pe_str(var)); }

namespace {

// The little-endian bytes of the low `n` bytes of v.
std::string le_bytes(std::uint32_t v, int n) {
  std::string b(static_cast<std::size_t>(n), '\0');
  // The lowest byte comes first: 0x1234 with n = 2 gives 34 12. The value is unsigned so that the
  // right shift brings in zeros, and n must not exceed 4, because a shift by 32 or more is
  // undefined.
  for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

void write_bytes(patch_env& e, std::int64_t offset, const std::string& bytes) {
  // The check must come before the replace: std::string::replace would accept a range running past
  // the end and lengthen the buffer. Once it passes, equal lengths are swapped and the buffer
  // keeps its size.
  bounds_check_write(e, offset, static_cast<std::int64_t>(bytes.size()), bytes);
  e.buffer.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

void write_integer(patch_env& e, const Tp::tp_pe& offset_e, const Tp::tp_pe& value_e, int n) {
  const std::int64_t offset = eval_pe(e.buffer, e.game, offset_e);
  const std::int32_t value = eval_pe(e.buffer, e.game, value_e);
  // Bits above the field are dropped without an error: 65537 written as 2 bytes stores 01 00, and
  // -1 stores FF FF.
  write_bytes(e, offset, le_bytes(static_cast<std::uint32_t>(value), n));
}

}  // namespace

// ---------------------------------------------------------------------------
// Writes

void patch(context&, patch_env& e, const Tp::patch::WRITE_BYTE& p) {
  const std::int64_t offset = eval_pe(e.buffer, e.game, p.offset);
  const std::int32_t value = eval_pe(e.buffer, e.game, p.value);
  // Unlike the wider writes, which cut the value down, this one refuses a value outside the range,
  // and does so before the buffer is touched.
  if (value < -256 || value > 255)
    throw Invalid_argument(Util::sprintf("WRITE_BYTE: %d is not a byte value (-256 to 255)", value));
  // Negative values are moved up by 256 to their byte pattern: -1 becomes 255, -128 becomes 128
  // and -256 becomes 0.
  write_bytes(e, offset, le_bytes(static_cast<std::uint32_t>(value < 0 ? value + 256 : value), 1));
}

void patch(context&, patch_env& e, const Tp::patch::WRITE_SHORT& p) { write_integer(e, p.offset, p.value, 2); }
void patch(context&, patch_env& e, const Tp::patch::WRITE_LONG& p) { write_integer(e, p.offset, p.value, 4); }

void patch(context&, patch_env& e, const Tp::patch::WRITE_ASCII& p) {
  const char* keyword = p.evaluate ? "WRITE_EVALUATED_ASCII" : "WRITE_ASCII";
  const std::int64_t offset = eval_pe(e.buffer, e.game, p.offset);
  // Only the evaluated form substitutes variables; the plain one writes its text exactly as given.
  // Without a length, the number of bytes written is that of this final text, and no terminator is
  // added.
  std::string bytes = p.evaluate ? Var::get_string(p.text) : p.text;
  if (p.length) {
    const std::int32_t length = eval_pe(e.buffer, e.game, *p.length);
    if (length < 0) throw Invalid_argument(Util::sprintf("%s: negative length %d", keyword, length));
    // The padded text is the check's message: a length no buffer can hold
    // is refused before it is built.
    check_result_size(keyword, length);
    // The length both cuts and pads: "ABCDE" with length 3 writes "ABC", and with length 8 it is
    // followed by three zero bytes, which overwrite what the buffer held there.
    bytes.resize(static_cast<std::size_t>(length), '\0');
  }
  write_bytes(e, offset, bytes);
}

void patch(context&, patch_env& e, const Tp::patch::WRITE_ASCII_TERMINATED& p) {
  const std::int64_t offset = eval_pe(e.buffer, e.game, p.offset);
  std::string bytes = Var::get_string(p.text);
  // The terminator is part of the write, so it counts in the bounds check: a text of 4 characters
  // needs 5 bytes of room.
  bytes += '\0';
  write_bytes(e, offset, bytes);
}

// ---------------------------------------------------------------------------
// Inserting and deleting

void patch(context&, patch_env& e, const Tp::patch::INSERT_BYTES& p) {
  const std::int32_t count = eval_pe(e.buffer, e.game, p.count);
  const std::int32_t offset = eval_pe(e.buffer, e.game, p.offset);
  const auto size = static_cast<std::int64_t>(e.buffer.size());
  if (count < 0) throw Invalid_argument(Util::sprintf("INSERT_BYTES: negative count %d", count));
  // An offset equal to the size is allowed and adds the bytes at the end, which is also the one
  // way to insert into an empty buffer.
  if (offset < 0 || offset > size)
    throw Invalid_argument(Util::sprintf("INSERT_BYTES: offset %d is outside the %d-byte file %s", offset, size,
                                         e.file));
  check_result_size("INSERT_BYTES", size + count);
  // The new bytes are zeros, and everything from the offset on moves up by count, so offsets
  // computed earlier for that part no longer fit.
  e.buffer.insert(static_cast<std::size_t>(offset), static_cast<std::size_t>(count), '\0');
}

void patch(context&, patch_env& e, const Tp::patch::DELETE_BYTES& p) {
  const std::int32_t offset = eval_pe(e.buffer, e.game, p.offset);
  const std::int32_t count = eval_pe(e.buffer, e.game, p.count);
  const auto size = static_cast<std::int64_t>(e.buffer.size());
  if (count < 0) throw Invalid_argument(Util::sprintf("DELETE_BYTES: negative count %d", count));
  // The whole range must exist. Without this test, erase would quietly shorten a range that runs
  // past the end instead of failing.
  if (offset < 0 || std::int64_t{offset} + count > size)
    throw Invalid_argument(Util::sprintf("DELETE_BYTES: %d bytes at offset %d are outside the %d-byte file %s",
                                         count, offset, size, e.file));
  e.buffer.erase(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

// ---------------------------------------------------------------------------
// Reads (the read pass)

namespace {

// A numeric read of `n` bytes: the field's value, or the default when the
// field lies outside the buffer and the patch has one.
template <class K, class Reader>
void read_number(const std::string& file, Load::game& g, const std::string& buffer, const K& p, int n,
                 Reader reader) {
  // Offset and variable name are worked out before the bounds test, whereas the default is
  // evaluated only when the field is outside the buffer. The variable is set last, so a failed
  // read leaves its old value.
  const std::int64_t offset = eval_pe(buffer, g, p.offset);
  const std::string name = target_name(p.var);
  std::int32_t value = 0;
  if (read_in_bounds(buffer, offset, n))
    value = reader(offset);
  else if (p.default_value)
    value = eval_pe(buffer, g, *p.default_value);
  else
    read_out_of_bounds(file, buffer, offset, n);
  Var::set_int32(name, value);
}

}  // namespace

void read_patch(const std::string& f, Load::game& g, const std::string& b, const Tp::patch::READ_BYTE& p) {
  read_number(f, g, b, p, 1, [&](std::int64_t o) { return Util::byte_of_str_off(b, o); });
}
void read_patch(const std::string& f, Load::game& g, const std::string& b, const Tp::patch::READ_SBYTE& p) {
  read_number(f, g, b, p, 1, [&](std::int64_t o) { return Util::signed_byte_of(Util::byte_of_str_off(b, o)); });
}
void read_patch(const std::string& f, Load::game& g, const std::string& b, const Tp::patch::READ_SHORT& p) {
  read_number(f, g, b, p, 2, [&](std::int64_t o) { return Util::short_of_str_off(b, o); });
}
void read_patch(const std::string& f, Load::game& g, const std::string& b, const Tp::patch::READ_SSHORT& p) {
  // The same two bytes as READ_SHORT, taken as signed: FF FF gives -1 here and 65535 there.
  read_number(f, g, b, p, 2, [&](std::int64_t o) { return Util::signed_short_of(Util::short_of_str_off(b, o)); });
}
void read_patch(const std::string& f, Load::game& g, const std::string& b, const Tp::patch::READ_LONG& p) {
  read_number(f, g, b, p, 4, [&](std::int64_t o) { return Util::int32_of_str_off(b, o); });
}
void read_patch(const std::string& f, Load::game& g, const std::string& b, const Tp::patch::READ_SLONG& p) {
  // Reads exactly as READ_LONG does, because a 32-bit field already fills the signed value type.
  read_number(f, g, b, p, 4, [&](std::int64_t o) { return Util::int32_of_str_off(b, o); });
}

void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_ASCII& p) {
  const std::int64_t offset = eval_pe(buffer, g, p.offset);
  const std::string name = target_name(p.var);
  const std::int32_t length = eval_pe(buffer, g, p.length);
  // A negative length is an error even when the patch has a default, which only stands in for a
  // range outside the buffer.
  if (length < 0) throw Invalid_argument(Util::sprintf("READ_ASCII: negative length %d", length));
  std::string value;
  if (read_in_bounds(buffer, offset, length)) {
    value = buffer.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    // Cuts at the first zero byte, so "AB", a zero and "CD" give "AB"; with no zero the whole text
    // stays, since find then returns npos. The full length must be in bounds even if the zero
    // comes early.
    if (p.null_terminated) value = value.substr(0, value.find('\0'));
  } else if (p.default_value) {
    value = Var::get_string(*p.default_value);
  } else {
    read_out_of_bounds(file, buffer, offset, length);
  }
  Var::set_string(name, value);
}

void read_patch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::patch::READ_STRREF& p) {
  const std::int64_t offset = eval_pe(buffer, g, p.offset);
  const std::string name = target_name(p.var);
  std::string value;
  // The default replaces the finished text, not the number read, so it is not looked up in the
  // dialog.
  if (read_in_bounds(buffer, offset, 4))
    value = Dc::pretty_print_no_quote(g.dialog, Util::int32_of_str_off(buffer, offset));
  else if (p.default_value)
    value = *p.default_value;  // as written: no substitution
  else
    read_out_of_bounds(file, buffer, offset, 4);
  Var::set_string(name, value);
}

void read_patch(const std::string&, Load::game& g, const std::string& buffer, const Tp::patch::GET_STRREF& p) {
  const std::int32_t index = eval_pe(buffer, g, p.index);
  Var::set_string(target_name(p.var), Dc::pretty_print_no_quote(g.dialog, index));
}

// ---------------------------------------------------------------------------
// Offset arrays

namespace {

// A field of an offset array: width 0 gives 0, 2 an unsigned 16-bit field,
// 4 a signed 32-bit one.
std::int32_t offset_field(patch_env& e, const Tp::tp_pe& position_e, const Tp::tp_pe& width_e) {
  const std::int64_t position = eval_pe(e.buffer, e.game, position_e);
  const std::int32_t width = eval_pe(e.buffer, e.game, width_e);
  // Returns before the bounds check, so a field of width 0 may have any position. This lets a
  // script leave out a field, such as an index that is always 0.
  if (width == 0) return 0;
  if (width != 2 && width != 4) throw Failure("TP_PatchGetOffsetArray internal");
  if (!read_in_bounds(e.buffer, position, width))
    read_out_of_bounds(e.file, e.buffer, position, width, " (GET_OFFSET_ARRAY)");
  return width == 2 ? Util::short_of_str_off(e.buffer, position) : Util::int32_of_str_off(e.buffer, position);
}

}  // namespace

void patch(context&, patch_env& e, const Tp::patch::GET_OFFSET_ARRAY& p) {
  const auto& v = p.values;
  // The first six values are three pairs of position and width, each naming a field to read from
  // the buffer. The seventh is the entry length itself and is not read from there.
  const std::int32_t offset = offset_field(e, v[0], v[1]);
  const std::int32_t count = offset_field(e, v[2], v[3]);
  const std::int32_t index = offset_field(e, v[4], v[5]);
  const std::int32_t length = eval_pe(e.buffer, e.game, v[6]);
  if (Util::debug_mode) Util::log_and_print("offset %d count %d index %d length %d\n", offset, count, index, length);
  const std::string array = eval_pe_str(p.array);
  // Declared before the loop, so the array exists even when the count is zero or negative and no
  // element is set.
  Var::declare_array(array);
  // offset + i * length, wrapping in 32 bits as the values do.
  const auto base = static_cast<std::uint32_t>(offset);
  const auto step = static_cast<std::uint32_t>(length);
  for (std::int64_t k = 0; k < count; ++k) {
    const auto i = static_cast<std::uint32_t>(std::int64_t{index} + k);
    // With offset 100, index 2, length 48 and count 3, the elements 0, 1 and 2 become 196, 244 and
    // 292. The arithmetic is unsigned because signed overflow would be undefined.
    const auto at = static_cast<std::int32_t>(base + i * step);
    Var::set_string(array_target(array, {std::to_string(k)}), std::to_string(at));
  }
}

void patch(context& c, patch_env& e, const Tp::patch::GET_OFFSET_ARRAY2& p) {
  const auto& v = p.values;
  const Tp::tp_pe& base = v[0];
  // Rewrites the patch as a GET_OFFSET_ARRAY whose count and index positions are relative to the
  // base: with base 200 and v[3] = 10, the count is read at 210. The position of the offset field,
  // v[1], is passed on unchanged, and the base is not added to the resulting offsets.
  const Tp::tp_patch inner = Tp::patch::GET_OFFSET_ARRAY{
      p.array, {v[1], v[2], Tp::pe::PLUS{base, v[3]}, v[4], Tp::pe::PLUS{base, v[5]}, v[6], v[7]}};
  c.process_patch2(e.file, e.game, e.buffer, inner);
}

}  // namespace Tpwork
