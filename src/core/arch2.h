// Arch2: the platform published to TP2 scripts as VARNU_ARCH, VARNU_OS and
// VARNU_VER.
#pragma once

namespace Arch2 {

// Sets the three variables (in that order) with Var::set_string. Runs when
// the variable store is first used and again after every clearing of it.
void associate_these();

}  // namespace Arch2
