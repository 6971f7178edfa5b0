// Arch: what differs between the systems the program runs on, in its Linux
// form: separators, the command that opens a document, recognising and
// querying another copy of the program, and file-name patterns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Regexp {
class regexp;
}

namespace Arch {

// The command that opens a document with its associated application; it
// replaces VIEW, NOTEPAD and EXPLORER at the start of AT_* commands.
inline constexpr const char* view_command = "xdg-open";
// The folder separator inside the archive names of CHITIN.KEY: game copies
// on every system hold "data\AREA.bif".
inline constexpr const char* key_path_separator = "\\";
// Default game folders; game loading takes the folder part of each.
const std::vector<std::string>& game_directories();
// "\(CD[0-9]\)": finds the CD-folder entries in the game's .INI file.
const Regexp::regexp& cd_regexp();

// The operating system and machine names published to TP2 scripts.
inline constexpr const char* os_name = "unix";
// "amd64" on x86-64, "x86" on 32-bit x86, the machine's own name otherwise.
std::string arch_name();

std::string backslash_to_slash(std::string_view path);
// Unchanged on this system.
std::string slash_to_backslash(std::string_view path);

// A document-viewing command rewritten for this system: VIEW, NOTEPAD or
// EXPLORER at the start (any case) becomes view_command. With `skip`, a
// command so changed becomes the empty text (nothing is run).
std::string handle_view_command(const std::string& command, bool skip);

// The text as one word for the shell, whatever it holds: between single
// quotes, each single quote written '\''.
std::string shell_quoted(std::string_view s);

// Whether the file is another copy of the program installed as a setup
// program: its name begins with "setup-" (any case) and it is an ELF
// executable. Never raises.
bool is_varnu_executable(const std::string& name);

// Runs "./NAME --exit" in the working folder (directly, no shell; standard
// input from /dev/null, standard error discarded, the environment without
// the self-update marker variables, so that a copy of the program answers
// instead of finishing a hand-over), reads its first line of output, waits
// for it, and returns the number after "version " in that line (or the
// whole line read as a number). Raises End_of_file when the program printed
// nothing, Failure("int_of_string") when there is no number, and Failure
// when it gave no answer within `timeout_ms` (it is then killed).
int get_version(const std::string& name, int timeout_ms = 10000);

// The environment of the running program, one "NAME=value" text each.
std::vector<std::string> environment();
// The environment without the entries that begin with `prefix`.
std::vector<std::string> environment_without(std::string_view prefix);

// Replaces the running program by the program file `path` with the words
// `words` (the first is the name it sees as its own) and the environment
// `env`. Output written so far is flushed first. Returns only by raising
// Sys_error when the program cannot be started.
[[noreturn]] void replace_process(const std::string& path, const std::vector<std::string>& words,
                                  const std::vector<std::string>& env);

// Expands a file-name pattern (* ? [...], matched without regard to case
// through Case_ins) and calls `f` with each matching file, in byte order;
// folders are skipped. Returns 0 on success, 3 when nothing matched, and 1
// at once for a pattern longer than 1023 bytes.
int glob(const std::string& pattern, const std::function<void(const std::string&)>& f);

// Nothing to check on this system.
inline void check_UAC() {}

}  // namespace Arch
