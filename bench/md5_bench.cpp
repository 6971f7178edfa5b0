// Digest speed.
//
// Writes a file of pseudo-random bytes (100 MiB unless told otherwise) into
// a temporary folder and, with a warm page cache, times Md5::of_file on it
// against `md5sum` of the same file, best of five runs each, alternating.
// Prints both times and the ratio; the digests must agree.
//
//   md5_bench [MiB (100)]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/md5.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string md5sum_of(const std::string& path) {
  std::string cmd = "md5sum '" + path + "'";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  char buf[256] = {0};
  std::string out = std::fgets(buf, sizeof buf, p) ? buf : "";
  ::pclose(p);
  return out.substr(0, 32);
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 100;
  std::string tmpl = (fs::temp_directory_path() / "varnu-md5-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string file = tmpl + "/data.bin";
  {
    std::ofstream f(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (long m = 0; m < mib; ++m) {
      for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 32);
      }
      f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  // Warm the page cache.
  std::string ours = Md5::to_hex(Md5::of_file(file));
  std::string theirs = md5sum_of(file);
  double best_ours = 1e9, best_theirs = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    ours = Md5::to_hex(Md5::of_file(file));
    best_ours = std::min(best_ours, seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    theirs = md5sum_of(file);
    best_theirs = std::min(best_theirs, seconds_since(t0));
  }
  std::printf("file: %ld MiB\n", mib);
  std::printf("Md5::of_file  %.3f s  %s\n", best_ours, ours.c_str());
  std::printf("md5sum        %.3f s  %s\n", best_theirs, theirs.c_str());
  std::printf("ratio ours / md5sum: %.2f\n", best_ours / best_theirs);
  fs::remove_all(tmpl);
  return ours == theirs ? 0 : 2;
}
