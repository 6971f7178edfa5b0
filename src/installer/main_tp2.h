// The driver's readers of TP2 files.
#pragma once

#include <string>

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

}  // namespace Main::Modes
