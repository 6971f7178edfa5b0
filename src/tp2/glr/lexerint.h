// Lexerint: the lexer as the GLR engine sees it.
//
// A subclass reads tokens with its own lexer: `getToken` stores the next
// token's terminal number in `tokType` (0 is the end of input) and its value
// in `sval` (the unit value for tokens without one). The engine reads them
// through the accessors and asks the subclass for the texts of its error
// report.
#pragma once

#include <cstdint>
#include <string>

#include "tp2/glr/semval.h"

namespace Lexerint {

class lexer_interface {
 public:
  virtual ~lexer_interface() = default;

  int getTokType() const noexcept { return tokType; }
  const Semval::value& getSval() const noexcept { return sval; }
  // `sval` read as an integer (Failure when it holds none).
  std::int64_t getIntSval() const { return sval.as_int(); }
  void setIntSval(std::int64_t v) noexcept { sval = Semval::value::of_int(v); }
  bool atEOF() const noexcept { return tokType == 0; }

  // Reads the next token into tokType and sval.
  virtual void getToken() = 0;
  // A text describing the current token, for error messages.
  virtual std::string tokenDesc() = 0;
  // A text describing terminal `kind`, for the list of expected tokens.
  virtual std::string tokenKindDesc(int kind) = 0;

  int tokType = 0;
  Semval::value sval;
};

}  // namespace Lexerint
