// --process-script: installation scripts for installers driven by other
// programs. Each line names a TP2 file, a language and the components to
// install (I) and uninstall (U); every component is handled without a
// question, as with the force options, and the log is saved after each.
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "installer/main.h"
#include "installer/main_install.h"
#include "installer/main_run.h"
#include "installer/tpwork_driver.h"
#include "tp2/tp_options.h"

namespace Main::Modes {

namespace {

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// Lines end at any run of carriage returns and line feeds.
std::deque<std::string> lines_of(std::string_view text) {
  std::deque<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find_first_of("\r\n", i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) lines.emplace_back(text.substr(i, j - i));
    i = text.find_first_not_of("\r\n", j);
    if (i == std::string_view::npos) break;
  }
  return lines;
}

std::int32_t number_of(const std::string& word) {
  if (auto n = Var::int32_of_literal(word)) return *n;
  throw Failure("int_of_string");
}

// One line of a script: the TP2 file, the language, and the (component,
// mode letter) pairs in line order.
struct script_line {
  std::string tp2;
  int language = 0;
  std::vector<std::pair<int, char>> pairs;
};

script_line read_line(const std::string& line) {
  const std::vector<std::string> words = words_of(line);
  if (words.size() < 2) throw Failure("wrong installation script");
  script_line l{words[0], number_of(words[1]), {}};
  char mode = 0;
  for (std::size_t k = 2; k < words.size(); ++k) {
    const std::string w = Util::uppercase(words[k]);
    if (w == "I" || w == "U") {
      mode = w[0];
      continue;
    }
    if (!mode) throw Failure("wrong installation script");
    l.pairs.emplace_back(number_of(words[k]), mode);
  }
  return l;
}

// The callbacks of a script's TP2 handling: a TP2 file that a component
// queues becomes a line of the script, naming no component.
class Script_handlers : public Driver_handlers {
 public:
  explicit Script_handlers(std::deque<std::string>& lines) : lines_(lines) {}
  void enqueue_tp2(const std::string& file) override {
    Util::log_only("Enqueuing [%s] for TP2 processing.\n", file);
    lines_.push_back(file + " 0");
  }

 private:
  std::deque<std::string>& lines_;
};

void run_line(Load::game& g, Script_handlers& handlers, const script_line& l) {
  if (Util::file_size(l.tp2) < 0) return;
  const Tp::tp_file f = handlers.parse_tp2(l.tp2);
  for (const auto& [n, mode] : l.pairs) {
    Tp::force_install_list.clear();
    Tp::force_uninstall_list.clear();
    (mode == 'I' ? Tp::force_install_list : Tp::force_uninstall_list).push_back(n);
    Tpwork::handle_tp(g, handlers, l.tp2, f);
  }
}

}  // namespace

void process_script(const std::string& file, Load::game& g) {
  pause_at_exit = false;
  if (!load_log_for_installing()) return;
  std::string text;
  try {
    text = Util::load_file(file);
  } catch (...) {
    // An unreadable script installs nothing, and says so: a front end
    // must not take it for a script that asked for nothing.
    Util::log_and_print("ERROR: cannot read the installation script [%s]: %s\n", file, printed_current_error());
    Util::exit_code = 2;
    return;
  }
  std::deque<std::string> lines = lines_of(text);
  Script_handlers handlers(lines);
  struct End {
    ~End() {
      forget_driver_hooks();
      Tp::force_install_list.clear();
      Tp::force_uninstall_list.clear();
    }
  } end;
  while (!lines.empty()) {
    const std::string line = std::move(lines.front());
    lines.pop_front();
    Tp::always_yes = Tp::always_uninstall = Tp::always_reinstall = false;
    Tp::force_install_list.clear();
    Tp::force_uninstall_list.clear();
    Tp::forced_mode = true;
    const script_line l = read_line(line);
    Tp::language_index = l.language;
    for (auto p = l.pairs.rbegin(); p != l.pairs.rend(); ++p) Util::log_and_print("%s %d\n", std::string(1, p->second), p->first);
    try {
      run_line(g, handlers, l);
      run_exit_commands();
      Util::exit_commands.clear();
    } catch (...) {
      Util::log_and_print("ERROR: problem parsing TP file [%s]: %s\n", l.tp2, printed_current_error());
      throw;
    }
  }
}

}  // namespace Main::Modes
