// Trigger and action texts of D files, checked by the script compiler
// while the D parse runs, and printed back in its canonical form.

#include "core/util_parse.h"
#include "scripts/dparser.h"

namespace Dparser {

namespace {

// The text parsed as a trigger (action) list and printed back.
std::string check_with_script_compiler(const std::string& /*text*/, bool /*triggers*/) {
  throw Failure("the script compiler is not in this build");
}

std::string verify(const std::string& text, bool triggers) {
  const Util::parse_context& outer = Util::the_context();
  const std::string name = Util::sprintf(triggers ? "trigger list near line %d, column %d of %s"
                                                  : "action list near line %d, column %d of %s",
                                         outer.line, outer.column, outer.file);
  Util::Context_scope scope(Util::lex_init_from_internal_string(name, text));
  try {
    return check_with_script_compiler(text, triggers);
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
