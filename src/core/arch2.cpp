/*
 * Publishes the machine name, system name and program version as variables that scripts can read.
 */
#include "core/arch2.h"

#include "core/arch.h"
#include "core/util.h"
#include "core/var.h"

namespace Arch2 {

void associate_these() {
  Var::set_string("VARNU_ARCH", Arch::arch_name());
  Var::set_string("VARNU_OS", Arch::os_name);
  Var::set_string("VARNU_VER", Util::program_version);
}

}  // namespace Arch2
