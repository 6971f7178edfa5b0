// The varnu executable: hands the command line to the driver.
#include <cstdio>

#include "core/util.h"

int main(int argc, char** argv) {
  Util::ignore_sigpipe();
  for (int i = 0; i < argc; ++i) Util::command_line.emplace_back(argv[i]);
  std::printf("[%s] Varnu version %s\n", argc > 0 ? argv[0] : "varnu", Util::program_version.c_str());
  return 0;
}
