// Modder: the levels of the extra consistency checks for mod authors.
//
// Each check has an option name; its level decides how a finding is
// reported: silently (NONE), as a warning that marks the component (WARN)
// or as a Modder::Modder_error that stops the work (FAIL). Outside modder
// mode (Util::modder_mode) every check is silent.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace Modder {

enum class level { FAIL, WARN, NONE };

// The five options, in their order.
const std::vector<std::string>& options();

// Turns modder mode on, gives every option WARN, then applies the
// (option, level) pairs in order; both names are matched regardless of
// case. Fails with "Unknown MODDER mode: %s" (the level as written) or
// "Unknown MODDER option: %s" (the option in capitals); the level is
// tested first, and pairs before a failing one stay applied.
void set_modder(const std::vector<std::pair<std::string, std::string>>& opts);

// NONE outside modder mode; else the option's level, WARN when unknown.
level get(const std::string& option);

// Reports a finding: unless NONE, writes the message; at WARN counts a
// warning of the component; at FAIL raises Modder_error with the message.
void handle_deb(const std::string& option, const std::string& message);

// Writes the message unless the option's level is NONE; nothing else.
// For explanations that accompany a finding. A check whose finding must
// mark the component or stop the work (such as COMPILE's strings taken
// from setup.tra under SETUP_TRA) reports through handle_deb instead.
void handle_msg(const std::string& option, const std::string& message);

}  // namespace Modder
