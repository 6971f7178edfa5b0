// Diffs two 100,000-line script texts that differ in 1% of their lines and
// applies the patch, beside the system's diff -u and patch on the same
// files in the same run. Prints the best of five rounds; not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/util.h"
#include "core/util_file.h"
#include "scripts/diff.h"
#include "scripts/xdiff.h"

namespace {

// Times everything the callable does, and its side effects remain: a captured variable holds the
// result of the last round, not of the fastest one. With no rounds it returns the starting 1e9.
double best_of(int rounds, const std::function<void()>& f) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Lines in the style of compiled scripts: a few fixed words that repeat
// very often and object, trigger and action lines that mostly differ.
std::vector<std::string> script_lines(int n, std::mt19937& rng) {
  static const char* fixed[] = {"CR", "CO", "TR", "RS", "RE", "OB", "AC", "100AC", "30OB"};
  std::vector<std::string> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Of every eight lines, four are drawn from the fixed words and one is the same constant line.
    // The other three carry random numbers, so most lines have many equal partners elsewhere in
    // the text.
    switch (i % 8) {
      // The modulus must match the number of entries in fixed.
      case 0: case 2: case 5: case 7: v.push_back(fixed[rng() % 9]); break;
      case 1:
        v.push_back(std::to_string(16 + rng() % 200) + " 0 0 0 0 \"V" + std::to_string(rng() % 5000) +
                    "\" \"GLOBAL\" OB");
        break;
      case 3: v.push_back("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB"); break;
      case 4:
        v.push_back(std::to_string(rng() % 300) + " 0 0 0 0\"S" + std::to_string(rng() % 20000) + "\" \"LOCALS\" AC");
        break;
      default: v.push_back("0 " + std::to_string(rng() % 100) + " " + std::to_string(rng() % 100) + " 0 0 \"\"OB");
    }
  }
  return v;
}

// Each line gets a newline, the last one too, so neither text ends in an incomplete line.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

// The callers below ignore the status. For diff a non-zero status is normal, since it exits with 1
// when the files differ.
int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  Util::silent = true;
  const std::string dir = std::filesystem::temp_directory_path() / "varnu_diff_bench";
  std::filesystem::create_directories(dir);
  // The fixed seed repeats the same random sequence in each run.
  std::mt19937 rng(125);
  const int n = 100000;
  std::vector<std::string> old_lines = script_lines(n, rng);
  std::vector<std::string> new_lines = old_lines;
  // 1% of the lines: most replaced, some removed, some added.
  int replaced = 0, removed = 0, added = 0;
  // Makes 1,000 edits. The position is drawn from the current size, since earlier edits may have
  // changed it. A line can be hit twice, so the counters count edits, not distinct lines.
  for (int k = 0; k < n / 100; ++k) {
    std::size_t at = rng() % new_lines.size();
    // On average one edit in ten removes a line, one inserts a line before the chosen one, and
    // eight append a marker.
    switch (rng() % 10) {
      case 0: new_lines.erase(new_lines.begin() + static_cast<std::ptrdiff_t>(at)); ++removed; break;
      case 1: new_lines.insert(new_lines.begin() + static_cast<std::ptrdiff_t>(at), "CHANGED " + std::to_string(k)); ++added; break;
      // The appended edit number makes the line differ from its old form.
      default: new_lines[at] += " // " + std::to_string(k); ++replaced;
    }
  }
  const std::string a = joined(old_lines), b = joined(new_lines);
  const std::string fa = dir + "/a.bcs", fb = dir + "/b.bcs";
  // The system tools need files; the in-memory timings use the strings a and b directly.
  Util::write_file(fa, a);
  Util::write_file(fb, b);
  std::printf("texts: %d and %zu lines, %zu and %zu bytes; %d lines replaced, %d removed, %d added\n", n,
              new_lines.size(), a.size(), b.size(), replaced, removed, added);

  // Optional path of the program to time as a process. The commands below change to the work
  // directory first, so a relative path would be looked up from there.
  const std::string varnu = argc > 1 ? argv[1] : "";
  const int rounds = 5;
  // 3 lines is the usual context of a unified diff; 20 is also what the process comparison below
  // asks of diff.
  for (int context : {3, 20}) {
    const std::string ctx = std::to_string(context);
    std::string patch;
    // The patch left by the last round is the input of the in-memory apply timings below.
    double ours_diff = best_of(rounds, [&] { patch = Xdiff::xdiff_diff(a, b, context); });
    // Leaves ours.patch behind, which the apply with files reads, so this step has to run first.
    double ours_file = best_of(rounds, [&] {
      Diff::create_patch(Util::load_file(fa), Util::load_file(fb), dir + "/ours.patch", context);
    });
    // Includes starting a shell and diff, which the in-memory figure has no counterpart for.
    double sys_diff = best_of(rounds, [&] { sh("diff -U" + ctx + " '" + fa + "' '" + fb + "' > '" + dir + "/sys.patch'"); });
    Diff::patch_outcome out;
    double ours_apply = best_of(rounds, [&] { out = Diff::do_patch(a, patch, false); });
    double ours_apply_file = best_of(rounds, [&] {
      Diff::patch_outcome o = Diff::do_patch(Util::load_file(fa), Util::load_file(dir + "/ours.patch"), false);
      Util::write_file(dir + "/a.bcs.new", o.text);
    });
    // The -o option sends the result to another file, so a.bcs stays unchanged for the following
    // rounds and for the next context.
    double sys_apply =
        best_of(rounds, [&] { sh("patch -s -o '" + dir + "/sys.out' '" + fa + "' '" + dir + "/sys.patch'"); });
    // The verdicts go to a log nobody reads.
    Util::log_channel = std::make_unique<Util::Out_channel>(std::fopen("/dev/null", "wb"), "/dev/null", true);
    // The input is already the patched text, and the outcome is dropped because only the time
    // matters here.
    double ours_already = best_of(rounds, [&] { Diff::do_patch(b, patch, false); });
    // The channel is global, so it is dropped before the next context is timed.
    Util::log_channel.reset();
    // Both tools must reproduce the new text exactly, and no chunk may have failed. The check
    // covers the results of the last rounds.
    const bool right = out.text == b && out.failed == 0 && Util::load_file(dir + "/sys.out") == b;
    std::printf("\ncontext %d: patch %zu bytes (diff -U%d: %lld bytes)%s\n", context, patch.size(), context,
                static_cast<long long>(Util::file_size(dir + "/sys.patch")), right ? "" : "  RESULT WRONG");
    std::printf("  diff    in memory %8.2f ms   with files %8.2f ms   diff -U%-2d %8.2f ms   ratio %.2f (files %.2f)\n",
                ours_diff * 1e3, ours_file * 1e3, context, sys_diff * 1e3, ours_diff / sys_diff,
                ours_file / sys_diff);
    std::printf("  apply   in memory %8.2f ms   with files %8.2f ms   patch     %8.2f ms   ratio %.2f (files %.2f)\n",
                ours_apply * 1e3, ours_apply_file * 1e3, sys_apply * 1e3, ours_apply / sys_apply,
                ours_apply_file / sys_apply);
    std::printf("  the patch on its own result (every chunk already applied): %.2f ms\n", ours_already * 1e3);
  }
  if (!varnu.empty()) {
    // The whole program, started as a process like diff and patch.
    const std::string in = "cd '" + dir + "' && ";
    double v_diff = best_of(rounds, [&] { sh(in + "'" + varnu + "' --nogame --bcmp-from a.bcs --bcmp-to b.bcs > /dev/null"); });
    double s_diff = best_of(rounds, [&] { sh(in + "diff -U20 a.bcs b.bcs > sys.patch"); });
    // Reads b.bcs.patch, which no other step here writes, so the program's diff has to be timed
    // before its apply.
    double v_apply = best_of(rounds, [&] {
      sh(in + "'" + varnu + "' --nogame --bcmp-orig a.bcs --bcmp-patch b.bcs.patch > /dev/null");
    });
    // Applies the sys.patch that the diff just above wrote.
    double s_apply = best_of(rounds, [&] { sh(in + "patch -s -o sys.out a.bcs sys.patch"); });
    const bool right = Util::load_file(dir + "/a.bcs.new") == b;
    std::printf("\nprocesses: varnu --bcmp-from %.2f ms vs diff -U20 %.2f ms (ratio %.2f); varnu --bcmp-orig %.2f ms "
                "vs patch %.2f ms (ratio %.2f)%s\n",
                v_diff * 1e3, s_diff * 1e3, v_diff / s_diff, v_apply * 1e3, s_apply * 1e3, v_apply / s_apply,
                right ? "" : "  RESULT WRONG");
  }
  // Setting KEEP to anything, even an empty value, leaves the files in place for inspection.
  if (!std::getenv("KEEP")) std::filesystem::remove_all(dir);
  return 0;
}
