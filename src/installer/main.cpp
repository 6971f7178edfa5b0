// The command-line driver: start-up, positional arguments, the output
// destination, the mode blocks and the ending of a run.

#include "installer/main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/case_ins.h"
#include "core/load.h"
#include "core/stats.h"
#include "core/util_file.h"
#include "core/var.h"
#include "core/version.h"
#include "installer/autoupdate.h"
#include "installer/main_run.h"

namespace Main {

Options& options() {
  static Options o;
  return o;
}

// ---------------------------------------------------------------------------
// Output destination

namespace {

struct Theout {
  std::string folder = ".";
  std::string file;
  bool append = false;
  // Opened on first use; the standard output when no file was named.
  std::unique_ptr<Util::Out_channel> channel;
  bool deferred = false;  // a file was named and is not open yet
};

Theout& theout() {
  static Theout t;
  return t;
}

Util::Out_channel& the_channel() {
  Theout& t = theout();
  if (t.deferred) {
    std::string path = Case_ins::backslash_to_slash(t.file);
    std::FILE* f = nullptr;
    if (t.append) {
      int fd = Case_ins::unix_open(path, O_WRONLY | O_APPEND | O_CREAT, 0777);
      if (fd < 0) throw sys_error(path);
      f = ::fdopen(fd, "a");
      if (!f) {
        ::close(fd);
        throw sys_error(path);
      }
    } else {
      f = Case_ins::unix_fopen(path, "w");
      if (!f) throw sys_error(path);
    }
    t.channel = std::make_unique<Util::Out_channel>(f, path, true);
    t.deferred = false;
  }
  if (!t.channel) return Util::Out_channel::std_out();
  return *t.channel;
}

}  // namespace

void set_theout(bool append, const std::string& name) {
  Theout& t = theout();
  t.append = append;
  std::string path = Case_ins::backslash_to_slash(name);
  if (Util::is_directory(path)) {
    t.folder = path;
    return;
  }
  t.file = path;
  if (t.channel) {
    try {
      t.channel->close();
    } catch (const Varnu_error&) {
    }
    t.channel.reset();
  }
  t.deferred = true;
}

void output_theout(std::string_view text) { the_channel().write(text); }
void output_buffer_theout(std::string_view buffer) { the_channel().write(buffer); }
void flush_theout() { the_channel().flush(); }
const std::string& theout_folder() { return theout().folder; }
const std::string& theout_file() { return theout().file; }
bool theout_appends() { return theout().append && !theout().file.empty(); }

std::string file_base_name(const std::string& file) {
  std::string name = Case_ins::backslash_to_slash(file);
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return Util::split(name).first;
}

std::string handle_out_boringness(const std::string& name, const std::vector<std::string>& exts) {
  const Theout& t = theout();
  bool debug = Util::debug_mode;
  if (debug) Util::log_and_print("\n\nhandle_out_boringness received %s as a file name.\n", name);
  try {
    std::string result;
    if (t.folder == "." && t.file.empty()) {
      if (debug) Util::log_and_print("no --out\n");
      result = name;
    } else if (t.file.empty()) {
      if (debug) Util::log_and_print("--out a_dir: %s\n", t.folder);
      std::string base = Case_ins::backslash_to_slash(name);
      auto slash = base.rfind('/');
      if (slash != std::string::npos) base = base.substr(slash + 1);
      result = t.folder;
      if (!result.empty() && result.back() != '/' && result.back() != '\\') result += "/";
      result += base;
    } else if (t.folder == ".") {
      if (debug) Util::log_and_print("--out a_file: %s\n", t.file);
      result = t.file;
    } else {
      if (debug) Util::log_and_print("You're a pervert, decide where to put your stuff!\n");
      result = name;
    }
    auto [stem, ext] = Util::split(Case_ins::backslash_to_slash(result));
    std::string up = Util::uppercase(ext);
    for (const auto& e : exts)
      if (!ext.empty() && Util::uppercase(e) == up) {
        result = stem;
        break;
      }
    if (debug) Util::log_and_print("handle_out_boringness returns %s\n", result);
    return result;
  } catch (const std::exception&) {
    if (debug) Util::log_and_print("something happened...\nDefaulting to %s\n", name);
    return name;
  }
}

// ---------------------------------------------------------------------------
// Positional arguments

namespace {

// Reads an optional sign and digits at `pos`; false when there are none.
bool read_int(const std::string& s, std::size_t& pos, long long& value) {
  std::size_t i = pos;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  std::size_t start = i;
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000000LL) v = v * 10 + (s[i++] - '0');
  if (i == start) return false;
  value = neg ? -v : v;
  pos = i;
  return true;
}

// The largest number of states one range argument may mark; a range
// beyond it is not a sensible request.
constexpr long long max_range = 1 << 20;

}  // namespace

[[noreturn]] void give_help() {
  Myarg::usage(option_table(options()), usage_header());
  std::fflush(nullptr);
  std::exit(4);
}

[[noreturn]] static void bad_argument(const std::string& arg) {
  Util::log_and_print("Unknown argument: [%s]\n\n", arg);
  give_help();
}

void handleArg(const std::string& arg) {
  Options& o = options();
  std::string up = Util::uppercase(arg);
  auto dot = up.rfind('.');
  std::string base = dot == std::string::npos ? up : up.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : up.substr(dot + 1);
  if (dot == std::string::npos) {
    std::size_t pos = 0;
    long long a = 0, b = 0;
    if (read_int(up, pos, a)) {
      o.select_states = true;
      std::size_t p2 = pos;
      if (p2 < up.size() && up[p2] == '-' && (++p2, read_int(up, p2, b))) {
        if (b - a > max_range) bad_argument(arg);
        for (long long i = a; i <= b; ++i) o.d_states.push_back(static_cast<int>(i));
      } else {
        o.d_states.push_back(static_cast<int>(a));
      }
      return;
    }
    bad_argument(arg);
  }
  if (ext == "BAF") o.baf_list.push_back(arg);
  else if (ext == "BCS" || ext == "BS") o.bcs_list.push_back(arg);
  else if (ext == "D") o.d_list.push_back(arg);
  else if (ext == "DLG") o.dlg_list.emplace_back(base, "DLG");
  else if (ext == "EFF" || ext == "ITM" || ext == "SPL") o.eff_list.push_back(arg);
  else if (ext == "TLK") {
    o.tlk_argument = arg;
    Load::set_dialog_tlk_path(arg);
  }
  else if (ext == "TP" || ext == "TP2") o.tp2_list.push_back(arg);
  else if (ext == "TRA" || ext == "TRB") o.tra_list.push_back(arg);
  else bad_argument(arg);
}

// ---------------------------------------------------------------------------
// Start-up

void main() {
  Options& o = options();
  Myarg::entries table = option_table(o);
  const std::string header = usage_header();
  const std::vector<std::string>& argv = Util::command_line;
  const std::string argv0 = argv.empty() ? "varnu" : argv[0];
  const std::string base_name = program_base_name();

  Util::log_and_print("[%s] Varnu version %s\n", argv0, Version::version);
  if (std::atoi(Version::version) % 100 != 0)
    Util::log_and_print(
        "This is a non-stable version. Unless you're sure about what you're doing, consider downgrading.\n");
  // A pending hand-over of the self-update is finished first; without one
  // nothing happens.
  try {
    Autoupdate::self();
  } catch (const std::exception&) {
  }
  Run::start_game_paths();

  Myarg::current = 0;
  Myarg::parse(argv, table, handleArg, header);
  put_newest_first(o);
  if (o.exit) {
    std::fflush(nullptr);
    std::exit(0);
  }
  Util::program_version = Version::version;
  if (o.update_all) {
    Autoupdate::messages_on = o.selfupdate_messages;
    Autoupdate::verify_latest(true);
    std::fflush(nullptr);
    std::exit(0);
  }

  // Setup-name mode; the argument prompt for a program started bare that
  // is not a setup program, or whose setup-name mode failed.
  bool prompt = false;
  try {
    if (base_name.find("SETUP") != std::string::npos) auto_();
    else prompt = true;
  } catch (...) {
    prompt = true;
  }
  if (prompt && argv.size() <= 1) argument_prompt();

  Run::run(o);
}

// ---------------------------------------------------------------------------
// Ending

void run_exit_commands() {
  for (const auto& cmd : Util::exit_commands) {
    Util::log_or_print("Executing: [%s]\n", cmd);
    std::fflush(nullptr);
    [[maybe_unused]] int status = std::system(cmd.c_str());
    // The command may have changed the folders the name layer knows.
    Case_ins::forget_all();
  }
}

namespace {

void pause_rule() {
  if (pause_at_exit || (Util::exit_code != 0 && Var::get_string("%VARNU_OS%") == "x86_WIN32")) {
    Util::Out_channel::std_out().write("\nPress ENTER to exit.\n");
    std::fflush(nullptr);
    std::string line;
    std::getline(std::cin, line);
  }
}

}  // namespace

void entry(int argc, char** argv) {
  Util::ignore_sigpipe();
  // Lines are read from the console byte by byte, so that what follows a
  // line stays for the programs the run starts (the re-run after the
  // argument prompt, shell commands).
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  Util::command_line.clear();
  for (int i = 0; i < argc; ++i) Util::command_line.emplace_back(argv[i]);
  pause_at_exit = false;
  try {
    Stats::time("stuff not covered elsewhere", [] { main(); });
  } catch (...) {
    Util::log_and_print("\nFATAL ERROR: %s\n", printed_current_error());
    // A failed run must never look like success to a script that drives
    // the installer.
    if (Util::exit_code == 0) Util::exit_code = 2;
  }
  try {
    // Through the logger, so that a log that can no longer be written is
    // closed with a warning instead of cutting the ending short.
    if (Util::log_channel) Util::log_only_str(Stats::table("\n\t\tVarnu Timings\n"));
    run_exit_commands();
    Util::close_log();
    pause_rule();
  } catch (...) {
    std::fflush(nullptr);
    std::fprintf(stderr, "Fatal error: exception %s\n", printed_current_error().c_str());
    std::exit(2);
  }
  std::fflush(nullptr);
  std::exit(Util::exit_code);
}

}  // namespace Main
