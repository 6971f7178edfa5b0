#include "core/util_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/case_ins.h"
#include "core/tph.h"
#include "core/errors.h"
#include "core/stats.h"

namespace Util {

// ---------------------------------------------------------------------------
// Files held in memory

namespace {
// Seeded with the program's own built-in files on first use.
std::unordered_map<std::string, std::string>& builtin_table() {
  static std::unordered_map<std::string, std::string> t = [] {
    std::unordered_map<std::string, std::string> init(64);
    for (const auto& [name, text] : Tph::builtin_files()) init[Case_ins::backslash_to_slash(name)] = text;
    return init;
  }();
  return t;
}
}  // namespace

void add_builtin_file(const std::string& name, std::string text) {
  builtin_table()[Case_ins::backslash_to_slash(name)] = std::move(text);
}

const std::string* find_builtin_file(const std::string& name) {
  auto& t = builtin_table();
  if (t.empty()) return nullptr;
  auto it = t.find(Case_ins::backslash_to_slash(name));
  return it == t.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Exact-count transfers

void my_read(std::int64_t count, int fd, char* buf, const std::string& name) {
  std::int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buf + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(name);
    }
    if (n == 0) throw Failure(sprintf("read %d of %d bytes from [%s]", done, count, name));
    done += n;
  }
}

void my_write(std::int64_t count, int fd, const char* buf, const std::string& name) {
  std::int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, buf + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(name);
    }
    if (n == 0) throw Failure(sprintf("write %d of %d bytes from [%s]", done, count, name));
    done += n;
  }
}

namespace {

// Closes a descriptor when the scope ends (unless released).
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now, raising on failure (a failed close can lose written data).
  void close_checked(const std::string& name) {
    int f = fd;
    fd = -1;
    if (::close(f) != 0) throw sys_error(name);
  }
};

}  // namespace

void read_file_chunks(const std::string& name, const std::function<void(std::string_view)>& f) {
  Fd fd(Case_ins::unix_open(name, O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) throw sys_error(name);
  constexpr std::size_t chunk = 1 << 18;
  std::unique_ptr<char[]> buf(new char[chunk]);
  while (true) {
    ssize_t n = ::read(fd.fd, buf.get(), chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sys_error(name);
    if (n == 0) break;
    f(std::string_view(buf.get(), static_cast<std::size_t>(n)));
  }
}

namespace {

std::int64_t stat_size_or_raise(const std::string& name) {
  struct stat st;
  if (Case_ins::unix_stat(name, &st) != 0) throw sys_error(name);
  return static_cast<std::int64_t>(st.st_size);
}

// ---------------------------------------------------------------------------
// Fault injection. VARNU_FAULT_AT="kill:N", "stop:N" or "full:N" makes the
// N-th step that changes a file on disk (a write of a temporary, a sync, a
// rename into place; counted from 1 over the run) kill the process with
// SIGKILL, stop it with SIGSTOP, or fail as on a full disk (that step and
// every later one). Tests use it to interrupt rewrites at every point; it is
// compiled in only where VARNU_FAULT_INJECTION is defined (debug builds).

struct Fault_plan {
  enum Kind { NONE, KILL, STOP, FULL } kind = NONE;
  long at = 0;
  long steps = 0;
};

Fault_plan read_fault_plan() {
  Fault_plan p;
#ifndef VARNU_FAULT_INJECTION
  // Only test builds read the variable: a player's program takes no
  // settings from the environment beyond the few it documents.
  return p;
#else
  const char* v = std::getenv("VARNU_FAULT_AT");
  if (!v) return p;
  std::string_view s(v);
  const std::size_t colon = s.find(':');
  if (colon == std::string_view::npos) return p;
  std::string_view kind = s.substr(0, colon);
  p.at = std::atol(std::string(s.substr(colon + 1)).c_str());
  if (p.at <= 0) return p;
  p.kind = kind == "kill" ? Fault_plan::KILL : kind == "stop" ? Fault_plan::STOP
         : kind == "full" ? Fault_plan::FULL : Fault_plan::NONE;
  return p;
#endif
}

Fault_plan& fault_plan() {
  static Fault_plan p = read_fault_plan();
  return p;
}

}  // namespace

bool fault_point() {
  Fault_plan& p = fault_plan();
  if (p.kind == Fault_plan::NONE) return true;
  const long step = ++p.steps;
  if (step < p.at) return true;
  switch (p.kind) {
    case Fault_plan::KILL:
      ::raise(SIGKILL);
      return true;
    case Fault_plan::STOP:
      if (step == p.at) ::raise(SIGSTOP);
      return true;
    case Fault_plan::FULL:
      errno = ENOSPC;
      return false;
    case Fault_plan::NONE: break;
  }
  return true;
}

namespace {

// ---------------------------------------------------------------------------
// Temporary files

constexpr std::string_view temp_prefix = ".varnu-tmp-";

// The process id in a temporary's name ("<prefix><target>-<pid>-<n>"), or
// -1 when the name is not one of ours.
long temp_owner(std::string_view name) {
  if (name.substr(0, temp_prefix.size()) != temp_prefix) return -1;
  auto digits_before = [&](std::size_t end, std::size_t& start) {
    std::size_t i = end;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
    start = i;
    return i < end && i > 0 && name[i - 1] == '-';
  };
  std::size_t n_start, pid_start;
  if (!digits_before(name.size(), n_start)) return -1;
  if (!digits_before(n_start - 1, pid_start) || pid_start <= temp_prefix.size() + 1) return -1;
  const std::string_view pid = name.substr(pid_start, n_start - 1 - pid_start);
  if (pid.size() > 9) return -1;
  return std::atol(std::string(pid).c_str());
}

// Deletes the temporaries that runs which have ended left in `dir` (a name
// in its disk spelling): their owner is no live process, and no process
// holds the lock every writer keeps on its temporary. Each folder is
// cleaned once per run, the first time a file beside them is rewritten.
void remove_stale_temporaries(const std::string& dir) {
  static std::unordered_set<std::string> cleaned;
  if (!cleaned.insert(dir).second) return;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (struct dirent* e = ::readdir(d)) {
    const long pid = temp_owner(e->d_name);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    stale.push_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : stale) {
    const std::string path = dir.empty() ? name : dir + "/" + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        Case_ins::unix_unlink(path) == 0)
      log_only("[%s] removed: a temporary file left behind by an earlier run\n", path);
    ::close(fd);
  }
}

// The folder part of a name in its disk spelling, "" for a bare name.
std::string folder_of(const std::string& fixed) {
  return fixed.find('/') == std::string::npos ? std::string() : Case_ins::filename_dirname(fixed);
}

// A name for a new temporary beside `fixed` (a name in its disk spelling).
std::string temp_name(const std::string& fixed) {
  static unsigned counter = 0;
  const std::string dir = folder_of(fixed);
  return (dir.empty() ? std::string() : dir + "/") + std::string(temp_prefix) +
         Case_ins::filename_basename(fixed) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// A fresh temporary file in the folder of `fixed`, created exclusively with
// `mode` before the mask, and locked for as long as it is open (see
// remove_stale_temporaries).
std::pair<int, std::string> create_temp_beside(const std::string& fixed, int mode) {
  remove_stale_temporaries(folder_of(fixed));
  for (int attempt = 0;; ++attempt) {
    std::string temp = temp_name(fixed);
    int fd = Case_ins::unix_open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return {fd, temp};
    }
    if (errno != EEXIST || attempt > 1000) throw sys_error(fixed);
  }
}

void remove_quietly(const std::string& name) {
  int saved = errno;
  Case_ins::unix_unlink(name);
  errno = saved;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading a file

std::string load_file(const std::string& name) {
  if (const std::string* text = find_builtin_file(name)) return *text;
  try {
    return Stats::time("loading files", [&]() -> std::string {
      std::int64_t size = stat_size_or_raise(name);
      if (size == 0) log_or_print_modder("WARNING: [%s] is a 0 byte file\n", name);
      if (size < 0) {
        log_and_print("ERROR: [%s] has reported size %d\n", name, size);
        throw Failure("error loading " + name);
      }
      if (size > max_file_size) {
        log_and_print("ERROR: [%s] has size %d: TOO BIG FOR VARNU (max %d)\n", name, size,
                      max_file_size);
        throw Failure("error loading " + name);
      }
      Fd fd(Case_ins::unix_open(name, O_RDONLY | O_CLOEXEC));
      if (fd.fd < 0) throw sys_error(name);
      std::string buf(static_cast<size_t>(size), '\0');
      my_read(size, fd.fd, buf.data(), name);
      fd.close_checked(name);
      log_only("[%s] loaded, %d bytes\n", name, size);
      return buf;
    });
  } catch (...) {
    log_and_print("ERROR: error loading [%s]\n", name);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Tests and folders

std::int64_t file_size(const std::string& name) {
  struct stat st;
  if (Case_ins::unix_stat(name, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool file_exists(const std::string& name) { return file_size(name) >= 0; }

bool is_directory(const std::string& name) {
  struct stat st;
  return Case_ins::unix_stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

void recursive_mkdir(const std::string& path, int perms) {
  if (path.empty()) throw Invalid_argument("recursive_mkdir: empty path");
  bool absolute = path[0] == '/' || path[0] == '\\';
  std::vector<std::string> comps;
  std::string cur;
  for (size_t i = absolute ? 1 : 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/' || c == '\\') {
      comps.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) comps.push_back(cur);
  std::string sofar = absolute ? "/" : "";
  for (size_t k = 0; k < comps.size(); ++k) {
    if (k > 0) sofar += '/';
    sofar += comps[k];
    if (Case_ins::unix_mkdir(sofar, perms) != 0 && errno != EEXIST)
      log_and_print("Problem %s on %s: util\n", std::strerror(errno), sofar);
  }
}

std::vector<std::string> list_of_files_in_directory(const std::string& dir) {
  try {
    std::vector<std::string> names = Case_ins::unix_readdir(dir);
    std::reverse(names.begin(), names.end());
    return names;
  } catch (const Varnu_error&) {
    return {};
  }
}

void my_unlink(const std::string& name) {
  if (Case_ins::unix_unlink(name) != 0)
    log_only("Unable to Unlink [%s]: %s\n", name, std::strerror(errno));
}

// ---------------------------------------------------------------------------
// Copying a file

namespace {

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return Case_ins::unix_stat(a, &sa) == 0 && Case_ins::unix_stat(b, &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void copy_file_body(const std::string& src, const std::string& dst) {
  std::int64_t size = stat_size_or_raise(src);
  if (size == 0) log_or_print_modder("WARNING: [%s] is a 0 byte file\n", src);
  if (size < 0) {
    log_and_print("ERROR: [%s] has reported size %d\n", src, size);
    throw Failure("error loading " + src);
  }
  if (same_file(src, dst)) {
    // Deleting the target would delete the source; it already holds the bytes.
    log_only("%s is %s: nothing to copy\n", src, dst);
    return;
  }
  Fd in(Case_ins::unix_open(src, O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) throw sys_error(src);
  auto [out_fd, temp] = create_temp_beside(Case_ins::fix(dst), 0777);
  Fd out(out_fd);
  try {
    char buf[10240];
    std::int64_t left = size;
    while (left > 0) {
      std::int64_t n = std::min<std::int64_t>(sizeof buf, left);
      my_read(n, in.fd, buf, src);
      my_write(n, out.fd, buf, temp);
      left -= n;
    }
    out.close_checked(temp);
    in.close_checked(src);
    if (Case_ins::unix_rename(temp, dst) != 0) throw sys_error(dst);
  } catch (...) {
    remove_quietly(temp);
    throw;
  }
  log_only("%s copied to %s, %d bytes\n", src, dst, size);
}

}  // namespace

void copy_large_file(const std::string& src, const std::string& dst, const std::string& reason) {
  (void)reason;  // names the occasion for readers of the code; shown nowhere
  try {
    Stats::time("loading files", [&] { copy_file_body(src, dst); });
  } catch (...) {
    log_and_print("ERROR: error copying [%s]\n", src);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Backups

std::string normalised_name(std::string_view name) {
  std::string s = Case_ins::backslash_to_slash(name);
  std::string out;
  out.reserve(s.size());
  if (!s.empty() && s[0] == '/') out += '/';
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string_view comp(s.data() + i, j - i);
    if (!comp.empty() && comp != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out.append(comp);
    }
    i = j + 1;
  }
  if (out.empty() && !s.empty()) out.push_back('.');
  return out;
}

namespace {

void write_list_line(std::unique_ptr<Out_channel>& list, const std::string& line) {
  if (!list) return;
  list->write(line);
  list->flush();
}

// A path in the backup folder under which no file exists yet.
std::string free_backup_path(const std::string& folder, const std::string& norm) {
  std::string plain = folder + "/" + Case_ins::filename_basename(norm);
  if (!file_exists(plain)) return plain;
  std::string dotted = norm;
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  std::string fallback = folder + "/" + dotted;
  std::string candidate = fallback;
  for (int k = 1; file_exists(candidate); ++k) candidate = fallback + "." + std::to_string(k);
  return candidate;
}

void close_list(std::unique_ptr<Out_channel>& list) {
  if (!list) return;
  std::unique_ptr<Out_channel> c = std::move(list);
  try {
    c->close();
  } catch (const Varnu_error&) {
  }
}

}  // namespace

namespace {

std::string identity_key(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

std::string absolute_on_disk(std::string_view name);

// Whether the file at `name` was recorded in this component, under this
// spelling or another.
bool already_backed_up(const std::string& name, const std::string& path_key) {
  if (backed_up_names.count(path_key)) return true;
  struct stat st;
  if (Case_ins::unix_stat(name, &st) != 0) return false;
  auto it = backed_up_files.find(identity_key(st));
  if (it == backed_up_files.end()) return false;
  // A deleted file's inode may be given to a new one: the identity counts
  // only while the recorded path still names that same file.
  struct stat then;
  if (::stat(it->second.c_str(), &then) == 0 && then.st_dev == st.st_dev && then.st_ino == st.st_ino) return true;
  backed_up_files.erase(it);
  return false;
}

void remember_identity(const struct stat& st, const std::string& name) {
  backed_up_files[identity_key(st)] = absolute_on_disk(name);
}

// The absolute path with "." and ".." folded, spelled as on disk.
std::string absolute_on_disk(std::string_view name) {
  std::string path = Case_ins::backslash_to_slash(name);
  if (path.empty() || path[0] != '/') {
    char buf[PATH_MAX];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : ".";
    path = cwd + "/" + path;
  }
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string_view comp(path.data() + i, j - i);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    i = j + 1;
  }
  std::string folded;
  for (std::string_view comp : parts) {
    folded += '/';
    folded.append(comp);
  }
  if (folded.empty()) folded = "/";
  return Case_ins::fix(folded);
}

}  // namespace

std::string backup_path_key(std::string_view name) { return uppercase(absolute_on_disk(name)); }

void forget_backed_up() {
  backed_up_names.clear();
  backed_up_files.clear();
}

void set_backup_dir(const std::string& folder, int n) {
  std::string dir = sprintf("%s/%d", folder, n);
  recursive_mkdir(dir, 0777);
  backup_dir = dir;
  close_list(uninstall_channel);
  close_list(mappings_channel);
  forget_backed_up();
  std::string un = sprintf("%s/UNINSTALL.%d", dir, n);
  std::string map = sprintf("%s/MAPPINGS.%d", dir, n);
  for (auto [path, list] : {std::pair{&un, &uninstall_channel}, std::pair{&map, &mappings_channel}}) {
    std::FILE* f = Case_ins::unix_fopen(*path, "wb");
    if (!f) {
      int err = errno;
      log_and_print("WARNING: unable to open [%s]: %s\r\nWill be unable to UNINSTALL later.\n",
                    *path, std::strerror(err));
      throw sys_error(*path, err);
    }
    *list = std::make_unique<Out_channel>(f, *path, true);
  }
}

void backup_if_extant(const std::string& name) {
  std::string norm = normalised_name(name);
  std::string key = backup_path_key(name);
  if (already_backed_up(name, key)) return;
  std::string mapping = norm;
  struct stat original;
  const bool existed = Case_ins::unix_stat(name, &original) == 0;
  if (backup_dir && existed) {
    std::string copy = free_backup_path(*backup_dir, norm);
    try {
      copy_large_file(name, copy, "creating a backup");
    } catch (...) {
      log_and_print("ERROR: error copying [%s]\n", name);
      throw;
    }
    mapping += " " + copy;
  }
  write_list_line(uninstall_channel, norm + "\n");
  if (backup_dir) write_list_line(mappings_channel, mapping + "\n");
  if (existed) remember_identity(original, name);
  backed_up_names.insert(std::move(key));
}

Out_channel open_for_writing_internal(bool backup, const std::string& name, bool binary) {
  if (backup) backup_if_extant(name);
  if (file_exists(name)) {
    try {
      Case_ins::unix_chmod(name, 0777);
    } catch (const Varnu_error&) {
    }
  }
  int fd = Case_ins::unix_open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw sys_error(name);
  // A file this component creates is that file under any later spelling.
  if (struct stat st; backup && ::fstat(fd, &st) == 0) remember_identity(st, name);
  std::FILE* f = ::fdopen(fd, binary ? "wb" : "w");
  if (!f) {
    int err = errno;
    ::close(fd);
    throw sys_error(name, err);
  }
  return Out_channel(f, name, true);
}

// ---------------------------------------------------------------------------
// Whole-file replacement

namespace {

// Writes all of `n` bytes in steps of at most 1 MiB, each a fault point; on
// failure errno tells why and the result is false.
bool write_steps(int fd, const char* buf, std::size_t n) {
  constexpr std::size_t step = std::size_t{1} << 20;
  while (n > 0) {
    if (!fault_point()) return false;
    ssize_t k = ::write(fd, buf, std::min(n, step));
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (k == 0) {
      errno = EIO;
      return false;
    }
    buf += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

ssize_t cookie_write(void* cookie, const char* buf, std::size_t n) {
  const int fd = *static_cast<const int*>(cookie);
  return write_steps(fd, buf, n) ? static_cast<ssize_t>(n) : -1;
}

// Makes the rename that put a file into `dir` survive a crash.
void sync_folder(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool Atomic_file::unnamed_ = true;

void Atomic_file::unnamed_temporaries(bool on) { unnamed_ = on; }

Atomic_file::Atomic_file(const std::string& target, bool durable)
    : target_(target), durable_(durable) {
  fixed_ = Case_ins::fix(target);
  const std::string dir = folder_of(fixed_);
  struct stat st;
  target_existed_ = ::stat(fixed_.c_str(), &st) == 0;
  // Where the file system can, the new file has no name until it is
  // complete, so that nothing is left behind whatever happens to the run.
  if (unnamed_) {
    remove_stale_temporaries(dir);
    fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  }
  if (fd_ < 0) std::tie(fd_, temp_) = create_temp_beside(fixed_, 0666);
  // The new file keeps the permissions of the one it replaces.
  if (target_existed_ && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
}

Atomic_file::~Atomic_file() {
  if (done_) return;
  discard();
}

void Atomic_file::discard() {
  done_ = true;
  try {
    out_.close();
  } catch (const Varnu_error&) {
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) remove_quietly(temp_);
}

Out_channel& Atomic_file::channel() {
  if (!out_.is_open() && !done_) {
    // Writes go through write_steps, so that they are fault points too.
    static const cookie_io_functions_t io{nullptr, cookie_write, nullptr, nullptr};
    std::FILE* f = ::fopencookie(&fd_, "w", io);
    if (!f) throw sys_error(target_);
    std::setvbuf(f, nullptr, _IOFBF, std::size_t{1} << 16);
    out_ = Out_channel(f, target_, true);
  }
  return out_;
}

void Atomic_file::write(std::string_view bytes) {
  if (out_.is_open()) out_.flush();
  if (done_ || !write_steps(fd_, bytes.data(), bytes.size())) fail(temp_);
}

void Atomic_file::copy_from(int fd, std::int64_t offset, std::int64_t length,
                            const std::string& source) {
  if (out_.is_open()) out_.flush();
  if (done_) fail(temp_);
  if (offset < 0 || length < 0) throw Invalid_argument("Atomic_file.copy_from");
  off_t at = static_cast<off_t>(offset);
  std::int64_t left = length;
  // Large ranges are copied by the kernel, without passing through the
  // program (a file system that can share the blocks does). Below that,
  // reading into one large buffer and writing it out is faster than the
  // kernel's copy, which sets up a pipe for every call.
  constexpr std::int64_t kernel_copy_from = std::int64_t{8} << 20;
  while (left >= kernel_copy_from && kernel_copy_) {
    if (!fault_point()) fail(temp_);
    ssize_t n = ::copy_file_range(fd, &at, fd_, nullptr,
                                  static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 30)), 0);
    if (n > 0) {
      left -= n;
      continue;
    }
    if (n == 0) throw Failure(sprintf("read %d of %d bytes from [%s]", length - left, length, source));
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
        errno == ETXTBSY || errno == EPERM) {
      kernel_copy_ = false;  // not between these files: read and write instead
      break;
    }
    fail(temp_);
  }
  if (left == 0) return;
  static std::vector<char> buf(std::size_t{1} << 20);  // one for the run
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buf.size())));
    ssize_t n = ::pread(fd, buf.data(), want, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(source);
    }
    if (n == 0) throw Failure(sprintf("read %d of %d bytes from [%s]", length - left, length, source));
    if (!write_steps(fd_, buf.data(), static_cast<std::size_t>(n))) fail(temp_);
    at += n;
    left -= n;
  }
}

void Atomic_file::set_permissions(int mode) {
  if (fd_ >= 0) ::fchmod(fd_, static_cast<mode_t>(mode));
}

void Atomic_file::fail(const std::string& name) {
  const int err = errno;
  discard();
  throw sys_error(name, err);
}

namespace {

// Gives the open unnamed file `fd` the name `path`; false (errno set) when
// that fails, for instance because the name is taken.
bool link_unnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

void Atomic_file::commit() {
  if (done_) return;
  try {
    out_.flush();
    out_.close();
    if (durable_ && (!fault_point() || ::fsync(fd_) != 0)) throw sys_error(temp_.empty() ? target_ : temp_);
    if (!fault_point()) throw sys_error(target_);
    if (temp_.empty()) {
      // A new target takes the unnamed file directly. Replacing one, the
      // file gets a temporary name first and is renamed over it.
      if (!target_existed_ && link_unnamed(fd_, fixed_)) {
        Case_ins::note_created(fixed_);
        finish();
        return;
      }
      for (int attempt = 0; temp_.empty(); ++attempt) {
        std::string name = temp_name(fixed_);
        if (link_unnamed(fd_, name)) {
          temp_ = name;
          Case_ins::note_created(temp_);
        } else if (errno != EEXIST || attempt > 1000) {
          throw sys_error(target_);
        }
      }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw sys_error(temp_);
    if (Case_ins::unix_rename(temp_, target_) != 0) throw sys_error(target_);
  } catch (...) {
    discard();
    throw;
  }
  finish();
}

void Atomic_file::finish() {
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (durable_) sync_folder(Case_ins::filename_dirname(fixed_));
}

void commit_backed_up(Atomic_file& f) {
  backup_if_extant(f.target());
  f.commit();
}

void lock_folders(const std::vector<std::string>& folders) {
  struct Held {
    dev_t dev;
    ino_t ino;
    std::string name;
    int fd;
  };
  static std::vector<Held> held;  // open, and so locked, until the process ends
  std::vector<Held> wanted;
  for (const std::string& folder : folders) {
    const std::string fixed = Case_ins::fix(folder.empty() ? std::string(".") : folder);
    int fd = ::open(fixed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      log_only("WARNING: cannot lock [%s]: %s\n", folder, std::strerror(errno));
      if (fd >= 0) ::close(fd);
      continue;
    }
    auto same = [&](const Held& h) { return h.dev == st.st_dev && h.ino == st.st_ino; };
    if (std::any_of(held.begin(), held.end(), same) || std::any_of(wanted.begin(), wanted.end(), same)) {
      ::close(fd);
      continue;
    }
    wanted.push_back({st.st_dev, st.st_ino, folder, fd});
  }
  std::sort(wanted.begin(), wanted.end(),
            [](const Held& a, const Held& b) { return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino; });
  for (Held& h : wanted) {
    int rc = ::flock(h.fd, LOCK_EX | LOCK_NB);
    if (rc != 0 && errno == EWOULDBLOCK) {
      log_and_print("[%s] is being changed by another run of this program: waiting for it to finish\n", h.name);
      do rc = ::flock(h.fd, LOCK_EX);
      while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) log_only("WARNING: cannot lock [%s]: %s\n", h.name, std::strerror(errno));
    held.push_back(h);
  }
}

namespace {

// The door of write_file and write_backed_up_file.
void replace_whole(const std::string& name, std::string_view bytes, bool backed_up) {
  struct stat st;
  if (Case_ins::unix_stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written in place; it cannot be replaced.
    if (backed_up) backup_if_extant(name);
    Fd fd(Case_ins::unix_open(name, O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.fd < 0) throw sys_error(name);
    my_write(static_cast<std::int64_t>(bytes.size()), fd.fd, bytes.data(), name);
    fd.close_checked(name);
    return;
  }
  Atomic_file f(name, backed_up);
  f.write(bytes);
  if (backed_up) commit_backed_up(f);
  else f.commit();
}

}  // namespace

void write_file(const std::string& name, std::string_view bytes) { replace_whole(name, bytes, false); }

void write_backed_up_file(const std::string& name, std::string_view bytes) { replace_whole(name, bytes, true); }

}  // namespace Util
