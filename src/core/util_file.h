// Util's file layer: whole-file reads, exact-count transfers, file tests,
// folders, chunked copies, deletion, listings, and the two writing doors for
// game files with the backups that make uninstalling possible.
//
// Every name goes through Case_ins before it reaches the file system, so
// backslashes separate folders and letter case does not matter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/util.h"

namespace Util {

// The longest byte string the program handles, and so the largest file
// load_file reads: 2^24 - 5 bytes.
constexpr std::int64_t max_file_size = 16777211;

// ---------------------------------------------------------------------------
// Files held in memory (built-in files, inlined files of TP2 files). Looked
// up with backslashes turned into slashes; an entry added under a name
// already present hides the older one.

void add_builtin_file(const std::string& name, std::string text);
const std::string* find_builtin_file(const std::string& name);

// ---------------------------------------------------------------------------
// Reading and writing

// The in-memory file of that name, else the whole file from disk. Raises
// after "ERROR: error loading [%s]\n".
std::string load_file(const std::string& name);

// Reads a file from disk (no built-in files, no size limit) and hands its
// bytes to `f` piece by piece, in order; raises Sys_error when the file
// cannot be opened or read.
void read_file_chunks(const std::string& name, const std::function<void(std::string_view)>& f);

// Transfer exactly `count` bytes between the descriptor and the buffer; a
// transfer of 0 bytes fails with the counts and the name.
void my_read(std::int64_t count, int fd, char* buf, const std::string& name);
void my_write(std::int64_t count, int fd, const char* buf, const std::string& name);

// ---------------------------------------------------------------------------
// Tests and folders (none of these raise)

// Size in bytes (following symbolic links), or -1 when the name cannot be
// examined. A folder has a size and counts as existing.
std::int64_t file_size(const std::string& name);
bool file_exists(const std::string& name);
bool is_directory(const std::string& name);

// Creates every missing folder along the path; failures other than "already
// exists" are reported and the next component is tried. An empty path
// raises Invalid_argument.
void recursive_mkdir(const std::string& path, int perms);

// The folder's entries, "." and ".." included, in the reverse of the order
// the system lists them; empty when the folder cannot be opened.
std::vector<std::string> list_of_files_in_directory(const std::string& dir);

// Copies a file through one 10240-byte buffer. The copy is written beside
// the target under a temporary name and renamed into place, so a failed copy
// never leaves a partial target and never destroys the old one; a file
// copied onto itself (under any spelling) is left alone. `reason` names the
// occasion for the log.
void copy_large_file(const std::string& src, const std::string& dst, const std::string& reason);

// Deletes a file; a failure is only logged.
void my_unlink(const std::string& name);

// ---------------------------------------------------------------------------
// Writing game files, with backups

// Backup state of the component being installed.
inline std::optional<std::string> backup_dir;
inline std::unique_ptr<Out_channel> uninstall_channel;  // UNINSTALL.n
inline std::unique_ptr<Out_channel> mappings_channel;   // MAPPINGS.n
// The files already recorded in this component, so that each is backed up
// once however it is spelled: their absolute paths (with "." and ".."
// folded, through the case-blind name layer, upper-cased), and for files
// that existed, their device and inode with the path they were recorded
// under (a second name for the same file, a hard link, counts as that file
// while the recorded one is still it).
inline std::unordered_set<std::string> backed_up_names;
inline std::unordered_map<std::string, std::string> backed_up_files;  // "dev:inode" -> path on disk
// Empties both (set_backup_dir does).
void forget_backed_up();

// The key of backed_up_names for a file name: its absolute path with "."
// and ".." folded, spelled as on disk, upper-cased.
std::string backup_path_key(std::string_view name);

// The one form of a name used to recognise a file and to write it into the
// lists: backslashes to slashes, "." components dropped, repeated slashes
// collapsed (case is kept; comparisons upper-case it).
std::string normalised_name(std::string_view name);

// Starts the backup of component n in folder/n: creates the folder, closes
// the previous lists, forgets the names recorded so far and opens
// UNINSTALL.n and MAPPINGS.n. When a list cannot be opened it warns and
// raises: a component that could not be uninstalled must not install.
void set_backup_dir(const std::string& folder, int n);

// Records a file in the component's lists, first copying it into the backup
// folder when it exists. The lines are written only once the copy is in
// place; a failed copy leaves no record and no partial copy, and raises.
void backup_if_extant(const std::string& name);

// The door for every game file an installation writes: backs the file up
// (when `backup`), makes an existing file writable, and opens it truncated.
Out_channel open_for_writing_internal(bool backup, const std::string& name, bool binary);
inline Out_channel open_for_writing(const std::string& name, bool binary = true) {
  return open_for_writing_internal(true, name, binary);
}

// A file rewritten whole (dialog.tlk, CHITIN.KEY, archives, extracted
// resources, the installed log): the bytes go to a temporary file beside the
// target, which commit() renames into place. Destroyed uncommitted, or after
// any failed write, the temporary is deleted and the target is as it was.
//
// Where the file system allows, the new file has no name at all until it is
// complete (O_TMPFILE), and a new target simply takes it. Otherwise, and
// when it replaces a file, it has a temporary name: every temporary file of
// the program is named ".varnu-tmp-<target>-<process id>-<n>" and is locked
// while its writer has it open. The first rewrite in a folder deletes the
// temporaries found there whose writers have ended (left by a run that was
// killed or lost its disk).
class Atomic_file {
 public:
  // `durable`: the bytes reach the disk (fsync) before the rename, and the
  // rename before commit returns, so even a crash leaves the old file or the
  // whole new one.
  explicit Atomic_file(const std::string& target, bool durable = true);
  ~Atomic_file();
  Atomic_file(const Atomic_file&) = delete;
  Atomic_file& operator=(const Atomic_file&) = delete;
  // A buffered channel onto the temporary.
  Out_channel& channel();
  // Appends bytes (after what the channel holds).
  void write(std::string_view bytes);
  // Appends `length` bytes of the open file `fd` from `offset` on, through
  // one large buffer, or copied by the kernel for large ranges; `source`
  // names the file in errors. A source that ends early is a failure.
  void copy_from(int fd, std::int64_t offset, std::int64_t length, const std::string& source);
  // The permission bits the new file will have.
  void set_permissions(int mode);
  // Flushes, syncs and closes the temporary and renames it over the target;
  // raises Sys_error (leaving the target untouched) when any step fails.
  void commit();
  const std::string& target() const { return target_; }

  // Whether temporaries may be unnamed where the file system offers it (on
  // by default). Off, every temporary is named from the start, as on file
  // systems without unnamed files.
  static void unnamed_temporaries(bool on);

 private:
  void discard();
  void finish();
  [[noreturn]] void fail(const std::string& name);

  std::string target_;  // as the caller named it
  std::string fixed_;   // its spelling on disk
  std::string temp_;
  int fd_ = -1;
  Out_channel out_;
  bool durable_;
  bool done_ = false;
  bool kernel_copy_ = true;
  bool target_existed_ = false;
  static bool unnamed_;
};

// Commits a whole-file rewrite through the backup door of game files: the
// target is recorded (and an existing one backed up) as open_for_writing
// does, and only then replaced.
void commit_backed_up(Atomic_file& f);

// Takes an exclusive advisory lock (flock) on each folder itself, so that no
// lock file is left behind, and holds it until the process ends. A run that
// will rewrite files in a game folder takes it before it reads them: a
// second such run waits, after "[%s] is being changed by another run of
// this program: waiting for it to finish\n". Folders are locked in one
// fixed order (by device and inode), so two runs never wait for each other.
// A folder that cannot be opened or locked only gets a warning in the log.
void lock_folders(const std::vector<std::string>& folders);

// One step of a file rewrite that changes the disk (a write of a
// temporary, a sync, a rename into place). False when the step must fail as
// on a full disk. The environment variable VARNU_FAULT_AT ("kill:N",
// "stop:N", "full:N") makes the N-th step of the run kill the process, stop
// it, or fail from there on: the tests interrupt rewrites with it at every
// point (in builds with VARNU_FAULT_INJECTION only). Without it every step
// goes ahead.
bool fault_point();

// Writes a whole file (no backup, no record): for workbench outputs. A
// regular file is replaced atomically (without waiting for the disk, as
// extractions write thousands); a device such as /dev/null is written.
void write_file(const std::string& name, std::string_view bytes);

// The same bytes through the backup door of game files (commit_backed_up):
// what open_for_writing does for a file written whole, except that a
// failure leaves the former file whole. The new file reaches the disk
// before it replaces the old one. A device is written in place.
void write_backed_up_file(const std::string& name, std::string_view bytes);

}  // namespace Util
