// Eff_table: readable names of effect opcodes and the plain-text summary
// of an item file (DESCRIBE_ITEM).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Eff_table {

// The name of an effect opcode 0-319. A larger opcode fails with
// Failure("nth"), a negative one with Invalid_argument("List.nth").
const std::string& name_of_opcode(int opcode);

// The summary of an item file: magical or not, enchantment, cost, the
// equipping effects and each ability with its effects, one line per effect.
// A file too short for the offsets and counts it states fails with
// Invalid_argument.
std::string describe_itm(std::string_view itm);

// Appends the line of the 48-byte effect at `off` of `itm` to `out`.
void do_eff(std::string& out, std::string_view itm, std::int64_t off);

}  // namespace Eff_table
