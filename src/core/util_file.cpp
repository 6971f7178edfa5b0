#include "core/util_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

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

// A fresh temporary file in the folder of `fixed` (a name already in its
// disk spelling), created exclusively with `mode` before the mask.
std::pair<int, std::string> create_temp_beside(const std::string& fixed, int mode) {
  static unsigned counter = 0;
  std::string dir = Case_ins::filename_dirname(fixed);
  std::string base = Case_ins::filename_basename(fixed);
  std::string prefix = (fixed.find('/') == std::string::npos ? std::string() : dir + "/");
  for (int attempt = 0;; ++attempt) {
    std::string temp = prefix + ".varnu-tmp-" + base + "-" + std::to_string(::getpid()) + "-" +
                       std::to_string(++counter);
    int fd = Case_ins::unix_open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, temp};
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

void set_backup_dir(const std::string& folder, int n) {
  std::string dir = sprintf("%s/%d", folder, n);
  recursive_mkdir(dir, 0777);
  backup_dir = dir;
  close_list(uninstall_channel);
  close_list(mappings_channel);
  backed_up_names.clear();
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
  std::string key = uppercase(norm);
  if (backed_up_names.count(key)) return;
  std::string mapping = norm;
  if (backup_dir && file_exists(name)) {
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

Atomic_file::Atomic_file(const std::string& target, bool durable)
    : target_(target), durable_(durable) {
  fixed_ = Case_ins::fix(target);
  auto [fd, temp] = create_temp_beside(fixed_, 0666);
  temp_ = temp;
  struct stat st;
  // The new file keeps the permissions of the one it replaces.
  if (::stat(fixed_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    int err = errno;
    ::close(fd);
    remove_quietly(temp_);
    throw sys_error(target, err);
  }
  out_ = Out_channel(f, target_, true);
}

Atomic_file::~Atomic_file() {
  if (done_) return;
  try {
    out_.close();
  } catch (const Varnu_error&) {
  }
  remove_quietly(temp_);
}

void Atomic_file::commit() {
  if (done_) return;
  try {
    out_.flush();
    if (std::FILE* f = out_.file(); durable_ && f && ::fsync(::fileno(f)) != 0) throw sys_error(temp_);
    out_.close();
    if (Case_ins::unix_rename(temp_, target_) != 0) throw sys_error(target_);
  } catch (...) {
    try {
      out_.close();
    } catch (const Varnu_error&) {
    }
    remove_quietly(temp_);
    done_ = true;
    throw;
  }
  done_ = true;
}

void write_file(const std::string& name, std::string_view bytes) {
  struct stat st;
  if (Case_ins::unix_stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written in place; it cannot be replaced.
    Fd fd(Case_ins::unix_open(name, O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.fd < 0) throw sys_error(name);
    my_write(static_cast<std::int64_t>(bytes.size()), fd.fd, bytes.data(), name);
    fd.close_checked(name);
    return;
  }
  Atomic_file f(name, false);
  f.channel().write(bytes);
  f.commit();
}

}  // namespace Util
