// DESCRIBE_ITEM and the compression patches: DECOMPRESS_REPLACE_FILE,
// DECOMPRESS_INTO_FILE, DECOMPRESS_INTO_VAR and their COMPRESS twins, which
// inflate or deflate a byte range of the buffer (zlib streams, through the
// compression layer) and put the result in place of the buffer, in place
// of another range of it, or into a variable.

#include <cstdint>
#include <string>

#include "core/cbif.h"
#include "core/eff_table.h"
#include "core/errors.h"
#include "core/util.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"

namespace Tpwork {

void patch(context&, patch_env& e, const Tp::patch::DESCRIBE_ITEM& p) {
  Var::set_string(p.var, Eff_table::describe_itm(e.buffer));
}

namespace {

const char* keyword(const char* family, const Tp::compress_target& t) {
  static const std::string names[2][3] = {
      {"DECOMPRESS_REPLACE_FILE", "DECOMPRESS_INTO_VAR", "DECOMPRESS_INTO_FILE"},
      {"COMPRESS_REPLACE_FILE", "COMPRESS_INTO_VAR", "COMPRESS_INTO_FILE"}};
  return names[family[0] == 'C' ? 1 : 0][t.index()].c_str();
}

// Puts the data where the target says.
void put(patch_env& e, const char* name, const Tp::compress_target& target, std::string data) {
  std::visit(Tp::overloaded{
                 [&](const Tp::ReplaceFile&) {
                   check_result_size(name, static_cast<std::int64_t>(data.size()));
                   e.buffer = std::move(data);
                 },
                 [&](const Tp::IntoVar& v) { Var::set_string(eval_pe_str(v.var), data); },
                 [&](const Tp::IntoFile& f) {
                   const std::int32_t start = eval_pe(e.buffer, e.game, f.start);
                   const std::int32_t end = eval_pe(e.buffer, e.game, f.end);
                   const auto size = static_cast<std::int64_t>(e.buffer.size());
                   if (start < 0 || start > size || end < 0 || end > size)
                     throw Invalid_argument(Util::sprintf("%s: start %d or end %d is outside the %d-byte file %s",
                                                          name, start, end, size, e.file));
                   check_result_size(name, start + static_cast<std::int64_t>(data.size()) + (size - end));
                   std::string out;
                   out.reserve(static_cast<std::size_t>(start) + data.size() + static_cast<std::size_t>(size - end));
                   out.append(e.buffer, 0, static_cast<std::size_t>(start));
                   out += data;
                   out.append(e.buffer, static_cast<std::size_t>(end), std::string::npos);
                   e.buffer = std::move(out);
                 },
             },
             target);
}

}  // namespace

void patch(context&, patch_env& e, const Tp::patch::Decompress& p) {
  const char* name = keyword("DECOMPRESS", p.target);
  const std::int32_t start = eval_pe(e.buffer, e.game, p.start);
  const std::int32_t length = eval_pe(e.buffer, e.game, p.length);
  const std::int32_t size = eval_pe(e.buffer, e.game, p.expected_size);
  // The size the script states is what would be allocated.
  check_result_size(name, size);
  put(e, name, p.target, Cbif::uncompress(e.buffer, start, length, size, e.file));
}

void patch(context&, patch_env& e, const Tp::patch::Compress& p) {
  const char* name = keyword("COMPRESS", p.target);
  const std::int32_t start = eval_pe(e.buffer, e.game, p.start);
  const std::int32_t length = eval_pe(e.buffer, e.game, p.length);
  const std::int32_t level = eval_pe(e.buffer, e.game, p.level);
  put(e, name, p.target, Cbif::compress(level, e.buffer, start, length));
}

}  // namespace Tpwork
