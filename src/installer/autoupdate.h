// Autoupdate: brings the setup programs of the working folder to the newest
// version among them.
//
// Several mods unpacked into one game folder each bring their own copy of
// the program as setup-<mod>. The newest copy is written over the older
// ones; when the running program is not the newest, the run is handed over
// to the newest copy, which overwrites the program that started it and
// starts it again with the same words. Two environment variables carry the
// hand-over: varnuautoupdate names the program to finish, and
// varnuautoupdatesilent says whether a restart that fails stays quiet.
//
// Program files on this system carry no extension: the names compared,
// written and started are the file names as they stand in the folder, and
// every start runs ./NAME of the working folder, never a search of PATH.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Autoupdate {

// Cleared by --noselfupdatemsg: a restart that fails after a hand-over then
// explains itself and waits for ENTER.
inline bool messages_on = true;

// (file name, version), highest version first.
using version_list = std::vector<std::pair<std::string, int>>;

// The setup programs of the working folder with their versions, this
// program among them. Identical files are asked once (by their digest); a
// copy that gives no version is left out.
version_list get_version_list();

// Writes the newest copy over every older one and, when this program is
// not among the newest and `hand_over` is set, replaces the running process
// by the newest copy. Raises when this program's own file or the newest
// copy cannot be read, or the newest copy cannot be started.
void verify_latest(bool hand_over);

// Finishes a hand-over when varnuautoupdate is set: checks that it names an
// older setup program of the working folder, writes this program over it
// and starts it again (the process is replaced). A marker that names
// anything else, or a copy that cannot be written, ends the run with code
// 3 and nothing started. Without the marker nothing happens.
void self();

}  // namespace Autoupdate
