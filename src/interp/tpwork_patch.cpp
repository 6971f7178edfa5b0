// The patch frame's entry points (the read pass, the timed patch, the
// dispatch over every kind) and the patches that steer a patch list or set
// variables: PATCH_IF, WHILE, FOR, the loops, the arrays, the assignments,
// PATCH_READLN, PATCH_PRINT, PATCH_SILENT, PATCH_VERBOSE, PATCH_RANDOM_SEED,
// EVALUATE_BUFFER and the bridges INNER_ACTION, INNER_PATCH,
// INNER_PATCH_SAVE and INNER_PATCH_FILE.

#include <type_traits>
#include <variant>
#include <vector>

#include "core/arch.h"
#include "core/regexp.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "interp/tpwork_value.h"
#include "scripts/bcs.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// The frame

namespace {

// A fold over ||, so a kind matches when it equals at least one listed type; with an empty list
// the result is false.
template <class K, class... A>
constexpr bool is_one_of = (std::is_same_v<K, A> || ...);

// A read kind's work is done by the read pass; its second pass leaves the
// buffer as it is.
template <class K>
constexpr bool is_read_kind =
    std::is_same_v<K, Tp::patch::GET_STRREF> || std::is_same_v<K, Tp::patch::READ_ASCII> ||
    std::is_same_v<K, Tp::patch::READ_STRREF> || std::is_same_v<K, Tp::patch::READ_BYTE> ||
    std::is_same_v<K, Tp::patch::READ_SBYTE> || std::is_same_v<K, Tp::patch::READ_SSHORT> ||
    std::is_same_v<K, Tp::patch::READ_SHORT> || std::is_same_v<K, Tp::patch::READ_LONG> ||
    std::is_same_v<K, Tp::patch::READ_SLONG> || std::is_same_v<K, Tp::patch::READ_2DA_ENTRY> ||
    std::is_same_v<K, Tp::patch::COUNT_2DA_ROWS> || std::is_same_v<K, Tp::patch::COUNT_2DA_COLS> ||
    std::is_same_v<K, Tp::patch::COUNT_REGEXP_INSTANCES>;

// Overload resolution decides the work: a kind with a matching read_patch runs it, and a read kind
// without one throws instead of quietly leaving its variables unset. The buffer is const here, so
// the read pass cannot change it.
void read_dispatch(const std::string& file, Load::game& g, const std::string& buffer, const Tp::tp_patch& p) {
  p.visit([&](const auto& k) {
    using K = std::decay_t<decltype(k)>;
    // The requires test depends on the type of k, so a kind with no read_patch makes it false
    // rather than stopping the compilation.
    if constexpr (requires { read_patch(file, g, buffer, k); })
      read_patch(file, g, buffer, k);
    else if constexpr (is_read_kind<K>)
      throw not_available(patch_keyword(p));
    // Every other kind does nothing in the read pass.
  });
}

// Whether a kind keeps the buffer it is given: it writes in place, leaves
// the buffer alone, or runs patches on it through the frame (which watches
// those in turn). Every other kind replaces the buffer by a new one.
template <class K>
bool keeps_buffer(const K& k) {
  namespace P = Tp::patch;
  // These kinds depend on their fields as well as their type, which is why the function takes the
  // patch value. A kind absent from the list below counts as replacing, which costs at most one
  // copy per watch. Listing a kind that does assign a new buffer would be worse: a watch would
  // then miss the text it had to keep.
  if constexpr (std::is_same_v<K, P::WRITE_FILE>)
    return !k.insert;
  else if constexpr (std::is_same_v<K, P::Compress> || std::is_same_v<K, P::Decompress>)
    return std::holds_alternative<Tp::IntoVar>(k.target);
  else
    return is_read_kind<K> ||
           is_one_of<K, P::WRITE_BYTE, P::WRITE_SHORT, P::WRITE_LONG, P::WRITE_ASCII, P::WRITE_ASCII_TERMINATED,
                     P::SAY, P::SAY_EVALUATED, P::PATCH_SILENT, P::PATCH_VERBOSE, P::SET, P::SET_IDS_SYMBOL_OF_INT,
                     P::SPRINT, P::SNPRINT, P::TEXT_SPRINT, P::SPACES, P::QUOTE, P::TO_LOWER, P::TO_UPPER,
                     P::SPRINTF, P::PATCH_PRINT, P::PATCH_READLN, P::PATCH_RANDOM_SEED, P::PATCH_DEFINE_ARRAY,
                     P::DEFINE_ASSOCIATIVE_ARRAY, P::PATCH_CLEAR_ARRAY, P::INNER_ACTION, P::INNER_PATCH,
                     P::INNER_PATCH_SAVE, P::INNER_PATCH_FILE, P::GET_OFFSET_ARRAY, P::READ_2DA_ENTRIES_NOW,
                     P::READ_2DA_ENTRY_FORMER, P::SET_2DA_ENTRY_LATER, P::DESCRIBE_ITEM, P::PATCH_IF, P::WHILE,
                     P::FOR, P::PATCH_BASH_FOR, P::PATCH_FOR_EACH, P::PATCH_PHP_EACH, P::LAUNCH_PATCH_MACRO,
                     P::PATCH_INCLUDE, P::PATCH_REINCLUDE, P::GET_OFFSET_ARRAY2, P::PRETTY_PRINT_2DA>;
}

// The live watches, innermost last. The pointers do not own anything; constructor and destructor
// keep the list in step with the objects' lifetimes.
std::vector<Replacement_watch*> watches;

// The second pass. As in the read pass, the overload set chooses the handler, here patch(), and a
// kind with neither a handler nor a place among the read kinds throws with its keyword.
void dispatch(context& c, patch_env& e, const Tp::tp_patch& p) {
  p.visit([&](const auto& k) {
    using K = std::decay_t<decltype(k)>;
    // This must come before the handler runs, because afterwards the old text is gone. With no
    // watch alive the test skips the call altogether.
    if (!watches.empty()) watch_before(e.buffer, !keeps_buffer(k));
    if constexpr (is_read_kind<K>)
      return;
    else if constexpr (requires { patch(c, e, k); })
      patch(c, e, k);
    else
      throw not_available(patch_keyword(p));
  });
}

}  // namespace

// Registers the object's own address, and the destructor removes whatever entry is last. Watches
// must therefore end in the reverse order of their creation, as locals in nested scopes do, and
// the watched string must outlive its watch.
Replacement_watch::Replacement_watch(const std::string& buffer) : buffer_(&buffer) { watches.push_back(this); }
Replacement_watch::~Replacement_watch() { watches.pop_back(); }

// Buffers are matched by address, not by content, so replacing the separate string of an
// INNER_PATCH does not touch a watch on the outer buffer. Only the first replacement is copied: if
// the text goes from A to B to C, the watch keeps A.
void watch_before(const std::string& buffer, bool replaces) {
  if (!replaces) return;
  for (Replacement_watch* w : watches)
    if (w->buffer_ == &buffer && !w->kept_) w->kept_ = buffer;
}

void process_patch1(const std::string& file_name, Load::game& g, const std::string& buffer,
                    const Tp::tp_patch& p) {
  static const std::string label = "READ_*";
  // Only the read kinds have work to time; the read pass of every other
  // kind is listed under the label without reading the clock (a patch
  // inside a loop runs it at every pass).
  const bool reads = p.visit([](const auto& k) { return is_read_kind<std::decay_t<decltype(k)>>; });
  if (!reads) {
    // The static initialiser runs once, so the label enters the statistics with 0.0 seconds on the
    // first patch that reads nothing, and later ones skip the update.
    static const bool listed = (Stats::update_record(label, 0.0), true);
    (void)listed;
    return;
  }
  Stats::time(label, [&] { read_dispatch(file_name, g, buffer, p); });
}

// Runs one patch: the read pass, then the second pass on the same buffer. Called from another
// stack, it starts itself again on the interpreter stack and returns. The lambda holds references
// to the arguments, so that inner call has to finish before this one does.
void context::process_patch2(const std::string& file_name, Load::game& g, std::string& buffer,
                             const Tp::tp_patch& p) {
  if (!on_interpreter_stack()) {
    run_on_interpreter_stack([&] { process_patch2(file_name, g, buffer, p); });
    return;
  }
  // Tested for each patch because control patches nest by coming back here through
  // process_patches, and deep nesting uses up the stack.
  check_stack();
  process_patch1(file_name, g, buffer, p);
  static const std::string label = "process_patch2";
  patch_env e{file_name, g, buffer};
  Stats::time(label, [&] { dispatch(*this, e, p); });
}

// Patches run in list order, each on the buffer the previous one left. An exception ends the list,
// and changes already made to the buffer remain.
void context::process_patches(const std::string& file_name, Load::game& g, std::string& buffer,
                              const Tp::list<Tp::tp_patch>& patches) {
  for (const Tp::tp_patch& p : patches) process_patch2(file_name, g, buffer, p);
}

// ---------------------------------------------------------------------------
// The patches

namespace {
// Hands on e.buffer itself, not a copy, so the patches of a branch or loop body edit the same
// string as the enclosing patch and go through the frame's timing and watches.
void run(context& c, patch_env& e, const Tp::list<Tp::tp_patch>& patches) {
  c.process_patches(e.file, e.game, e.buffer, patches);
}
}  // namespace

// Sets a global flag that this handler does not restore, so the setting outlives the patch list it
// appears in.
void patch(context&, patch_env&, const Tp::patch::PATCH_SILENT&) { Util::silent = true; }
void patch(context&, patch_env&, const Tp::patch::PATCH_VERBOSE&) { Util::silent = false; }

void patch(context&, patch_env& e, const Tp::patch::EVALUATE_BUFFER&) { e.buffer = Var::get_string(e.buffer); }

// The value is computed before the variable is written, so it may refer to that variable: with x
// at 4, setting x to x + 1 stores 5. If evaluation throws, the variable keeps its value.
void patch(context&, patch_env& e, const Tp::patch::SET& p) {
  const std::int32_t v = eval_pe(e.buffer, e.game, p.value);
  Var::set_int32(eval_pe_str(p.var), v);
}

void patch(context&, patch_env& e, const Tp::patch::SET_IDS_SYMBOL_OF_INT& p) {
  const std::int32_t v = eval_pe(e.buffer, e.game, p.value);
  Var::set_string(p.var, Bcs::sym_of_int(e.game, Var::get_string(p.ids_file), v));
}

void patch(context&, patch_env& e, const Tp::patch::SPRINT& p) {
  const std::string v = Var::get_string(eval_pe_tlk_str(e.game, p.value));
  Var::set_string(eval_pe_str(p.var), v);
}

// Variables are substituted before the cut, so the length applies to the final text and counts
// bytes. Length 3 turns abcdef into abc, while length 10 leaves it whole.
void patch(context&, patch_env& e, const Tp::patch::SNPRINT& p) {
  const std::int32_t length = eval_pe(e.buffer, e.game, p.length);
  // The negative case must be refused before the casts below: as an unsigned size, -1 would become
  // a huge limit and nothing would be cut.
  if (length < 0) throw Invalid_argument(Util::sprintf("SNPRINT: negative length %d", length));
  std::string v = Var::get_string(eval_pe_tlk_str(e.game, p.value));
  if (v.size() > static_cast<std::size_t>(length)) v.resize(static_cast<std::size_t>(length));
  Var::set_string(eval_pe_str(p.var), v);
}

void patch(context&, patch_env&, const Tp::patch::TEXT_SPRINT& p) {
  const std::string v = Var::get_string(eval_pe_str(p.value));
  Var::add_local_string(eval_pe_str(p.var), v);
}

// Gives one blank for each byte of the substituted text, so abc yields three blanks and an empty
// text yields an empty string.
void patch(context&, patch_env&, const Tp::patch::SPACES& p) {
  const std::string v = Var::get_string(eval_pe_str(p.value));
  Var::add_local_string(eval_pe_str(p.var), std::string(v.size(), ' '));
}

// Substitution comes before quoting, so special characters brought in by a variable's value are
// quoted too.
void patch(context&, patch_env&, const Tp::patch::QUOTE& p) {
  const std::string v = Var::get_string(eval_pe_str(p.value));
  Var::add_local_string(eval_pe_str(p.var), Regexp::quote(v));
}

void patch(context&, patch_env&, const Tp::patch::TO_LOWER& p) {
  const std::string name = eval_pe_str(p.var);
  Var::set_string(name, Util::lowercase(Var::get_string_exact("%" + name + "%")));
}

void patch(context&, patch_env&, const Tp::patch::TO_UPPER& p) {
  const std::string name = eval_pe_str(p.var);
  Var::set_string(name, Util::uppercase(Var::get_string_exact("%" + name + "%")));
}

namespace {

// The text a %s placeholder gives for an argument: its value when it has
// one (tried quietly), else for an atom the text of the variable it names
// or its own text with variables substituted; any other argument is
// evaluated again with the error report on, so its failure goes on with its
// line.
std::string sprintf_text(const std::string& buffer, Load::game& g, const Tp::tp_pe& arg) {
  {
    // The inner braces end the quiet scope before the fallbacks below run. Only Varnu_error leads
    // to them; other exceptions pass straight through.
    Tentative quiet;
    try {
      return std::to_string(eval_pe(buffer, g, arg));
    } catch (const Varnu_error&) {
    }
  }
  if (const auto* a = arg.get_if<Tp::pe::Atom>()) {
    // A variable named by the atom gives its text (SPRINTF x ~%s~ (name)
    // with name set to abc gives abc); otherwise the atom's text,
    // substituted (name when unset, the value of v for %v%).
    const std::string text = eval_pe_str(a->string);
    if (Var::is_set("%" + text + "%")) return Var::get_string_exact("%" + text + "%");
    return Var::get_string(text);
  }
  // Restoring in the destructor matters because the evaluation below is expected to throw. The
  // member initialiser saves the old flag before the constructor body changes it.
  struct Loud {
    bool saved = report_int_conversion_errors;
    Loud() { report_int_conversion_errors = true; }
    ~Loud() { report_int_conversion_errors = saved; }
  } loud;
  return std::to_string(eval_pe(buffer, g, arg));
}

}  // namespace

// Copies the format, replacing %d, %s and %x with the next argument. A % before another character
// is plain text, so there is no escape for it: with argument 7, ~100% of %d~ gives 100% of 7, and
// ~%%d~ gives %7.
void patch(context&, patch_env& e, const Tp::patch::SPRINTF& p) {
  const std::string format = eval_pe_tlk_str(e.game, p.format);
  const std::string name = eval_pe_str(p.var);
  if (Util::debug_mode) {
    std::string trace = Util::sprintf("SPRINTF %s ~%s~ ", name, format);
    // With debugging on, the arguments are evaluated here and again below, so one containing
    // RANDOM may log a different number than the one stored.
    for (const Tp::tp_pe& a : p.args) trace += sprintf_text(e.buffer, e.game, a) + " ";
    Util::log_and_print("%s\n", trace);
  }
  std::string out;
  auto next = p.args.begin();
  std::size_t pos = 0;
  while (true) {
    std::size_t at = format.find('%', pos);
    // Steps over each % that starts no placeholder. The length test comes first, so a % at the
    // very end is plain text.
    while (at != std::string::npos &&
           (at + 1 >= format.size() || (format[at + 1] != 'd' && format[at + 1] != 's' && format[at + 1] != 'x')))
      at = format.find('%', at + 1);
    if (at == std::string::npos) break;
    out.append(format, pos, at - pos);
    // Too few arguments fail here, before the variable is written, so it keeps its old value.
    if (next == p.args.end()) throw Failure("hd");
    const Tp::tp_pe& arg = *next++;
    switch (format[at + 1]) {
      case 'd':
        out += std::to_string(eval_pe(e.buffer, e.game, arg));
        break;
      case 'x':
        // The unsigned cast shows negative values as 32-bit patterns: -1 gives 0xffffffff.
        out += Util::sprintf("0x%x", static_cast<std::uint32_t>(eval_pe(e.buffer, e.game, arg)));
        break;
      default:
        out += sprintf_text(e.buffer, e.game, arg);
    }
    // Skips both characters of the placeholder. Inserted text goes to out and is not scanned, so a
    // %d inside an argument stays as it is.
    pos = at + 2;
  }
  out.append(format, pos, std::string::npos);
  // Surplus arguments are reported only after this store, so the variable already holds the
  // finished text when the failure is thrown.
  Var::set_string(name, out);
  if (next != p.args.end()) throw Failure("SPRINTF: too many arguments");
}

void patch(context&, patch_env& e, const Tp::patch::PATCH_PRINT& p) { print_message(e.game, p.message); }
void patch(context& c, patch_env&, const Tp::patch::PATCH_READLN& p) { readln(c, p.var); }
void patch(context&, patch_env& e, const Tp::patch::PATCH_RANDOM_SEED& p) { random_seed(e.buffer, e.game, p.seed); }

void patch(context& c, patch_env& e, const Tp::patch::PATCH_IF& p) {
  if (eval_pe(e.buffer, e.game, p.condition) != 0)
    run(c, e, p.then_patches);
  else
    run(c, e, p.else_patches);
}

// The condition is evaluated again on the buffer as the body left it, so the body can end the loop
// through a variable or an edit. There is no limit on the number of passes.
void patch(context& c, patch_env& e, const Tp::patch::WHILE& p) {
  while (eval_pe(e.buffer, e.game, p.condition) != 0) run(c, e, p.body);
}

// The init patches run even when the condition is zero at once; body and step then do not run at
// all.
void patch(context& c, patch_env& e, const Tp::patch::FOR& p) {
  run(c, e, p.init);
  while (eval_pe(e.buffer, e.game, p.condition) != 0) {
    run(c, e, p.body);
    run(c, e, p.step);
  }
}

void patch(context& c, patch_env& e, const Tp::patch::PATCH_BASH_FOR& p) {
  for (const std::string& path : bash_for_files(p.folders)) {
    set_bash_for_variables(path);
    run(c, e, p.body);
  }
}

// The values are substituted before the first pass, so a body that changes a variable used in a
// later value does not alter that value.
void patch(context& c, patch_env& e, const Tp::patch::PATCH_FOR_EACH& p) {
  std::vector<std::string> values;
  for (const std::string& v : p.values) values.push_back(Var::get_string(v));
  const std::string name = eval_pe_str(p.var);
  for (const std::string& v : values) {
    Var::set_string(name, v);
    run(c, e, p.body);
  }
}

void patch(context& c, patch_env& e, const Tp::patch::PATCH_PHP_EACH& p) {
  const std::string array = Var::get_string(eval_pe_str(p.array));
  const std::string key = eval_pe_str(p.key_var);
  const std::string value = eval_pe_str(p.value_var);
  for (const auto& [index, v] : array_elements(array)) {
    set_php_each_variables(key, value, index, v);
    run(c, e, p.body);
  }
}

// Indices count from 0, so values a and b become elements 0 and 1. Each value is substituted just
// before it is stored and can refer to earlier elements. Elements beyond the new count are not
// cleared here.
void patch(context&, patch_env&, const Tp::patch::PATCH_DEFINE_ARRAY& p) {
  const std::string name = eval_pe_str(p.array);
  int i = 0;
  for (const std::string& v : p.values)
    Var::set_string(array_target(name, {std::to_string(i++)}), Var::get_string(v));
}

void patch(context&, patch_env&, const Tp::patch::DEFINE_ASSOCIATIVE_ARRAY& p) {
  define_associative_array(p.array, p.pairs);
}

void patch(context&, patch_env&, const Tp::patch::PATCH_CLEAR_ARRAY& p) {
  Var::clear_array(eval_pe_str(p.array));
}

// The actions are not given the buffer, which is why this kind counts as one that keeps it.
void patch(context& c, patch_env&, const Tp::patch::INNER_ACTION& p) { c.process_actions(p.actions); }

// The patches work on a local string that is dropped at the end, so only their side effects, such
// as variables they set, remain. The label shows the text before substitution.
void patch(context& c, patch_env& e, const Tp::patch::INNER_PATCH& p) {
  std::string inner = Var::get_string(p.buffer);
  c.process_patches("INNER_PATCH " + quoted_name(p.buffer), e.game, inner, p.patches);
}

// The result has its variables substituted once more before it is stored. If a patch throws, the
// target variable is not written.
void patch(context& c, patch_env& e, const Tp::patch::INNER_PATCH_SAVE& p) {
  std::string inner = Var::get_string(p.buffer);
  c.process_patches("INNER_PATCH_SAVE " + quoted_name(p.buffer), e.game, inner, p.patches);
  Var::set_string(p.var, Var::get_string(inner));
}

// A file the game lacks is skipped without a message. Otherwise the patches edit the loaded
// contents in memory, and this handler does not write them back.
void patch(context& c, patch_env& e, const Tp::patch::INNER_PATCH_FILE& p) {
  const std::string written = Arch::backslash_to_slash(p.file);
  const std::string name = Var::get_string(written);
  if (!exists_in_game(e.game, name)) return;
  auto [base, ext] = Util::split(name);
  std::string inner = Load::load_resource("INNER_PATCH_FILE", e.game, true, base, ext).first;
  c.process_patches("INNER_PATCH_FILE " + quoted_name(written), e.game, inner, p.patches);
}

}  // namespace Tpwork
