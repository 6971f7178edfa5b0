// Archive reading speed.
//
// Generates a 512 MiB set of plain BIFF archives (built from loose files by
// Biff::save_biff) and the same archives cut into zlib blocks (BIFC), then
// times, in one run with a warm page cache:
//   - `cat` of the plain archives to /dev/null,
//   - extracting every resource of the plain archives (into memory, and
//     streamed to /dev/null),
//   - zlib's own inflate of every block of the BIFC archives, held in memory,
//   - extracting every resource of the BIFC archives.
// and prints the ratios extraction / cat and BIFC extraction / raw inflate.
//
// First it times whole commands as processes that write their files:
//   - `varnu --biff-get '.*' --out DIR` of 2,048 resources of 64 KiB, beside
//     `cp -r` of a folder holding the same files and `cp` of the archive;
//   - 10,000 --biff-get names over an index of 200,000 resources, beside one
//     full listing of that index (--list-files).
// The fixtures live in a temporary folder that is deleted at the end.
//
//   archive_bench [total MiB (512)] [BIFC block size (8192)]
//   archive_bench commands        (the whole-command timings only)

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/biff.h"
#include "core/case_ins.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util.h"
#include "core/util_file.h"
#include "command_timing.h"

namespace fs = std::filesystem;

namespace {

struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

// Bytes that compress about as well as game data (roughly 2-3 to 1):
// pieces copied from earlier output mixed with bytes of a small alphabet.
std::string game_like(Rng& rng, std::size_t n) {
  std::string s;
  s.reserve(n);
  while (s.size() < n) {
    std::uint64_t r = rng.next();
    std::size_t len = 16 + (r & 63);
    if ((r >> 8) % 2 == 0 && s.size() > 256) {
      std::size_t from = s.size() - 1 - (r >> 16) % std::min<std::size_t>(s.size() - 1, 4096);
      for (std::size_t i = 0; i < len; ++i) s.push_back(s[from + i]);
    } else {
      for (std::size_t i = 0; i < len; ++i) s.push_back(static_cast<char>('A' + (rng.next() % 24)));
    }
  }
  s.resize(n);
  return s;
}

// A whole file (archives exceed the size load_file accepts).
std::string read_whole(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw sys_error(path);
  std::string s;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every resource of the archive: files into memory, tilesets as TIS files.
std::uint64_t extract_all(const Biff::biff& b) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < b.files.size(); ++i)
    sum += Biff::extract_file(b, static_cast<std::int64_t>(i), true).size();
  for (std::size_t i = 0; i < b.tilesets.size(); ++i)
    sum += Biff::extract_tis(b, static_cast<std::int64_t>(i), true).size();
  return sum;
}

void copy_all(const Biff::biff& b, Util::Out_channel& out) {
  for (std::size_t i = 0; i < b.files.size(); ++i)
    Biff::copy_file(b, static_cast<std::int64_t>(i), out, false);
  for (std::size_t i = 0; i < b.tilesets.size(); ++i)
    Biff::copy_file(b, static_cast<std::int64_t>(i), out, true);
}

// A game folder under `dir`: an empty dialog.tlk, archives built from the
// loose files (at most 16,384 to an archive) and the index listing them.
void make_game(const std::string& dir, const std::vector<std::string>& loose) {
  fs::create_directories(dir + "/data");
  Util::write_file(dir + "/dialog.tlk", Tlk::string_of_tlk({}));
  Key::key k = Key::null_key();
  for (std::size_t from = 0, n = 0; from < loose.size(); from += 16384, ++n) {
    std::vector<std::string> part(loose.begin() + static_cast<std::ptrdiff_t>(from),
                                  loose.begin() + static_cast<std::ptrdiff_t>(std::min(loose.size(), from + 16384)));
    Case_ins::forget_all();
    k = Biff::save_biff(k, dir + "/data/a" + std::to_string(n) + ".bif", part);
    k.biffs.back().filename = "DATA\\A" + std::to_string(n) + ".BIF";
  }
  Key::save_key(k, dir + "/CHITIN.KEY");
  Case_ins::forget_all();
}

// Best of `rounds`, each round running every command once, in turn, after
// `prepare` (which is not timed).
std::vector<double> best_of(int rounds, const std::vector<std::string>& commands, const std::function<void()>& prepare) {
  std::vector<double> best(commands.size(), 1e9);
  for (int r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < commands.size(); ++i) {
      prepare();
      best[i] = std::min(best[i], Bench::time_command(commands[i]));
    }
  return best;
}

void whole_commands(const std::string& dir) {
  using Bench::quoted;
  Rng rng;
  // Extraction of 2,048 resources of 64 KiB.
  {
    const std::string loose = dir + "/loose", game = dir + "/game";
    fs::create_directories(loose);
    std::vector<std::string> files;
    for (int i = 0; i < 2048; ++i) {
      files.push_back(Util::sprintf("%s/R%04d.ITM", loose, i));
      Util::write_file(files.back(), game_like(rng, 65536));
    }
    make_game(game, files);
    const std::string out_cp = dir + "/out_cp", out_v = dir + "/out_v", out_a = dir + "/out_a";
    auto b = best_of(5,
                     {"cp -r " + quoted(loose) + " " + quoted(out_cp),
                      "cd " + quoted(game) + " && " + quoted(Bench::varnu) + " --biff-get '.*' --out " + quoted(out_v) +
                          " > /dev/null",
                      "cp -r " + quoted(game + "/data") + " " + quoted(out_a)},
                     [&] {
                       for (const auto& d : {out_cp, out_v, out_a}) fs::remove_all(d);
                       fs::create_directories(out_v);
                     });
    std::printf("whole commands, best of 5 (seconds):\n");
    std::printf("  cp -r of 2048 files of 64 KiB          %8.3f\n", b[0]);
    std::printf("  cp -r of their archive                 %8.3f\n", b[2]);
    std::printf("  varnu --biff-get '.*' of the 2048      %8.3f   ratio to cp -r of the files %.2f, "
                "to cp of the archive %.2f\n",
                b[1], b[1] / b[0], b[1] / b[2]);
    fs::remove_all(loose);
    fs::remove_all(game);
    for (const auto& d : {out_cp, out_v, out_a}) fs::remove_all(d);
  }
  // 10,000 names over an index of 200,000 resources.
  {
    const std::string loose = dir + "/small", game = dir + "/big_index";
    fs::create_directories(loose);
    std::vector<std::string> files;
    const int total = 200000;
    for (int i = 0; i < total; ++i) {
      files.push_back(Util::sprintf("%s/N%06d.ITM", loose, i));
      Util::write_file(files.back(), game_like(rng, 64));
    }
    make_game(game, files);
    std::string names, copied;
    for (int i = 0; i < 10000; ++i) {
      const int n = static_cast<int>(rng.next() % total);
      names += Util::sprintf(" --biff-get N%06d.ITM", n);
      copied += Util::sprintf(" N%06d.ITM", n);
    }
    const std::string out = dir + "/out_names", out_cp = dir + "/out_names_cp";
    const std::string in_game = "cd " + quoted(game) + " && " + quoted(Bench::varnu);
    auto b = best_of(3,
                     {in_game + " --list-files > /dev/null", in_game + names + " --out " + quoted(out) + " > /dev/null",
                      "cd " + quoted(loose) + " && cp" + copied + " " + quoted(out_cp) + " 2>/dev/null"},
                     [&] {
                       for (const auto& d : {out, out_cp}) {
                         fs::remove_all(d);
                         fs::create_directories(d);
                       }
                     });
    std::printf("  varnu --list-files of 200000 resources %8.3f\n", b[0]);
    std::printf("  cp of the 10000 named files            %8.3f\n", b[2]);
    std::printf("  varnu with 10000 --biff-get names      %8.3f   ratio to the listing %.2f, to cp of the files %.2f\n",
                b[1], b[1] / b[0], b[1] / b[2]);
    for (const auto& d : {loose, game, out, out_cp}) fs::remove_all(d);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool commands_only = argc > 1 && std::string(argv[1]) == "commands";
  if (commands_only) argc = 1;
  const std::int64_t total_mib = argc > 1 ? std::atoll(argv[1]) : 512;
  const std::size_t block = argc > 2 ? static_cast<std::size_t>(std::atoll(argv[2])) : 8192;
  const std::int64_t per_archive = std::int64_t{64} << 20;
  const std::int64_t archives = std::max<std::int64_t>(1, (total_mib << 20) / per_archive);

  char tmpl[] = "/tmp/varnu-archive-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  // Progress lines of the archive code go to a log nobody reads.
  Util::log_channel = std::make_unique<Util::Out_channel>(std::fopen("/dev/null", "wb"), "/dev/null");
  Util::silent = true;

  int rc = 0;
  try {
    whole_commands(dir);
    if (commands_only) {
      fs::remove_all(dir);
      return 0;
    }
    // --- the fixture
    auto t0 = std::chrono::steady_clock::now();
    Rng rng;
    std::vector<std::string> plain_paths, bifc_paths;
    std::int64_t resources = 0, plain_bytes = 0, bifc_bytes = 0;
    for (std::int64_t a = 0; a < archives; ++a) {
      std::string loose = dir + "/loose";
      fs::create_directories(loose);
      std::vector<std::string> files;
      std::int64_t size = 0;
      int tilesets = 0;
      for (int i = 0; size < per_archive; ++i) {
        std::uint64_t r = rng.next();
        bool tis = tilesets < 40 && r % 50 == 0;
        // Files of 512 bytes to 256 KiB, spread evenly over the powers of two.
        std::size_t n = tis ? 5120 * (20 + r % 100) : std::size_t{1} << (9 + r % 9);
        if (!tis) n += static_cast<std::size_t>(r >> 32) % n;
        std::string name = loose + "/" + std::to_string(i) + (tis ? ".tis" : ".bcs");
        Util::write_file(name, game_like(rng, n));
        files.push_back(name);
        size += static_cast<std::int64_t>(n);
        tilesets += tis;
      }
      Case_ins::forget_all();
      std::string path = dir + "/a" + std::to_string(a) + ".bif";
      Key::key k = Biff::save_biff(Key::null_key(), path, files);
      resources += static_cast<std::int64_t>(k.resources.size());
      fs::remove_all(loose);
      Case_ins::forget_all();
      std::string plain = read_whole(path);
      plain_bytes += static_cast<std::int64_t>(plain.size());
      std::string bifc = Biff::bifc_of_biff(plain, static_cast<std::int64_t>(block));
      bifc_bytes += static_cast<std::int64_t>(bifc.size());
      std::string cpath = dir + "/c" + std::to_string(a) + ".bif";
      Util::write_file(cpath, bifc);
      plain_paths.push_back(path);
      bifc_paths.push_back(cpath);
    }
    Case_ins::forget_all();
    std::printf("fixture: %lld archives, %lld resources, %.1f MiB plain, %.1f MiB as BIFC "
                "(blocks of %zu), built in %.1f s\n",
                static_cast<long long>(archives), static_cast<long long>(resources),
                plain_bytes / 1048576.0, bifc_bytes / 1048576.0, block, seconds_since(t0));

    std::string cat = "cat";
    for (const auto& p : plain_paths) cat += " '" + p + "'";
    cat += " > /dev/null";
    const int rounds = 3;
    double t_cat = 1e9, t_extract = 1e9, t_copy = 1e9, t_inflate = 1e9, t_bifc = 1e9;
    std::uint64_t check = 0;

    // Compressed blocks held in memory for the raw inflate figure.
    std::vector<std::string> bifc_data;
    for (const auto& p : bifc_paths) bifc_data.push_back(read_whole(p));

    if (std::system(cat.c_str()) != 0) throw Failure("cat failed");  // warm the cache
    for (int round = 0; round < rounds; ++round) {
      auto t = std::chrono::steady_clock::now();
      if (std::system(cat.c_str()) != 0) throw Failure("cat failed");
      t_cat = std::min(t_cat, seconds_since(t));

      t = std::chrono::steady_clock::now();
      for (const auto& p : plain_paths) check += extract_all(Biff::load_biff(p));
      t_extract = std::min(t_extract, seconds_since(t));

      t = std::chrono::steady_clock::now();
      {
        Util::Out_channel out(std::fopen("/dev/null", "wb"), "/dev/null");
        for (const auto& p : plain_paths) copy_all(Biff::load_biff(p), out);
        out.close();
      }
      t_copy = std::min(t_copy, seconds_since(t));

      t = std::chrono::steady_clock::now();
      {
        std::string out;
        for (const auto& c : bifc_data) {
          for (std::size_t p = 12; p + 8 <= c.size();) {
            auto dlen = static_cast<uLongf>(Util::int32_of_str_off(c, static_cast<std::int64_t>(p)));
            auto clen = static_cast<uLong>(Util::int32_of_str_off(c, static_cast<std::int64_t>(p) + 4));
            out.resize(dlen);
            uLongf got = dlen;
            if (::uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                             reinterpret_cast<const Bytef*>(c.data() + p + 8), clen) != Z_OK)
              throw Failure("raw inflate failed");
            check += got;
            p += 8 + clen;
          }
        }
      }
      t_inflate = std::min(t_inflate, seconds_since(t));

      t = std::chrono::steady_clock::now();
      for (const auto& p : bifc_paths) check += extract_all(Biff::load_biff(p));
      t_bifc = std::min(t_bifc, seconds_since(t));
    }

    std::printf("best of %d rounds (seconds):\n", rounds);
    std::printf("  cat of the plain archives        %8.3f\n", t_cat);
    std::printf("  extract every resource (plain)   %8.3f   ratio to cat %.2f\n", t_extract,
                t_extract / t_cat);
    std::printf("  stream every resource to /dev/null%7.3f   ratio to cat %.2f\n", t_copy,
                t_copy / t_cat);
    std::printf("  zlib inflate of every BIFC block %8.3f\n", t_inflate);
    std::printf("  extract every resource (BIFC)    %8.3f   ratio to raw inflate %.2f\n", t_bifc,
                t_bifc / t_inflate);
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(check));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERROR: %s\n", printed_error(e).c_str());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
