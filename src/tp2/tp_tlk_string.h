// The string reference of every source language, as the TP2 tree holds it:
// #N (an entry of dialog.tlk), a literal text (male and female, each with a
// sound), or @N (an entry of the translation table on top of the stack).
//
// This header stands in for the dialogue model's own definition until that
// lands; the types and their names are the dialogue model's.
#pragma once

#include <variant>

#include "core/tlk.h"

namespace Dlg {

struct TlkIndex {
  int index = 0;
  bool operator==(const TlkIndex&) const = default;
};
struct LocalString {
  Tlk::lse text;
  bool operator==(const LocalString&) const = default;
};
struct TransRef {
  int number = 0;
  bool operator==(const TransRef&) const = default;
};

using tlk_string = std::variant<TlkIndex, LocalString, TransRef>;

}  // namespace Dlg
