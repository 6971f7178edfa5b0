/*
 * Small text and environment helpers stand here beside two larger jobs: asking another program for
 * its version number, and expanding wildcard patterns. A version query starts the child directly
 * with its output on a pipe, gathers the first line and waits for the exit under one shared
 * deadline, then calls Case_ins::forget_all before the number is parsed. Pattern expansion walks
 * the path one component at a time, carrying a list of candidate prefixes, and finds out with a
 * stat at the end which of them exist.
 */
#include "core/arch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/regexp.h"
#include "core/util.h"
#include "core/util_parse.h"

extern char** environ;

namespace Arch {

const std::vector<std::string>& game_directories() {
  static const std::vector<std::string> dirs{"\\BGII - SoA\\"};
  return dirs;
}

const Regexp::regexp& cd_regexp() {
  static const Regexp::regexp re = Regexp::compile("\\(CD[0-9]\\)");
  return re;
}

std::string arch_name() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__i386__)
  return "x86";
#else
  // The cases above are fixed when compiling, so a 32-bit x86 build says "x86" even under a 64-bit
  // kernel.
  struct utsname u;
  if (::uname(&u) == 0) return u.machine;
  return "unknown";
#endif
}

std::string backslash_to_slash(std::string_view path) { return Case_ins::backslash_to_slash(path); }

std::string slash_to_backslash(std::string_view path) { return std::string(path); }

std::string handle_view_command(const std::string& command, bool skip) {
  std::string cmd = command;
  bool changed = false;
  for (std::string_view word : {"VIEW", "NOTEPAD", "EXPLORER"}) {
    // Only the leading bytes are compared, with no word boundary: "view readme.txt" becomes
    // "xdg-open readme.txt". A rewritten command begins with none of the later words, so at most
    // one replacement happens.
    if (cmd.size() >= word.size() && Util::equal_ci(std::string_view(cmd).substr(0, word.size()), word)) {
      cmd = view_command + cmd.substr(word.size());
      changed = true;
    }
  }
  if (skip && changed) return "";
  return cmd;
}

// Nothing is special to the shell between single quotes except the quote itself, so the text is
// closed, given an escaped quote and opened again: it's gives 'it'\''s'. Empty text gives '',
// which is still one word.
std::string shell_quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

bool is_varnu_executable(const std::string& name) {
  if (name.size() < 6 || !Util::equal_ci(std::string_view(name).substr(0, 6), "setup-")) return false;
  int fd = Case_ins::unix_open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char magic[4];
  ssize_t n = ::read(fd, magic, 4);
  ::close(fd);
  // The count is tested first, because a file shorter than four bytes leaves part of magic unset.
  return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

// The prefix is compared, case included, with the whole "NAME=value" text, so it can cover several
// variables; an empty prefix drops every entry.
std::vector<std::string> environment_without(std::string_view prefix) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::string_view(*e).substr(0, prefix.size()) != prefix) env.emplace_back(*e);
  return env;
}

namespace {

// The pointers borrow from `words`, which must outlive the result and stay unchanged. execve and
// posix_spawn find the end by the closing null pointer.
std::vector<char*> c_words(const std::vector<std::string>& words) {
  std::vector<char*> v;
  v.reserve(words.size() + 1);
  for (const std::string& w : words) v.push_back(const_cast<char*>(w.c_str()));
  v.push_back(nullptr);
  return v;
}

using steady = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as a wait without end.
int ms_left(steady::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the child until the deadline; false when it is still running.
bool wait_until(pid_t pid, steady::time_point deadline) {
  int status;
  while (true) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A waitpid error other than EINTR also ends the wait, since asking again would not help.
    if (r == pid || (r < 0 && errno != EINTR)) return true;
    if (ms_left(deadline) == 0) return false;
    ::usleep(2000);
  }
}

struct First_line {
  bool any = false;      // any byte came at all
  bool answered = true;  // the child answered before the deadline
  std::string line;
};

// Runs `path` with its output on a pipe and returns the first line; the
// child is waited for before returning, and killed when it has not answered
// and ended by the deadline.
First_line first_output_line(const std::string& path, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, int timeout_ms) {
  const steady::time_point deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
  int fds[2];
  // Close-on-exec keeps both original pipe ends out of the child; the copy that adddup2 puts on
  // descriptor 1 does not carry the flag and stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw sys_error(path);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = c_words(args), envp = c_words(env);
  pid_t pid;
  int rc = ::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
  // The parent's own write end has to be closed as well; otherwise read would never report end of
  // file after the child has exited.
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw sys_error(args[0], rc);
  }
  First_line r;
  char buf[512];
  while (true) {
    pollfd p{fds[0], POLLIN, 0};
    // Each pass waits only for what remains of the deadline, so a child that sends its bytes
    // slowly cannot extend it.
    int ready = ::poll(&p, 1, ms_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      r.answered = false;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.any = true;
    std::string_view chunk(buf, static_cast<size_t>(n));
    size_t nl = chunk.find('\n');
    // Without a newline nl is npos and the entire chunk is appended, so a line longer than buf is
    // gathered over several reads.
    r.line.append(chunk.substr(0, nl));
    if (nl != std::string_view::npos) break;
  }
  // Whatever else it prints goes nowhere; it must not block on a full pipe.
  ::close(fds[0]);
  // A child that answered but lingers is killed too, yet `answered` stays true and its line is
  // used. The blocking waitpid then reaps it, so no zombie is left.
  if (!r.answered || !wait_until(pid, deadline)) {
    ::kill(pid, SIGKILL);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // The child may have made files behind the name layer's back.
  Case_ins::forget_all();
  return r;
}

}  // namespace

int get_version(const std::string& name, int timeout_ms) {
  std::string command = "./" + name + " --exit";
  Util::Out_channel& out = Util::Out_channel::std_out();
  try {
    out.write("{" + command + "} queried");
    out.flush();
  } catch (const Varnu_error&) {
  }
  std::string program = "./" + Case_ins::fix(name);
  First_line r = first_output_line(program, {"./" + name, "--exit"}, environment_without("varnuautoupdate"),
                                   timeout_ms);
  if (!r.answered) throw Failure("no answer from " + name);
  if (!r.any) throw End_of_file();
  static const Regexp::regexp version_re = Regexp::compile_case_fold(".*version \\([0-9]+\\).*");
  std::string digits = r.line;
  // "Version 249 ready" leaves "249"; a line without the phrase is parsed whole, so a bare "249"
  // works too.
  if (auto m = Regexp::string_match(version_re, r.line, 0)) digits = m->text(1);
  if (auto v = Util::int_of_string_opt(digits)) return *v;
  throw Failure("int_of_string");
}

void replace_process(const std::string& path, const std::vector<std::string>& words,
                     const std::vector<std::string>& env) {
  // A successful execve discards unwritten stdio buffers along with the old process image.
  std::fflush(nullptr);
  std::vector<char*> argv = c_words(words), envp = c_words(env);
  ::execve(path.c_str(), argv.data(), envp.data());
  throw sys_error(path);
}

// ---------------------------------------------------------------------------
// File-name patterns

namespace {

bool has_wildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

bool same_letter(unsigned char a, unsigned char b) { return Util::upper_byte(a) == Util::upper_byte(b); }

// A bracket expression at p[i] ('[' already seen at i - 1) against c; sets
// `next` to the index after the closing ']'. False in `ok` when the bracket
// is not closed (the '[' is then an ordinary byte).
bool bracket_matches(std::string_view p, size_t i, unsigned char c, size_t& next, bool& ok) {
  bool negate = false;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
    negate = true;
    ++i;
  }
  // Remembering the first position lets a ']' right there count as a member: "[]a]" matches ']' or
  // 'a'.
  size_t start = i;
  bool hit = false;
  unsigned char up = Util::upper_byte(c), low = Util::lower_byte(c);
  while (i < p.size() && (p[i] != ']' || i == start)) {
    unsigned char lo = static_cast<unsigned char>(p[i]), hi = lo;
    // A '-' just before the closing ']' is an ordinary member, so "[a-]" matches 'a' or '-'.
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      hi = static_cast<unsigned char>(p[i + 2]);
      i += 3;
    } else {
      i += 1;
    }
    for (unsigned char x : {c, up, low})
      if (lo <= x && x <= hi) hit = true;
  }
  if (i >= p.size()) {
    ok = false;
    return false;
  }
  ok = true;
  next = i + 1;
  return hit != negate;
}

// Shell-style matching of one name component, without regard to case.
bool component_matches(std::string_view p, std::string_view s) {
  // star_p and star_s remember the latest '*' and where the text it covers ends. On a mismatch
  // that star takes one more byte and matching resumes after it: for "a*b" against "axbyb" it
  // grows from nothing to "x", "xb" and "xby", and then the last 'b' matches. Earlier stars never
  // need to grow again.
  size_t pi = 0, si = 0, star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    bool step = false;
    if (pi < p.size()) {
      char pc = p[pi];
      if (pc == '*') {
        star_p = pi++;
        star_s = si;
        continue;
      }
      if (pc == '?') {
        ++pi;
        ++si;
        continue;
      }
      if (pc == '[') {
        size_t next;
        bool ok;
        bool hit = bracket_matches(p, pi + 1, static_cast<unsigned char>(s[si]), next, ok);
        if (ok) {
          if (hit) {
            pi = next;
            ++si;
            continue;
          }
        } else if (s[si] == '[') {
          step = true;
        }
      } else if (same_letter(static_cast<unsigned char>(pc), static_cast<unsigned char>(s[si]))) {
        step = true;
      }
    }
    if (step) {
      ++pi;
      ++si;
      continue;
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p + 1;
    si = ++star_s;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string joined(const std::string& prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  if (prefix.back() == '/') return prefix + std::string(name);
  return prefix + "/" + std::string(name);
}

}  // namespace

int glob(const std::string& pattern, const std::function<void(const std::string&)>& f) {
  if (pattern.size() > 1023) return 1;
  std::string p = Case_ins::backslash_to_slash(pattern);
  if (p.empty()) return 3;
  std::vector<std::string> comps;
  size_t i = 0;
  std::string start;
  if (p[0] == '/') {
    start = "/";
    i = 1;
  }
  // With a trailing slash only folders are kept, so a match returns 0 without any call to f.
  bool dirs_only = p.back() == '/';
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) comps.emplace_back(p, i, j - i);
    i = j + 1;
  }
  std::vector<std::string> current{start};
  for (size_t k = 0; k < comps.size(); ++k) {
    const std::string& c = comps[k];
    std::vector<std::string> next;
    if (!has_wildcard(c)) {
      // Literal components are appended unchecked; the stat further down drops paths that do not
      // exist.
      for (const std::string& pre : current) next.push_back(joined(pre, c));
    } else {
      for (const std::string& pre : current) {
        std::vector<std::string> names;
        try {
          names = Case_ins::unix_readdir(pre.empty() ? "." : pre);
        } catch (const Varnu_error&) {
          // A prefix that cannot be listed gives no candidates and does not stop the others.
          continue;
        }
        for (const std::string& n : names) {
          // As in the shell, a leading dot is matched only by a leading dot.
          if (n[0] == '.' && c[0] != '.') continue;
          if (component_matches(c, n)) next.push_back(joined(pre, n));
        }
      }
    }
    current = std::move(next);
    if (current.empty()) break;
  }
  struct Found {
    std::string name;
    bool dir;
  };
  std::vector<Found> found;
  for (const std::string& cand : current) {
    if (cand.empty() || cand == "/") continue;
    struct stat st;
    std::string fixed = Case_ins::fix(cand);
    if (Case_ins::unix_stat(fixed, &st) != 0) continue;
    bool dir = S_ISDIR(st.st_mode);
    if (dirs_only && !dir) continue;
    found.push_back({fixed, dir});
  }
  if (found.empty()) return 3;
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  // Different candidates can become the same path once Case_ins::fix has been applied. std::unique
  // compares only neighbours, so it relies on the sort before it.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) { return a.name == b.name; }),
              found.end());
  // f runs after the listing is complete, so files it creates or deletes do not change which names
  // are passed.
  for (const Found& x : found)
    if (!x.dir) f(x.name);
  return 0;
}

}  // namespace Arch
