// Trigger and action texts of D files, checked by the script compiler
// while the D parse runs, and printed back in its canonical form.

#include "core/load.h"
#include "core/util_parse.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "scripts/dparser.h"

namespace Dparser {

namespace {

// The text (held by `lb`) compiled as a trigger or an action list and
// printed back for the current game.
std::string compiled_and_printed(const std::string& text, bool triggers, Lexbuf& lb) {
  std::string out;
  out.reserve(text.size());
  if (triggers) {
    const std::vector<Bcs::trigger> list = Bafparser::trigger_list(Baflexer::initial, lb);
    Bcs::print_script_text(Load::the_game(), Bcs::output_target::ToBuffer(out), Bcs::Triggers{list}, false);
  } else {
    const std::vector<Bcs::action> list = Bafparser::action_list(Baflexer::initial, lb);
    Bcs::print_script_text(Load::the_game(), Bcs::output_target::ToBuffer(out), Bcs::Actions{list}, false);
  }
  return out;
}

// The inner parse runs in a context of its own that continues the D file's
// position, so its reports point into the D file (as warnings).
std::string verify(const std::string& text, bool triggers) {
  const Util::parse_context& outer = Util::the_context();
  const std::string name = Util::sprintf(triggers ? "trigger list near line %d, column %d of %s"
                                                  : "action list near line %d, column %d of %s",
                                         outer.line, outer.column, outer.file);
  Util::Context_scope scope(Util::lex_init_from_internal_string(name, text));
  try {
    return compiled_and_printed(text, triggers, scope.lexbuf());
  } catch (const Varnu_error& e) {
    Util::log_and_print(triggers ? "WARNING: cannot verify trigger ~%s~: %s\n" : "WARNING: cannot verify action ~%s~: %s\n",
                        text, e.printed());
    Util::set_errors_here();
    return text;
  }
}

}  // namespace

std::string verify_trigger_list(const std::string& text) { return verify(text, true); }
std::string verify_action_list(const std::string& text) { return verify(text, false); }

}  // namespace Dparser
