// Myarg: the program's command-line parser.
//
// The command line is walked once, left to right. Every word that begins
// with "-" is looked up in the option list and handed to its handler; every
// other word goes to the positional handler. A bad command line prints a
// diagnosis and the usage listing on the standard error and ends the
// process (code 2; code 0 for -help and --help, which are not entries of the
// list but unknown options that only print the listing).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"

namespace Myarg {

// The kind of an option: what it does with the words that follow it.
struct spec {
  enum class Kind { Unit, Set, Clear, String, Int, Float, Tuple, Rest, List };
  Kind kind = Kind::Unit;
  std::function<void()> unit;                           // Unit
  bool* flag = nullptr;                                 // Set, Clear
  std::function<void(const std::string&)> text;         // String, Rest, List
  std::function<void(int)> integer;                     // Int
  std::function<void(double)> number;                  // Float
  std::vector<spec> parts;                              // Tuple
};

spec Unit(std::function<void()> f);
spec Set(bool& flag);
spec Clear(bool& flag);
spec String(std::function<void(const std::string&)> f);
spec Int(std::function<void(int)> f);
spec Float(std::function<void(double)> f);
spec Tuple(std::vector<spec> parts);
// Every remaining word, one by one, to the end of the command line.
spec Rest(std::function<void(const std::string&)> f);
// Each following word up to the next word that begins with "-".
spec List(std::function<void(const std::string&)> f);

// One entry of the option list. An entry whose key is "" never matches a
// word: it is a section heading of the usage listing.
struct entry {
  std::string key;
  spec kind;
  std::string help;
};
using entries = std::vector<entry>;

// Raised by an option handler or the positional handler to reject its
// argument; the parser stops with "PROGRAM: TEXT." and the usage listing.
class Bad : public Failure {
 public:
  explicit Bad(std::string m) : Failure(std::move(m)) {}
  const char* kind() const noexcept override { return "Myarg.Bad"; }
};

// The integer reading of integer options, that of TP2 integer literals:
// decimal with an optional minus sign, or with a 0x, 0o or 0b prefix, read
// as a 32-bit integer. Any other word raises Failure("int_of_string"),
// which the parser reports as a wrong argument of the option being parsed.
int int_of_string(const std::string& word);

// Index of the command-line word being parsed (0: the program's name).
inline std::size_t current = 0;
// The value of TERM when the program started ("" when not set); "xterm"
// turns the paged usage listing off.
std::string& term();

// Parses `argv` (argv[0] is the program's name); returns when the whole
// line was consumed, ends the process on a bad command line. Errors of a
// handler other than Bad and the integer reading reach the caller.
void parse(const std::vector<std::string>& argv, const entries& options,
           const std::function<void(const std::string&)>& positional, const std::string& header);

// The usage listing on the standard error; ten entries per screen, each
// waiting for Enter, when the standard input and the standard error are
// terminals and TERM is not "xterm". At the end of input the rest of the
// listing is printed without waiting.
void usage(const entries& options, const std::string& header);

// The kind of the entry with this key; raises Not_found otherwise.
const spec& assoc3(const std::string& key, const entries& options);

}  // namespace Myarg
