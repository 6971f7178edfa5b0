// The parts of the driver that work on the game: the candidate game folders,
// loading, the mode blocks in their fixed order and the closing steps.
#pragma once

#include <string>

#include "installer/main.h"

namespace Main::Run {

// The program's version and the label shown after it in the usage header.
const std::string& version();
const std::string& version_label();

// Replaces the candidate game folders by the platform's defaults.
void start_game_paths();
// Ends the run with an ERROR line when an option asks for a mode that is not
// part of this build, before any work is done.
void refuse_unavailable(const Options& o);
// Loads the game, runs the mode blocks and the closing steps.
void run(Options& o);
// The system name the installer reports to TP2 files.
std::string varnu_os();

}  // namespace Main::Run
