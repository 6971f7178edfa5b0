// Line and column appends to the game's text tables: APPEND (a line to a
// game resource), APPEND_OUTER (a line to a file on disk), APPEND_COL (one
// word per line) and SET_COL (a column put in at a position; only the kit
// actions make it). Each writes its result through the backup door.

#include "core/arch.h"
#include "core/regexp.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/bcs.h"

namespace Tpwork {

namespace {

// The debug-log lines of one action's conditions: when IF, UNLESS and
// IF_EVAL hold and when they fail. The text conditions take (subject, file,
// text), IF_EVAL (subject, file, value).
struct condition_messages {
  const char* if_holds;
  const char* if_fails;
  const char* unless_holds;
  const char* unless_fails;
  const char* eval_holds;
  const char* eval_fails;
};

// Whether every condition holds for the contents, the first failing one
// ending the test.
bool conditions_hold(Load::game& g, const Tp::list<Tp::tp_when>& conditions, const std::string& contents,
                     const condition_messages& m, const std::string* line, const std::string& file) {
  // The line forms show the appended line; the column forms only the file.
  auto say = [&](const char* format, const auto& detail) {
    if (line)
      Util::log_only(format, *line, file, detail);
    else
      Util::log_only(format, file, detail);
  };
  for (const Tp::tp_when& w : conditions) {
    const bool holds = w.visit(Tp::overloaded{
        [](const Tp::when::BUT_ONLY_IF_IT_CHANGES&) { return true; },
        [&](const Tp::when::IF& x) {
          const std::string text = eval_pe_str(x.pattern);
          const bool found = Regexp::contains(cached_regexp(text, true), contents);
          say(found ? m.if_holds : m.if_fails, text);
          return found;
        },
        [&](const Tp::when::UNLESS& x) {
          const std::string text = eval_pe_str(x.pattern);
          const bool found = Regexp::contains(cached_regexp(text, true), contents);
          say(found ? m.unless_fails : m.unless_holds, text);
          return !found;
        },
        [&](const Tp::when::IF_SIZE_IS& x) { return static_cast<std::int64_t>(contents.size()) == x.size; },
        [&](const Tp::when::IF_EVAL& x) {
          const std::int32_t v = eval_pe(contents, g, x.condition);
          say(v != 0 ? m.eval_holds : m.eval_fails, v);
          return v != 0;
        },
    });
    if (!holds) return false;
  }
  return true;
}

std::string load_table(Load::game& g, const char* purpose, const std::string& file) {
  auto [name, ext] = Util::split(Util::uppercase(file));
  return Load::load_resource(purpose, g, true, name, ext).first;
}

std::vector<std::string> lines_of(const std::string& contents) {
  return Regexp::split(Util::newlines_regexp(), contents);
}

std::vector<std::string> words_of(const std::string& line) { return Regexp::split(Util::blanks_regexp(), line); }

}  // namespace

void act(context& c, const Tp::action::APPEND& a) {
  std::string file = Arch::backslash_to_slash(a.file);
  if (Util::lowercase(file).ends_with("ids")) Bcs::clear_ids_map(c.game);
  Util::log_and_print("Appending to files ...\n");
  file = Var::get_string(file);
  const std::string line = Var::get_string(a.line);
  const std::string contents = a.in_game ? load_table(c.game, "APPEND", file) : Util::load_file(file);
  static const condition_messages messages{
      "Appending [%.10s...] to [%s] because it DOES contain [%s]\n",
      "Not appending [%.10s...] to [%s] because it does NOT contain [%s]\n",
      "Appending [%.10s...] to [%s] because it does NOT contain [%s]\n",
      "Not appending [%.10s...] to [%s] because it DOES contains [%s]\n",
      "Appending [%.10s] to [%s] because condition evaluates to %ld\n",
      "Not appending [%.10s] to [%s] because condition evaluates to %ld\n",
  };
  if (!conditions_hold(c.game, a.conditions, contents, messages, &line, file)) return;
  const std::string target = a.in_game ? "override/" + file : file;
  std::string bytes = Regexp::global_replace(Util::newlines_regexp(), "\r\n", contents + "\r\n");
  bytes += line;
  bytes += "\r\n";
  write_game_file(target, true, bytes);
  Util::log_or_print("Appended text to [%s]\n", file);
}

std::vector<std::string> prepend(int n, std::vector<std::string> cells) {
  if (n > 0) cells.insert(cells.begin(), static_cast<std::size_t>(n), std::string());
  return cells;
}

void act(context& c, const Tp::action::APPEND_COL& a) {
  const std::string file = Arch::backslash_to_slash(a.file);
  std::vector<std::string> cells = words_of(Var::get_string(a.values));
  for (std::string& cell : cells)
    if (cell == "$") cell.clear();
  cells = prepend(a.prepend, std::move(cells));
  Util::log_and_print("Appending to files column-wise ...\n");
  const std::string contents = load_table(c.game, "APPEND_COLUMN", file);
  if (contents.empty()) {
    Util::log_or_print("[%s]: empty or does not exist\n", file);
    return;
  }
  static const condition_messages messages{
      "Appending cols to [%s] because it DOES contain [%s]\n",
      "Not appending cols to [%s] because it does NOT contain [%s]\n",
      "Appending cols to [%s] because it does NOT contain [%s]\n",
      "Not appending cols to [%s] because it DOES contains [%s]\n",
      "Appending cols to [%s] because condition evaluates to %ld\n",
      "Not appending cols to [%s] because condition evaluates to %ld\n",
  };
  if (!conditions_hold(c.game, a.conditions, contents, messages, nullptr, file)) return;
  const std::vector<std::string> lines = lines_of(contents);
  if (lines.size() != cells.size()) {
    Util::log_and_print(
        "Cannot append column-wise because there are %d lines in %s but I was only given %d things to append\n",
        lines.size(), file, cells.size());
    throw Failure("cannot append column-wise to " + file);
  }
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bytes += lines[i];
    bytes += ' ';
    bytes += cells[i];
    bytes += "\r\n";
  }
  write_game_file("override/" + file, true, bytes);
  Util::log_or_print("Appended text to [%s] column-wise\n", file);
}

namespace {

// A word left-aligned in a field of 20 characters; a word that fills the
// field gets one blank after it, so it never runs into the next one.
void add_field(std::string& out, const std::string& word) {
  out += word;
  out.append(word.size() < 20 ? 20 - word.size() : 1, ' ');
}

}  // namespace

void act(context& c, const Tp::action::SET_COL& a) {
  Util::log_and_print_modder("Setting game text column-wise ...\n");
  const std::string contents = load_table(c.game, "SET_COLUMN", a.file);
  if (contents.empty()) {
    Util::log_or_print("[%s]: empty or does not exist\n", a.file);
    return;
  }
  const std::vector<std::string> lines = lines_of(contents);
  const std::vector<std::string> values = a.values.to_vector();
  if (lines.size() != values.size()) {
    Util::log_and_print(
        "Cannot set column-wise because there are %d lines in %s but I was only given %d things to append\n",
        lines.size(), a.file, values.size());
    throw Failure("cannot set column-wise to " + a.file);
  }
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& v = values[i];
    // The third line is a 2DA table's header, which has no row label.
    int column = i == 2 ? 1 : 0;
    for (const std::string& word : words_of(lines[i])) {
      if (column == a.position) add_field(bytes, v);
      add_field(bytes, word);
      ++column;
    }
    if (column <= a.position) add_field(bytes, v);
    bytes += "\r\n";
  }
  write_game_file("override/" + a.file, true, bytes);
  Util::log_or_print("Set text in [%s] column-wise\n", a.file);
}

}  // namespace Tpwork
