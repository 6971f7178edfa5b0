// Case-blind name resolution against plain stat calls.
//
// Makes a folder of 20,000 files with mixed-case names, then times
// 100,000 resolutions of random names spelled in random case, the same
// names resolved and stat'ed through the layer, and 100,000 plain stat
// calls of the exact names.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/case_ins.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  constexpr int files = 20000, lookups = 100000;
  // mkdtemp overwrites the X's inside the string it is given, so tmpl has to be a writable copy,
  // and it holds the real folder name only after the call. Paths built from tmpl must come later.
  std::string tmpl = (std::filesystem::temp_directory_path() / "varnu-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  std::string dir = tmpl + "/Override";
  ::mkdir(dir.c_str(), 0755);

  // A fixed seed gives the same names and the same lookup order on every run, so figures can be
  // compared.
  std::mt19937 rng(12345);
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
  std::vector<std::string> names;
  names.reserve(files);
  for (int i = 0; i < files; ++i) {
    std::string n;
    int len = 4 + static_cast<int>(rng() % 5);
    for (int k = 0; k < len; ++k) {
      // The array has 37 characters plus a terminating NUL; the minus one keeps the NUL out of the
      // names.
      char c = letters[rng() % (sizeof letters - 1)];
      if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      n += c;
    }
    n += std::to_string(i);  // unique without regard to case
    n += (rng() % 2) ? ".ITM" : ".spl";
    names.push_back(n);
    int fd = ::open((dir + "/" + n).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return 1;
    ::close(fd);
  }

  // The two lists run in parallel: entry i of both names the same file, once as created and once
  // respelled.
  std::vector<std::string> exact, blind;
  exact.reserve(lookups);
  blind.reserve(lookups);
  for (int i = 0; i < lookups; ++i) {
    const std::string& n = names[rng() % files];
    exact.push_back(dir + "/" + n);
    std::string b = n;
    for (char& c : b) c = (rng() % 2) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                      : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The folder is respelled too, and joined with a backslash, so resolving has to handle more
    // than the last name. The temporary folder's own path stays exact.
    blind.push_back(tmpl + "/OVERRIDE\\" + b);
  }

  // Forgetting first makes the next call start cold. It is timed alone so that listing the folder
  // does not weigh on the average of the warm loop below.
  Case_ins::forget_all();
  auto t0 = std::chrono::steady_clock::now();
  std::string first = Case_ins::fix(blind[0]);
  double cold = seconds_since(t0);

  size_t found = 0;
  t0 = std::chrono::steady_clock::now();
  for (const std::string& b : blind) found += Case_ins::fix(b).size();
  double resolve = seconds_since(t0);

  struct stat st;
  int ok_layer = 0;
  t0 = std::chrono::steady_clock::now();
  // Each success adds one, so a full score equals lookups.
  for (const std::string& b : blind) ok_layer += Case_ins::unix_stat(b, &st) == 0;
  double layer_stat = seconds_since(t0);

  int ok_plain = 0;
  t0 = std::chrono::steady_clock::now();
  for (const std::string& e : exact) ok_plain += ::stat(e.c_str(), &st) == 0;
  double plain = seconds_since(t0);

  std::printf("folder of %d mixed-case files, %d random names in random case\n", files, lookups);
  std::printf("first lookup (lists the folder):      %9.3f ms\n", cold * 1e3);
  // Seconds times 1e9 over the number of lookups gives nanoseconds each: 0.05 s for 100,000 is 500
  // ns.
  std::printf("Case_ins::fix, %d lookups:        %9.3f ms  (%.0f ns each)\n", lookups, resolve * 1e3,
              resolve * 1e9 / lookups);
  std::printf("Case_ins::unix_stat, %d calls:    %9.3f ms  (%.0f ns each, %d found)\n", lookups,
              layer_stat * 1e3, layer_stat * 1e9 / lookups, ok_layer);
  std::printf("plain stat of exact names, %d:    %9.3f ms  (%.0f ns each, %d found)\n", lookups,
              plain * 1e3, plain * 1e9 / lookups, ok_plain);
  (void)found;
  (void)first;
  std::filesystem::remove_all(tmpl);
  // Doubles as a check: the exit status is 0 only if every respelled and every exact name was
  // found.
  return ok_layer == lookups && ok_plain == lookups ? 0 : 1;
}
