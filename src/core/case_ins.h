// Case_ins: the file-name layer between the program and the disk.
//
// Game files are named in scripts, indexes and archives with backslashes and
// in any mix of letter case, while this file system tells cases apart. Every
// name the program opens, tests, lists, deletes or creates goes through the
// wrappers here, which first turn backslashes into slashes and then find,
// component by component, the entry that is on disk: the exact spelling when
// there is one, else an entry equal without regard to case (by the byte-wise
// rule of Util::upper_byte). A tail that matches nothing keeps the caller's
// spelling, so new files are created under the name the program chose.
//
// Folder listings are cached per folder, so that a component costs one hash
// lookup once its folder is known. The cache is kept true by the wrappers'
// own creates, unlinks, renames and mkdirs, and by the kernel's change
// reports (inotify) for what others do behind the program's back; where
// the kernel cannot watch a folder, forget_all() after a child process
// starts over from the disk.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Case_ins {

// Every "\\" becomes "/".
std::string backslash_to_slash(std::string_view path);

// Pure name arithmetic on the name with its backslashes turned into slashes.
// The text after the last "/": the whole name when there is none, "." when
// that text is empty.
std::string filename_basename(std::string_view path);
// The text before the last "/": "/" when that is the first character, "."
// when there is none.
std::string filename_dirname(std::string_view path);
bool filename_check_suffix(std::string_view name, std::string_view suffix);
// The name without the extension of its last component; a name without one
// raises Invalid_argument.
std::string filename_chop_extension(std::string_view name);
// The name shortened by the suffix's length (callers check the suffix first).
std::string filename_chop_suffix(std::string_view name, std::string_view suffix);
// Relative, and not starting with "./" or "../".
bool filename_is_implicit(std::string_view name);

// The spelling of `path` on disk (see above). Relative stays relative.
std::string fix(const std::string& path);

// System calls on converted names; results and errno as the calls' own.
int unix_open(const std::string& path, int flags, int mode = 0);
std::FILE* unix_fopen(const std::string& path, const char* mode);
int unix_stat(const std::string& path, struct stat* st);
// Raises Sys_error on failure.
void unix_chmod(const std::string& path, int mode);
int unix_unlink(const std::string& path);
int unix_rename(const std::string& from, const std::string& to);
int unix_mkdir(const std::string& path, int mode);
// The entries of a folder, "." and ".." included, in the system's order.
// Raises Sys_error when the folder cannot be opened.
std::vector<std::string> unix_readdir(const std::string& dir);

// Records that the program itself created `path` by other means (mkstemp,
// a library call): the cache learns the new entry.
void note_created(const std::string& path);

// Drops every cached listing (after any child process, or a change of the
// working folder).
void forget_all();

// Whether folders are watched for changes made behind the program's back
// (on by default). Off, the layer works as it must where the kernel offers
// no watches: from its own changes and forget_all(). Starts a fresh cache.
void use_change_reports(bool on);

}  // namespace Case_ins
