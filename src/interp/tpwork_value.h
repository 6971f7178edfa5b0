// The parts of expression evaluation that the families share. Internal to
// src/interp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "interp/tpwork.h"

namespace Tpwork {

// An expression evaluated as part of another (not timed, not printed).
std::int32_t eval_pe_inner(const std::string& buffer, Load::game& g, const Tp::tp_pe& e);

// The value of an atom: its text read as an integer literal, else the
// variable of that name, else the bare key (a built-in constant). When all
// fail the conversion error line is printed (while reporting is on) and
// the last failure goes on.
std::int32_t atom_value(const Tp::tp_pe_str& s);
std::int32_t atom_value(const std::string& text);

// The file and game tests (tpwork_filetest.cpp); names and patterns as the
// expression's row says (substituted or as written).
std::int32_t file_contains_evaluated(Load::game& g, const std::string& file, const std::string& pattern);
std::int32_t file_contains(const std::string& file, const std::string& pattern);
std::int32_t file_md5(const std::string& file, const std::string& digest);
std::int32_t file_is_in_compressed_bif(Load::game& g, const std::string& file);
std::int32_t game_is(Load::game& g, const std::string& names, bool is_game_is);
std::int32_t state_which_says(Load::game& g, const Tp::pe::STATE_WHICH_SAYS& s,
                              const std::function<std::int32_t(const Tp::tp_pe&)>& eval);

}  // namespace Tpwork
