// The driver's readers of TP2 files.
#pragma once

#include <string>

#include "core/load.h"
#include "tp2/tp.h"

namespace Main {

// Parses a main TP2 file (Tparser: the silent LALR attempt, then the GLR
// grammar with its reports) and stores the file's name in the tree's first
// field, where the parser left the BACKUP text.
Tp::tp_file handle_tp2_filename(const std::string& file);

}  // namespace Main

namespace Main::Modes {

// --list-languages: "N:NAME" for each LANGUAGE entry of the TP2 file, in
// file order from 0, to the output channel, flushed after each line.
void list_languages(const std::string& tp2_file);

// --list-components X Y: an installed-log line (language Y, no header) for
// every component of X, in number order, to the output channel.
void list_components(const Load::game& g, const std::string& tp2_file, int language);

}  // namespace Main::Modes
