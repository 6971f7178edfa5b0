// Version: the program's version text and build label.
#pragma once

namespace Version {

// The version, also read as a number when sibling setup programs are
// compared.
inline constexpr const char* version = "20600";
// Shown after the version number in the usage header.
inline constexpr const char* version_label = "Oops";

}  // namespace Version
