// A stand-in for another copy of the program, which the self-update tests
// copy into a game folder under a setup-* name. Asked with --exit it answers
// as a copy of the program does, with the version held in its slot (tests
// write the slot in their copies: a number, "hang" for a copy that never
// answers, "silent" for one that prints nothing); any other start prints one
// line. Every start appends its words and its environment to standin.log
// in the working folder.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// "@@VARNU-STANDIN@@" and the configuration after it, NUL-padded. Read
// through a volatile object so that the bytes in the file are what counts.
volatile const char slot[64] = "@@VARNU-STANDIN@@20500";
constexpr std::size_t marker_size = 17;

std::string configuration() {
  std::string s;
  for (std::size_t i = marker_size; i < sizeof slot && slot[i] != '\0'; ++i) s += slot[i];
  return s;
}

void record(int argc, char** argv) {
  std::FILE* f = std::fopen("standin.log", "a");
  if (!f) return;
  std::fputs("run\n", f);
  for (int i = 0; i < argc; ++i) std::fprintf(f, "word:%s\n", argv[i]);
  for (char** e = environ; e && *e; ++e) std::fprintf(f, "env:%s\n", *e);
  std::fputs("end\n", f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  record(argc, argv);
  const std::string config = configuration();
  if (argc > 1 && std::strcmp(argv[1], "--exit") == 0) {
    if (config == "hang") {
      ::sleep(60);
      return 0;
    }
    if (config == "silent") return 0;
    std::printf("[%s] Varnu version %s\n", argv[0], config.c_str());
    return 0;
  }
  std::printf("stand-in [%s] ran\n", argv[0]);
  return 0;
}
