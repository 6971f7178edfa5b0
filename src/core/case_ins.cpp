#include "core/case_ins.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/errors.h"
#include "core/util.h"

namespace Case_ins {

std::string backslash_to_slash(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string filename_basename(std::string_view path) {
  std::string s = backslash_to_slash(path);
  size_t k = s.rfind('/');
  if (k == std::string::npos) return s;
  std::string tail = s.substr(k + 1);
  return tail.empty() ? "." : tail;
}

std::string filename_dirname(std::string_view path) {
  std::string s = backslash_to_slash(path);
  size_t k = s.rfind('/');
  if (k == std::string::npos) return ".";
  if (k == 0) return "/";
  return s.substr(0, k);
}

bool filename_check_suffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

std::string filename_chop_extension(std::string_view name) {
  std::string s = backslash_to_slash(name);
  size_t slash = s.rfind('/');
  size_t dot = s.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    throw Invalid_argument("Filename.chop_extension");
  return std::string(name.substr(0, dot));
}

std::string filename_chop_suffix(std::string_view name, std::string_view suffix) {
  if (suffix.size() >= name.size()) return "";
  return std::string(name.substr(0, name.size() - suffix.size()));
}

bool filename_is_implicit(std::string_view name) {
  std::string s = backslash_to_slash(name);
  if (!s.empty() && s[0] == '/') return false;
  return !(s.rfind("./", 0) == 0 || s.rfind("../", 0) == 0);
}

// ---------------------------------------------------------------------------
// The listing cache: a tree of folders from the root. Relative names start at
// the working folder's node, so that a folder reached by an absolute and by
// a relative name is one node with one listing.

namespace {

struct Dir;

struct Entry {
  std::string name;      // the spelling on disk
  Dir* child = nullptr;  // the folder's node, once it has been needed
};

struct Dir {
  std::string path;  // absolute; "/" for the root
  Dir* parent = nullptr;
  bool listed = false;       // entries hold the whole folder
  bool list_failed = false;  // opendir failed; only exact names can be found
  int wd = -1;               // the kernel's watch on the folder, if any
  // Upper-cased name -> the entries of that name, sorted by spelling, so the
  // case-blind choice among several is always the same one.
  std::unordered_map<std::string, std::vector<Entry>> by_upper;
};

struct Cache {
  std::vector<std::unique_ptr<Dir>> arena;  // owns every node
  Dir* root = nullptr;
  Dir* cwd = nullptr;
  // Changes made behind our back (by anyone) are reported by the kernel on
  // this descriptor and applied before a name is declared missing, so the
  // cache heals itself. -1: not opened yet; -2: not available.
  int notify_fd = -1;
  std::unordered_map<int, std::vector<Dir*>> by_wd;
  bool reports_wanted = true;  // false: behave as where the kernel has none
};

Cache& cache() {
  static Cache c;
  return c;
}

Dir* new_dir(Dir* parent, const std::string& path) {
  auto d = std::make_unique<Dir>();
  d->path = path;
  d->parent = parent ? parent : d.get();
  Dir* raw = d.get();
  cache().arena.push_back(std::move(d));
  return raw;
}

std::string child_path(const Dir* d, std::string_view name) {
  std::string p = d->path;
  if (p != "/") p += '/';
  p.append(name);
  return p;
}

Entry* find_exact(Dir* d, const std::string& up, std::string_view name) {
  auto it = d->by_upper.find(up);
  if (it == d->by_upper.end()) return nullptr;
  for (Entry& e : it->second)
    if (e.name == name) return &e;
  return nullptr;
}

Entry* add_entry(Dir* d, std::string_view name) {
  std::vector<Entry>& v = d->by_upper[Util::uppercase(name)];
  auto pos = std::lower_bound(v.begin(), v.end(), name,
                              [](const Entry& e, std::string_view n) { return e.name < n; });
  if (pos != v.end() && pos->name == name) return &*pos;
  return &*v.insert(pos, Entry{std::string(name), nullptr});
}

// Replaces the node's entries by `names`, keeping the nodes of sub-folders
// that are still there.
void set_listing(Dir* d, const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::vector<Entry>> old = std::move(d->by_upper);
  d->by_upper.clear();
  d->by_upper.reserve(names.size());
  for (const std::string& n : names) {
    if (n == "." || n == "..") continue;
    Entry* e = add_entry(d, n);
    auto it = old.find(Util::uppercase(n));
    if (it != old.end())
      for (const Entry& o : it->second)
        if (o.name == n) e->child = o.child;
  }
  d->listed = true;
  d->list_failed = false;
}

// Reads a folder in the system's order; false with errno set on failure.
bool read_folder(const std::string& path, std::vector<std::string>& names) {
  DIR* dh = ::opendir(path.c_str());
  if (!dh) return false;
  errno = 0;
  while (struct dirent* de = ::readdir(dh)) names.emplace_back(de->d_name);
  int err = errno;
  ::closedir(dh);
  errno = err;
  return err == 0;
}

constexpr std::uint32_t watch_mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Starts watching a folder before it is read, so that no change between the
// reading and the watching is lost (a change seen twice is applied twice,
// which is harmless).
void watch(Dir* d) {
  Cache& c = cache();
  if (d->wd >= 0 || c.notify_fd == -2 || !c.reports_wanted) return;
  if (c.notify_fd == -1) {
    c.notify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (c.notify_fd < 0) {
      c.notify_fd = -2;
      return;
    }
  }
  int wd = ::inotify_add_watch(c.notify_fd, d->path.c_str(), watch_mask);
  if (wd < 0) return;  // out of watches: this folder trusts its listing
  d->wd = wd;
  c.by_wd[wd].push_back(d);
}

void unwatched(Dir* d) {
  d->wd = -1;
  d->listed = false;
  d->list_failed = false;
  d->by_upper.clear();
}

// Forgets every listing but keeps the nodes, which callers may hold.
void invalidate_all() {
  Cache& c = cache();
  if (c.notify_fd >= 0) ::close(c.notify_fd);
  c.notify_fd = -1;
  c.by_wd.clear();
  for (auto& d : c.arena) unwatched(d.get());
}

Entry* add_entry(Dir* d, std::string_view name);
void forget_entry(Dir* d, const std::string& name);

// Applies the changes the kernel has reported; true when there were any.
bool drain_changes() {
  Cache& c = cache();
  if (c.notify_fd < 0) return false;
  bool any = false;
  int saved = errno;
  alignas(struct inotify_event) char buf[16384];
  while (true) {
    ssize_t n = ::read(c.notify_fd, buf, sizeof buf);
    if (n <= 0) break;
    any = true;
    for (ssize_t off = 0; off < n;) {
      auto* ev = reinterpret_cast<struct inotify_event*>(buf + off);
      off += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        invalidate_all();
        errno = saved;
        return true;
      }
      auto it = c.by_wd.find(ev->wd);
      if (it == c.by_wd.end()) continue;
      if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The folder is gone from where its node says: read it afresh.
        for (Dir* d : it->second) unwatched(d);
        if (!(ev->mask & IN_IGNORED)) ::inotify_rm_watch(c.notify_fd, ev->wd);
        c.by_wd.erase(it);
        continue;
      }
      if (ev->len == 0) continue;
      std::string name(ev->name);  // NUL-padded by the kernel
      for (Dir* d : it->second) {
        if (!d->listed) continue;
        if (ev->mask & (IN_CREATE | IN_MOVED_TO))
          add_entry(d, name);
        else if (ev->mask & (IN_DELETE | IN_MOVED_FROM))
          forget_entry(d, name);
      }
    }
  }
  errno = saved;
  return any;
}

void ensure_listed(Dir* d) {
  if (d->listed || d->list_failed) return;
  std::vector<std::string> names;
  int saved = errno;
  watch(d);
  if (read_folder(d->path, names))
    set_listing(d, names);
  else
    d->list_failed = true;
  errno = saved;
}

bool exists_exactly(const std::string& path) {
  int saved = errno;
  struct stat st;
  bool ok = ::lstat(path.c_str(), &st) == 0;
  errno = saved;
  return ok;
}

// The entry of `d` that `name` stands for, or null.
Entry* lookup(Dir* d, std::string_view name) {
  std::string up = Util::uppercase(name);
  ensure_listed(d);
  auto it = d->by_upper.find(up);
  bool other_case = it != d->by_upper.end() && !it->second.empty();
  if (other_case) {
    for (Entry& e : it->second)
      if (e.name == name) return &e;
    // A watched listing is true, so the other spelling is the one. Without
    // a watch (no inotify, or its limit reached) the listing may miss an
    // entry made behind our back, and an exact spelling on disk must still
    // win over a cached one in another case.
    if (d->listed && d->wd >= 0) return &it->second.front();
  } else if (d->listed && d->wd >= 0) {
    // A watched listing is true for names it lacks as well: the kernel
    // queues its reports as the changes happen, and they are read before
    // every lookup.
    return nullptr;
  }
  // Not in the listing: the entry may still exist under exactly this name
  // (an unreadable folder, or one the kernel could not watch), which one
  // lstat settles.
  if (exists_exactly(child_path(d, name))) return add_entry(d, name);
  if (other_case) return &it->second.front();
  return nullptr;
}

Dir* child_of(Dir* d, Entry* e) {
  if (!e->child) e->child = new_dir(d, child_path(d, e->name));
  return e->child;
}

Dir* root_node() {
  Cache& c = cache();
  if (!c.root) c.root = new_dir(nullptr, "/");
  return c.root;
}

// The working folder's node, reached from the root by the exact names that
// getcwd gives (no listing needed on the way, so unreadable ancestors do
// not matter).
Dir* cwd_node() {
  Cache& c = cache();
  if (c.cwd) return c.cwd;
  int saved = errno;
  std::string cwd;
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) {
      buf.assign(2, 0);
      buf[0] = '.';
      break;
    }
    buf.resize(buf.size() * 2);
  }
  cwd = buf.data();
  errno = saved;
  Dir* d = root_node();
  size_t i = 1;
  while (i < cwd.size()) {
    size_t j = cwd.find('/', i);
    if (j == std::string::npos) j = cwd.size();
    if (j > i) {
      std::string_view comp(cwd.data() + i, j - i);
      Entry* e = find_exact(d, Util::uppercase(comp), comp);
      if (!e) e = add_entry(d, comp);
      d = child_of(d, e);
    }
    i = j + 1;
  }
  c.cwd = d;
  return d;
}

struct Resolved {
  std::string path;         // the spelling to hand to the system
  Dir* parent = nullptr;    // the node holding the last component, when reached
  std::string leaf;         // the last component as spelled in `path`
  bool leaf_found = false;  // the last component is an entry on disk
  Entry* leaf_entry = nullptr;
  Dir* self = nullptr;      // the node the whole name ends in ("x/." or "/")
};

Resolved resolve(const std::string& given) {
  // One non-blocking read tells whether anyone changed a cached folder
  // since the last name; the changes are applied before this one is looked
  // up, so the cache is true even for files made behind our back.
  drain_changes();
  Resolved r;
  std::string s = backslash_to_slash(given);
  if (s.empty()) return r;
  r.path.reserve(s.size());
  size_t i = 0;
  if (s[0] == '/') {
    r.path += '/';
    i = 1;
  }
  Dir* d = (i == 1) ? root_node() : cwd_node();
  bool walking = true;
  r.self = d;
  while (true) {
    size_t j = s.find('/', i);
    bool last = j == std::string::npos;
    if (last) j = s.size();
    std::string_view comp(s.data() + i, j - i);
    r.path.append(comp.data(), comp.size());
    if (comp.empty() || comp == ".") {
      // Names the same folder; "x/" and "x/." still stand for the entry x.
    } else if (!walking) {
      r.parent = nullptr;
      r.leaf.clear();
      r.leaf_entry = nullptr;
      r.leaf_found = false;
    } else if (comp == "..") {
      d = d->parent;
      r.self = d;
      r.parent = nullptr;
      r.leaf.clear();
      r.leaf_entry = nullptr;
      r.leaf_found = false;
    } else if (Entry* e = lookup(d, comp)) {
      r.path.resize(r.path.size() - comp.size());
      r.path += e->name;
      r.parent = d;
      r.leaf = e->name;
      r.leaf_found = true;
      r.leaf_entry = e;
      r.self = nullptr;
      if (!last) {
        d = child_of(d, e);
        r.self = d;
      }
    } else {
      r.parent = d;
      r.leaf = std::string(comp);
      r.leaf_found = false;
      r.leaf_entry = nullptr;
      r.self = nullptr;
      walking = false;
    }
    if (last) break;
    r.path += '/';
    i = j + 1;
  }
  return r;
}

void remember_created(const Resolved& r) {
  if (r.parent && !r.leaf.empty() && !r.leaf_found) add_entry(r.parent, r.leaf);
}

void forget_entry(Dir* d, const std::string& name) {
  auto it = d->by_upper.find(Util::uppercase(name));
  if (it == d->by_upper.end()) return;
  auto& v = it->second;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Entry& e) { return e.name == name; }),
          v.end());
  if (v.empty()) d->by_upper.erase(it);
}

}  // namespace

std::string fix(const std::string& path) { return resolve(path).path; }

int unix_open(const std::string& path, int flags, int mode) {
  Resolved r = resolve(path);
  int fd = ::open(r.path.c_str(), flags, mode);
  if (fd >= 0 && (flags & O_CREAT)) remember_created(r);
  return fd;
}

std::FILE* unix_fopen(const std::string& path, const char* mode) {
  Resolved r = resolve(path);
  std::FILE* f = std::fopen(r.path.c_str(), mode);
  if (f && (std::strchr(mode, 'w') || std::strchr(mode, 'a'))) remember_created(r);
  return f;
}

int unix_stat(const std::string& path, struct stat* st) {
  return ::stat(resolve(path).path.c_str(), st);
}

void unix_chmod(const std::string& path, int mode) {
  Resolved r = resolve(path);
  if (::chmod(r.path.c_str(), static_cast<mode_t>(mode)) != 0) throw sys_error(path);
  // A folder made readable can now be listed.
  if (r.leaf_entry && r.leaf_entry->child) r.leaf_entry->child->list_failed = false;
}

int unix_unlink(const std::string& path) {
  Resolved r = resolve(path);
  int rc = ::unlink(r.path.c_str());
  if (rc == 0 && r.parent && r.leaf_found) {
    int saved = errno;
    forget_entry(r.parent, r.leaf);
    errno = saved;
  }
  return rc;
}

int unix_rename(const std::string& from, const std::string& to) {
  Resolved a = resolve(from);
  Resolved b = resolve(to);
  int rc = ::rename(a.path.c_str(), b.path.c_str());
  if (rc != 0) return rc;
  if (a.path == b.path) return rc;
  int saved = errno;
  if (a.parent && a.leaf_found) forget_entry(a.parent, a.leaf);
  // A renamed folder is listed afresh under its new name when needed.
  if (b.parent && !b.leaf.empty()) {
    Entry* e = add_entry(b.parent, b.leaf);
    e->child = nullptr;
  }
  errno = saved;
  return rc;
}

int unix_mkdir(const std::string& path, int mode) {
  Resolved r = resolve(path);
  int rc = ::mkdir(r.path.c_str(), static_cast<mode_t>(mode));
  if (rc == 0) remember_created(r);
  return rc;
}

std::vector<std::string> unix_readdir(const std::string& dir) {
  Resolved r = resolve(dir);
  std::string p = r.path.empty() ? "." : r.path;
  std::vector<std::string> names;
  // A fresh listing is the truest cache there is.
  Dir* d = r.self;
  if (r.parent && r.leaf_entry) d = child_of(r.parent, r.leaf_entry);
  if (d) watch(d);
  if (!read_folder(p, names)) throw sys_error(dir);
  if (d) set_listing(d, names);
  return names;
}

void note_created(const std::string& path) { remember_created(resolve(path)); }

void use_change_reports(bool on) {
  forget_all();
  cache().reports_wanted = on;
}

void forget_all() {
  Cache& c = cache();
  if (c.notify_fd >= 0) ::close(c.notify_fd);
  c.notify_fd = -1;
  c.by_wd.clear();
  c.root = nullptr;
  c.cwd = nullptr;
  c.arena.clear();
}

}  // namespace Case_ins
