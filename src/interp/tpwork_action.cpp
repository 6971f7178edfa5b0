// The action frame (timing, dispatch, failure handling, the --clear-memory
// step) and the actions that steer a run or set variables: CLEAR_MEMORY,
// CLEAR_IDS_MAP, SILENT, VERBOSE, ACTION_IF, the loops, the array
// definitions, the assignments, ACTION_READLN, RANDOM_SEED, OUTER_PATCH,
// OUTER_PATCH_SAVE, PRINT and FAIL; the defaults of the driver callbacks.

#include <sys/stat.h>

#include <algorithm>

#include "core/arch2.h"
#include "core/case_ins.h"
#include "core/rng.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "interp/tpwork_value.h"
#include "scripts/dc.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// Callbacks not given

namespace {
// Being noreturn, it lets the defaults below that promise a value end without a return statement;
// a caller gets a Failure that names both the job and the file.
[[noreturn]] void no_callback(const char* what, const std::string& name) {
  throw Failure(Util::sprintf("%s [%s] is not available here", what, name));
}
}  // namespace

Tp::tp_file handlers::parse_tp2(const std::string& f) { no_callback("parsing the TP2 file", f); }
void handlers::load_tra(const std::string& f) { no_callback("loading the TRA file", f); }
void handlers::load_d(const std::string& f) { no_callback("loading the D file", f); }
Tp::list<Tp::tp_action> handlers::parse_tpa(const std::string& f) { no_callback("parsing the TPA file", f); }
Tp::list<Tp::tp_patch> handlers::parse_tpp(const std::string& f) { no_callback("parsing the TPP file", f); }
void handlers::compile_baf(const std::string& f) { no_callback("compiling the BAF file", f); }
Bcs::script handlers::script_buffer(const std::string& f, const std::string&) {
  no_callback("reading the script", f);
}
std::string handlers::dlg_buffer(Load::game&, const std::string& d, const std::string&) {
  no_callback("decompiling the dialogue", d);
}
std::string handlers::d_buffer(Load::game&, const std::string& d, const std::string&) {
  no_callback("compiling the dialogue", d);
}
std::vector<Dparser::tra_entry> handlers::tra_list(const std::string& f) {
  no_callback("reading the TRA file", f);
}
void handlers::enqueue_tp2(const std::string& f) { no_callback("queuing the TP2 file", f); }
void handlers::emit_dlg_files(Load::game&, const std::string& folder) {
  no_callback("saving the dialogues into", folder);
}

// ---------------------------------------------------------------------------
// The frame

context::context(Load::game& g, handlers& h, Tp::tp_file f) : game(g), callbacks(h), file(std::move(f)) {}

namespace {

// The choice between running and refusing is made at compile time for each kind. A new kind
// without a matching act overload therefore still compiles, and fails with not_available when a
// script reaches it.
void dispatch(context& c, const Tp::tp_action& a) {
  a.visit([&](const auto& k) {
    if constexpr (requires { act(c, k); })
      act(c, k);
    else
      throw not_available(action_keyword(a));
  });
}

}  // namespace

// Loops and conditions come back here for their bodies, so the failure handling and the clearing
// step below apply at each level of nesting, not just to top-level actions.
void context::process_action(const Tp::tp_action& a) {
  // A call from another stack starts over on the interpreter's own; the second entry finds this
  // test false and carries on, so the recursion is one level deep.
  if (!on_interpreter_stack()) {
    run_on_interpreter_stack([&] { process_action(a); });
    return;
  }
  check_stack();
  Stats::time(action_to_str(a), [&] {
    try {
      dispatch(*this, a);
    } catch (...) {
      // The innermost failing action absorbs its error here, so the rest of its list and the
      // actions around it go on. The return also skips the clearing step for the failed action.
      if (Tp::continue_on_error) {
        Util::log_and_print("WARNING: Continuing despite [%s]\n", printed_current_error());
        Util::set_errors_here();
        return;
      }
      // Set before the rethrow, so the exit code is already there whoever catches the error. An
      // error inside nested actions passes through here once per level and prints the line each
      // time.
      Util::exit_code = 1;
      Util::log_and_print("Stopping installation because of error.\n");
      throw;
    }
    // Reached after an action that succeeded, nested ones included: an ACTION_IF that runs two
    // plain actions clears three times, once after each of them and once after itself.
    if (clear_memory_flag) {
      // The CLEAR_MEMORY that follows must not be followed by another.
      struct Restore {
        // A destructor does this so that the flag comes back even when the clearing action throws.
        ~Restore() { clear_memory_flag = true; }
      } restore;
      // Has to be off before the call below, which passes through this same test and would
      // otherwise recurse without end.
      clear_memory_flag = false;
      static const Tp::tp_action clear = Tp::action::CLEAR_MEMORY{};
      process_action(clear);
    }
  });
}

// An error that leaves process_action ends the list, and the remaining actions do not run.
void context::process_actions(const Tp::list<Tp::tp_action>& actions) {
  for (const Tp::tp_action& a : actions) process_action(a);
}

// ---------------------------------------------------------------------------
// Shared helpers

std::vector<std::string> sorted_listing(const std::string& folder) {
  // Sorts without regard to case but deterministically: the pairs compare by upper-case name first
  // and by the name as spelled second. For example b.itm, a.itm and A.ITM come out as A.ITM,
  // a.itm, b.itm.
  std::vector<std::string> names = Case_ins::unix_readdir(folder);
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  // The move is just a cast until emplace_back builds the pair, by which time the upper-case copy
  // exists, so the order in which the arguments are evaluated does not matter.
  for (std::string& n : names) keyed.emplace_back(Util::uppercase(n), std::move(n));
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& k : keyed) names.push_back(std::move(k.second));
  return names;
}

namespace {
// A path that cannot be examined counts as not regular, so an entry that vanishes after the
// listing is passed over without an error.
bool is_regular_file(const std::string& path) {
  struct stat st;
  return Case_ins::unix_stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

// Returns upper-case paths, last folder first and names descending within a folder. With A.ITM and
// B.ITM in X, and C.ITM in Y, the folders X, Y give Y/C.ITM, X/B.ITM, X/A.ITM.
std::vector<std::string> bash_for_files(const Tp::list<Tp::str_reg>& folders) {
  std::vector<std::string> found;  // in the order found; visited from the back
  // An exact_match that is not given counts as false, so the pattern is then taken as a regular
  // expression.
  for (const Tp::str_reg& f : folders) {
    const Regexp::regexp re = f.exact_match.value_or(false) ? cached_literal(f.pattern, true)
                                                            : cached_regexp(f.pattern, true);
    std::vector<std::string> entries;
    // The try covers the listing alone; a Varnu_error from preparing the pattern above still
    // reaches the caller.
    try {
      entries = sorted_listing(f.folder);
    } catch (const Varnu_error&) {
      continue;  // a folder that cannot be read contributes nothing
    }
    for (const std::string& e : entries) {
      const std::string path = f.folder + "/" + e;
      // The pattern is matched from the start of the bare name, without the folder. The file check
      // uses the path as listed, and upper-casing comes last.
      if (is_regular_file(path) && Regexp::string_match(re, e, 0)) found.push_back(Util::uppercase(path));
    }
  }
  std::reverse(found.begin(), found.end());
  return found;
}

void set_bash_for_variables(const std::string& path) {
  const std::string file = Case_ins::filename_basename(path);
  Var::set_string("BASH_FOR_DIRECTORY", Case_ins::filename_dirname(path));
  Var::set_string("BASH_FOR_FILESPEC", path);
  Var::set_string("BASH_FOR_FILE", file);
  Var::set_string("BASH_FOR_RES", Util::split(file).first);
}

// Asks and records, or replays. A replay goes by position and does not look at the recorded
// variable text, so the answers must stand in the order they will be asked for, the next one in
// front.
void readln(context& c, const Tp::tp_pe_str& var) {
  const std::string name = eval_pe_str(var);
  if (c.interactive) {
    std::string line = Util::read_line();
    Var::set_string(name, line);
    // The line is moved into the record here, so the variable has to be set first.
    readln_answers.push_front({pe_str_str(var), std::move(line)});
    return;
  }
  if (readln_answers.empty()) {
    Util::log_and_print("Not enough backed up entries in your replies");
    throw Failure("Missing READLN strings");
  }
  Var::set_string(name, readln_answers.front().answer);
  readln_answers.pop_front();
}

// A seed that evaluates is reused bit for bit as unsigned, so -1 becomes 4294967295 and gives a
// repeatable sequence. One that fails with Varnu_error falls back to the clock; other errors
// propagate.
void random_seed(const std::string& buffer, Load::game& g, const Tp::tp_pe& seed) {
  std::optional<std::int32_t> v;
  {
    Tentative quiet;
    try {
      v = eval_pe(buffer, g, seed);
    } catch (const Varnu_error&) {
    }
  }
  if (v)
    Rng::seed(static_cast<std::uint32_t>(*v));
  else
    Rng::seed_from_clock();
}

void print_message(const Load::game& g, const Dlg::tlk_string& message) {
  const std::string text = Dc::single_string_of_tlk_string(g, message);
  // The message must show even after SILENT. The flag is not put back, so later output stays
  // visible too.
  Util::silent = false;
  Util::log_and_print("\n%s\n", Var::get_string(text));
}

// Pairs are evaluated and stored one at a time, so a later key or value can use an element that an
// earlier pair has just set.
void define_associative_array(const Tp::tp_pe_str& array,
                              const Tp::list<std::pair<Tp::tp_pe_str, Tp::tp_pe_str>>& pairs) {
  const std::string name = eval_pe_str(array);
  for (const auto& [key, value] : pairs) {
    const std::string element = array_target(name, {Var::get_string(eval_pe_str(key))});
    Var::set_string(element, Var::get_string(eval_pe_str(value)));
  }
}

// Returns a copy of the indices and values, so the caller's loop body may change the array without
// disturbing the walk. An array that was not recorded gives an empty list.
std::vector<std::pair<Var::index_tuple, std::string>> array_elements(const std::string& array) {
  std::vector<std::pair<Var::index_tuple, std::string>> out;
  auto& arrays = Var::arrays();
  auto it = arrays.find(array);
  if (it == arrays.end()) return out;
  // Recorded newest first; visited in the order first recorded.
  for (auto t = it->second.rbegin(); t != it->second.rend(); ++t) {
    std::string element = array;
    // Rebuilds the variable name of the element: array a with index (0, x) is read from a_0_x.
    for (const std::string& i : *t) element += "_" + i;
    out.emplace_back(*t, array_value(element));
  }
  return out;
}

// Each part of the index gets its own numbered variable: key variable k with index (0, x) sets k_0
// to 0 and k_1 to x.
void set_php_each_variables(const std::string& key_var, const std::string& value_var,
                            const Var::index_tuple& index, const std::string& value) {
  for (std::size_t j = 0; j < index.size(); ++j) Var::set_string(key_var + "_" + std::to_string(j), index[j]);
  Var::set_string(value_var, value);
}

// ---------------------------------------------------------------------------
// The actions

void act(context& c, const Tp::action::CLEAR_MEMORY&) {
  (void)c;
  Util::log_and_print("Clearing the memory.\n");
  // These three must be read before clear_var and written back after it, so that they outlast the
  // clearing. They are read with percent signs and set by bare name.
  const std::string author = Var::get_string("%TP2_AUTHOR%");
  const std::string language = Var::get_string("%LANGUAGE%");
  const std::string file = Var::get_string("%TP2_FILE_NAME%");
  Var::clear_var();
  Var::all_the_assoc();
  Var::set_string("TP2_AUTHOR", author);
  Var::set_string("LANGUAGE", language);
  Var::set_string("TP2_FILE_NAME", file);
  Arch2::associate_these();
}

void act(context& c, const Tp::action::CLEAR_IDS_MAP&) {
  Util::log_and_print("Clearing the IDS map.\n");
  Bcs::clear_ids_map(c.game);
}

void act(context&, const Tp::action::SILENT&) { Util::silent = true; }
void act(context&, const Tp::action::VERBOSE&) { Util::silent = false; }

void act(context& c, const Tp::action::ACTION_IF& a) {
  // The condition sees an empty buffer, and a negative result counts as true just as a positive
  // one does.
  if (eval_pe("", c.game, a.condition) != 0)
    c.process_actions(a.then_actions);
  else
    c.process_actions(a.else_actions);
}

void act(context& c, const Tp::action::ACTION_BASH_FOR& a) {
  // The list is complete before the first pass, so files the body creates are not visited in this
  // loop.
  for (const std::string& path : bash_for_files(a.folders)) {
    set_bash_for_variables(path);
    c.process_actions(a.body);
  }
}

void act(context& c, const Tp::action::ACTION_FOR_EACH& a) {
  std::vector<std::string> values;
  // The values are expanded before the first pass, so a body that changes a variable used in a
  // later value does not alter that value.
  for (const std::string& v : a.values) values.push_back(Var::get_string(v));
  const std::string name = eval_pe_str(a.var);
  for (const std::string& v : values) {
    Var::set_string(name, v);
    c.process_actions(a.body);
  }
}

void act(context& c, const Tp::action::ACTION_PHP_EACH& a) {
  const std::string array = Var::get_string(eval_pe_str(a.array));
  const std::string key = eval_pe_str(a.key_var);
  const std::string value = eval_pe_str(a.value_var);
  for (const auto& [index, v] : array_elements(array)) {
    set_php_each_variables(key, value, index, v);
    c.process_actions(a.body);
  }
}

// Borrowing the patch loop keeps one meaning of WHILE for both. The buffer is dropped at the end,
// so what the loop leaves behind is its side effects, such as variables.
void act(context& c, const Tp::action::OUTER_WHILE& a) {
  // WHILE condition BEGIN INNER_ACTION BEGIN actions END END on an empty
  // buffer.
  const Tp::tp_patch loop = Tp::patch::WHILE{a.condition, {Tp::patch::INNER_ACTION{a.body}}};
  std::string buffer;
  c.process_patch2("", c.game, buffer, loop);
}

void act(context& c, const Tp::action::OUTER_FOR& a) {
  // The init patches, then WHILE condition BEGIN INNER_ACTION BEGIN actions
  // END, then the step patches END, on an empty buffer.
  std::vector<Tp::tp_patch> body{Tp::patch::INNER_ACTION{a.body}};
  // The step patches go after the actions, so the body sees the current counter before it
  // advances.
  for (const Tp::tp_patch& p : a.step) body.push_back(p);
  const Tp::tp_patch loop = Tp::patch::WHILE{a.condition, Tp::list<Tp::tp_patch>::from(body)};
  std::string buffer;
  // The init patches must run before the loop, whose condition may read the variables they set.
  c.process_patches("", c.game, buffer, a.init);
  c.process_patch2("", c.game, buffer, loop);
}

void act(context&, const Tp::action::ACTION_DEFINE_ARRAY& a) {
  const std::string name = eval_pe_str(a.array);
  int i = 0;
  // Values are stored as written, without the expansion that the associative form applies; three
  // values get the indices 0, 1 and 2.
  for (const std::string& v : a.values) Var::set_string(array_target(name, {std::to_string(i++)}), v);
}

void act(context&, const Tp::action::ACTION_DEFINE_ASSOCIATIVE_ARRAY& a) {
  define_associative_array(a.array, a.pairs);
}

void act(context&, const Tp::action::GET_FILE_ARRAY& a) {
  const std::string folder = Var::get_string(eval_pe_str(a.folder));
  const std::vector<std::string> entries = sorted_listing(folder);
  std::string pattern = Var::get_string(eval_pe_str(a.pattern));
  // An empty pattern selects this built-in one instead of being compiled as it stands.
  if (pattern.empty()) pattern = "^\\(\\|[^.]\\|\\.\\...*\\|[^.]..*\\|\\.[^.].*\\)$";
  const Regexp::regexp re = cached_regexp(pattern, true);
  const std::string array = eval_pe_str(a.array);
  int i = 0;
  for (const std::string& e : entries) {
    if (!Regexp::string_match(re, e, 0)) continue;
    const std::string path = folder + "/" + e;
    if (a.directories ? !Util::is_directory(path) : !is_regular_file(path)) continue;
    // The index advances for accepted entries alone, so the numbering has no gaps: if the second
    // of three entries is rejected, the others become 0 and 1.
    Var::set_string(array_target(array, {std::to_string(i++)}), path);
  }
}

void act(context& c, const Tp::action::OUTER_SET& a) {
  // The value is computed before the target name, so a failing expression leaves the variable as
  // it was.
  const std::int32_t v = eval_pe("", c.game, a.value);
  Var::set_int32(eval_pe_str(a.var), v);
}

void act(context& c, const Tp::action::OUTER_SPRINT& a) {
  const std::string v = Var::get_string(eval_pe_tlk_str(c.game, a.value));
  Var::set_string(eval_pe_str(a.var), v);
}

void act(context&, const Tp::action::OUTER_TEXT_SPRINT& a) {
  const std::string v = Var::get_string(eval_pe_str(a.value));
  Var::add_local_string(eval_pe_str(a.var), v);
}

void act(context& c, const Tp::action::ACTION_READLN& a) { readln(c, a.var); }

void act(context& c, const Tp::action::RANDOM_SEED& a) { random_seed("", c.game, a.seed); }

void act(context& c, const Tp::action::OUTER_PATCH& a) {
  // The patches work on a copy of the text, and the result is discarded; their effects on
  // variables remain.
  std::string buffer = Var::get_string(a.buffer);
  c.process_patches("INNER_PATCH " + quoted_name(a.buffer), c.game, buffer, a.patches);
}

void act(context& c, const Tp::action::OUTER_PATCH_SAVE& a) {
  std::string buffer = Var::get_string(a.buffer);
  c.process_patches("INNER_PATCH_SAVE " + quoted_name(a.buffer), c.game, buffer, a.patches);
  // The patched text is expanded once more before it is stored. If a patch throws, this line is
  // not reached and the variable keeps its old value.
  Var::set_string(a.var, Var::get_string(buffer));
}

void act(context& c, const Tp::action::PRINT& a) { print_message(c.game, a.message); }

void act(context& c, const Tp::action::FAIL& a) {
  const std::string text = Dc::single_string_of_tlk_string(c.game, a.message);
  Util::log_and_print("FAILURE:\n%s\n", text);
  // The throw goes through the failure handling in process_action, so under continue_on_error a
  // FAIL ends as a warning and the run goes on.
  throw Failure(text);
}

}  // namespace Tpwork
