// The command-line parser: option kinds, the walk over the words, the
// diagnoses and the paged usage listing.

#include "installer/myarg.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <variant>

#include "core/util.h"
#include "core/var.h"

namespace Myarg {

// Turns command-line words into handler calls. The factory functions build a spec whose kind tells
// which one of its members is filled, and parse hands the option list to a Parser that walks argv.
// The walk keeps its place in the namespace-wide index current, which treat_action moves on as an
// option takes its arguments. run therefore steps past the last word consumed, whichever option
// took it. A bad line ends in stop, which prints a diagnosis and the usage listing and exits.
spec Unit(std::function<void()> f) {
  spec s;
  s.kind = spec::Kind::Unit;
  s.unit = std::move(f);
  return s;
}
// Keeps the address of the flag, not its value, so the variable must outlive the spec.
spec Set(bool& flag) {
  spec s;
  s.kind = spec::Kind::Set;
  s.flag = &flag;
  return s;
}
spec Clear(bool& flag) {
  spec s;
  s.kind = spec::Kind::Clear;
  s.flag = &flag;
  return s;
}
// String, Rest and List share one callback type. Only the kind tells treat_action how many words
// to feed to it.
static spec text_kind(spec::Kind k, std::function<void(const std::string&)> f) {
  spec s;
  s.kind = k;
  s.text = std::move(f);
  return s;
}
spec String(std::function<void(const std::string&)> f) { return text_kind(spec::Kind::String, std::move(f)); }
spec Rest(std::function<void(const std::string&)> f) { return text_kind(spec::Kind::Rest, std::move(f)); }
spec List(std::function<void(const std::string&)> f) { return text_kind(spec::Kind::List, std::move(f)); }
spec Int(std::function<void(int)> f) {
  spec s;
  s.kind = spec::Kind::Int;
  s.integer = std::move(f);
  return s;
}
spec Float(std::function<void(double)> f) {
  spec s;
  s.kind = spec::Kind::Float;
  s.number = std::move(f);
  return s;
}
// The parts run in order and each takes its own words: a Tuple of Int and String consumes the two
// words after the key.
spec Tuple(std::vector<spec> parts) {
  spec s;
  s.kind = spec::Kind::Tuple;
  s.parts = std::move(parts);
  return s;
}

// The value is fixed by the first call; a later change of the environment is not seen. An unset
// variable is a null pointer, which must not reach std::string.
std::string& term() {
  static std::string t = [] {
    const char* v = std::getenv("TERM");
    return std::string(v ? v : "");
  }();
  return t;
}

namespace {
// Read TERM before any other work of the program, as the environment is
// when the program starts.
[[maybe_unused]] const bool term_read = (term(), true);

// is_int_failure recognises this exact message, so the two texts must change together.
[[noreturn]] void not_an_int() { throw Failure("int_of_string"); }

// The kind is compared too, so a Bad that happens to carry the same text is not taken for a failed
// integer reading.
bool is_int_failure(const Failure& f) {
  return f.message() == "int_of_string" && std::string_view(f.kind()) == "Failure";
}

}  // namespace

int int_of_string(const std::string& word) {
  // The same integer reading as the literals of TP2 files.
  if (auto v = Var::int32_of_literal(word)) return *v;
  not_an_int();
}

const spec& assoc3(const std::string& key, const entries& options) {
  // Exact comparison in list order: the first of two equal keys wins, and abbreviations are not
  // accepted. The result points into options.
  for (const auto& e : options)
    if (e.key == key) return e.kind;
  throw Not_found();
}

void usage(const entries& options, const std::string& header) {
  auto& err = Util::Out_channel::std_err();
  err.write(header);
  err.write("\n");
  int count = 0;
  bool has_help1 = false, has_help2 = false;
  // Screens wait for Enter only when someone can see them and answer: a
  // script's input or a captured listing must never stop the listing (or
  // change the run's exit code). At the end of input the rest follows.
  bool paged = term() != "xterm" && ::isatty(0) && ::isatty(2);
  for (const auto& e : options) {
    if (e.key == "-help") has_help1 = true;
    if (e.key == "--help") has_help2 = true;
    ++count;
    // The entry that triggers a wait is printed after it with the count back at 0, so the waits
    // come before entries 11, 22, 33 and so on.
    if (count > 10 && paged) {
      err.write("\n\t\tPress Enter For More Options\n");
      std::fflush(nullptr);
      std::string line;
      if (!std::getline(std::cin, line)) paged = false;
      count = 0;
    }
    err.printf("  %s %s\n", e.key, e.help);
  }
  if (!has_help1) {
    err.write("  -help\t\tdisplay this list of options\n");
    if (!has_help2) err.write("  --help\tdisplay this list of options\n");
  }
  err.flush();
}

namespace {

struct Unknown { std::string key; };
struct Wrong { std::string key, arg, expected; };
struct Missing { std::string key; };
struct Message { std::string text; };
using error = std::variant<Unknown, Wrong, Missing, Message>;

struct Parser {
  const std::vector<std::string>& argv;
  const entries& options;
  const std::string& header;
  std::string program;

  // Never returns. The exit code is 2 unless the unknown option is one of the two help words,
  // which print the listing without a diagnosis.
  [[noreturn]] void stop(const error& e) {
    auto& err = Util::Out_channel::std_err();
    int code = 2;
    if (auto* u = std::get_if<Unknown>(&e)) {
      if (u->key == "-help" || u->key == "--help") code = 0;
      else err.printf("%s: unknown option `%s'.\n", program, u->key);
    } else if (auto* w = std::get_if<Wrong>(&e)) {
      err.printf("%s: wrong argument `%s'; option `%s' expects %s.\n", program, w->arg, w->key, w->expected);
    } else if (auto* m = std::get_if<Missing>(&e)) {
      err.printf("%s: option `%s' needs an argument.\n", program, m->key);
    } else if (auto* t = std::get_if<Message>(&e)) {
      err.printf("%s: %s.\n", program, t->text);
    }
    usage(options, header);
    std::fflush(nullptr);
    std::exit(code);
  }

  bool has_next() const { return current + 1 < argv.size(); }
  // Call only after has_next. The shared index moves first, so it names the word being handled
  // when a handler runs.
  const std::string& take() { return argv[++current]; }

  // Runs a handler on `arg`; a failure of the integer reading inside it is
  // a wrong argument of option `key`.
  template <typename F>
  void guarded(const std::string& key, const std::string& arg, F&& f) {
    try {
      f();
    } catch (const Failure& fl) {
      // Bad and other failures pass through here; run turns Bad into a message and lets the rest
      // go to the caller of parse.
      if (!is_int_failure(fl)) throw;
      stop(Wrong{key, arg, "an integer"});
    }
  }

  void treat_action(const std::string& key, const spec& s) {
    switch (s.kind) {
      case spec::Kind::Unit:
        s.unit();
        break;
      case spec::Kind::Set:
        *s.flag = true;
        break;
      case spec::Kind::Clear:
        *s.flag = false;
        break;
      case spec::Kind::String: {
        // Missing means the end of the line only: a following word is taken even when it begins
        // with "-", so "-5" can be a value.
        if (!has_next()) stop(Missing{key});
        const std::string& arg = take();
        guarded(key, arg, [&] { s.text(arg); });
        break;
      }
      case spec::Kind::Int: {
        if (!has_next()) stop(Missing{key});
        const std::string& arg = take();
        guarded(key, arg, [&] { s.integer(int_of_string(arg)); });
        break;
      }
      case spec::Kind::Float: {
        if (!has_next()) stop(Missing{key});
        const std::string& arg = take();
        char* end = nullptr;
        double d = std::strtod(arg.c_str(), &end);
        // The whole word must be a number: "1.5x" stops at the x. An empty word also stops at the
        // terminator, hence its own test. This failure is not guarded and reaches the caller of
        // parse.
        if (arg.empty() || *end != '\0') throw Failure("float_of_string");
        s.number(d);
        break;
      }
      case spec::Kind::Tuple:
        for (const auto& p : s.parts) treat_action(key, p);
        break;
      case spec::Kind::Rest:
        // Words that begin with "-" are consumed as well, so no option after this one is looked
        // up.
        while (has_next()) {
          const std::string& arg = take();
          guarded(key, arg, [&] { s.text(arg); });
        }
        break;
      case spec::Kind::List:
        // An empty word is an ordinary value: only a word that begins with
        // "-" ends the list.
        while (has_next() && !(argv[current + 1].size() > 0 && argv[current + 1][0] == '-')) {
          const std::string& arg = take();
          guarded(key, arg, [&] { s.text(arg); });
        }
        break;
    }
  }

  void run(const std::function<void(const std::string&)>& positional) {
    // An empty argv gets a placeholder name, and the loop below is then skipped.
    program = current < argv.size() ? argv[current] : "(?)";
    ++current;
    while (current < argv.size()) {
      const std::string& w = argv[current];
      try {
        if (!w.empty() && w[0] == '-') {
          const spec* s = nullptr;
          // Only the lookup is inside this try, so a Not_found raised by a handler is not mistaken
          // for an unknown option.
          try {
            s = &assoc3(w, options);
          } catch (const Not_found&) {
            stop(Unknown{w});
          }
          treat_action(w, *s);
        } else {
          positional(w);
        }
      } catch (const Bad& b) {
        stop(Message{b.message()});
      }
      ++current;
    }
  }
};

}  // namespace

void parse(const std::vector<std::string>& argv, const entries& options,
           const std::function<void(const std::string&)>& positional, const std::string& header) {
  Parser p{argv, options, header, {}};
  p.run(positional);
}

}  // namespace Myarg
