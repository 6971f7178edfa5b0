// The one family of failures of the program.
//
// Every failure carries a printed form: the kind's name, then ("message")
// when the kind carries a message. Callers that report an error write
// "ERROR: %s" with that printed form, so every report reads the same.
#pragma once

#include <exception>
#include <string>

class Varnu_error : public std::exception {
 public:
  // The kind's name as it is printed, e.g. "Failure" or "Parsing.Parse_error".
  virtual const char* kind() const noexcept = 0;
  // Whether the kind carries a message.
  virtual bool has_message() const noexcept { return true; }
  const std::string& message() const noexcept { return message_; }
  // The printed form: Kind("message") or Kind.
  std::string printed() const;
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  explicit Varnu_error(std::string message) : message_(std::move(message)) {}

 private:
  std::string message_;
};

#define VARNU_ERROR_KIND(Name, Printed)                            \
  class Name : public Varnu_error {                                      \
   public:                                                         \
    explicit Name(std::string m) : Varnu_error(std::move(m)) {}          \
    const char* kind() const noexcept override { return Printed; } \
  };

#define VARNU_ERROR_KIND_NOMSG(Name, Printed)                      \
  class Name : public Varnu_error {                                      \
   public:                                                         \
    Name() : Varnu_error(Printed) {}                                     \
    const char* kind() const noexcept override { return Printed; } \
    bool has_message() const noexcept override { return false; }   \
  };

// The ordinary failure with a message.
VARNU_ERROR_KIND(Failure, "Failure")
// A bad argument: an offset outside a buffer, a value out of range.
VARNU_ERROR_KIND(Invalid_argument, "Invalid_argument")
// A failed system call: "path: system text".
VARNU_ERROR_KIND(Sys_error, "Sys_error")
// A missing table entry.
VARNU_ERROR_KIND_NOMSG(Not_found, "Not_found")
// Input ended early.
VARNU_ERROR_KIND_NOMSG(End_of_file, "End_of_file")

namespace Parsing {
// Lexer and parser errors of every language, raised after their report.
VARNU_ERROR_KIND_NOMSG(Parse_error, "Parsing.Parse_error")
}  // namespace Parsing

namespace Modder {
// A modder check at level FAIL.
VARNU_ERROR_KIND(Modder_error, "Modder.Modder_error")
}  // namespace Modder

namespace Cbif {
// The compression layer.
VARNU_ERROR_KIND(Error, "Cbif.Error")
}  // namespace Cbif

#undef VARNU_ERROR_KIND
#undef VARNU_ERROR_KIND_NOMSG

// A Sys_error for the last failed system call on `path` (reads errno).
Sys_error sys_error(const std::string& path);
// The same for an explicit error number.
Sys_error sys_error(const std::string& path, int err);

// The printed form of any exception, as shown after "ERROR: ".
std::string printed_error(const std::exception& e);
// The printed form of the exception being handled (use inside catch (...)).
std::string printed_current_error();
