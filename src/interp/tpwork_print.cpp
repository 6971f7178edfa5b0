// The printed forms of the interpreter: expressions as TP2-like text (the
// --debug-value trace), the timing labels and keywords of actions and
// patches, and the quoted names of the buffers INNER_PATCH and its
// relatives work on.

#include <array>

#include "core/util.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"

namespace Tpwork {

namespace {

// Each operand gets its own parentheses, so nesting shows without precedence rules: a sum of 1 and
// the product of 2 and 3 prints as (1) + ((2) * (3)). The whole result is not wrapped; that is
// left to the caller.
std::string paren2(const char* op, const Tp::tp_pe& a, const Tp::tp_pe& b) {
  return Util::sprintf("(%s) %s (%s)", pe_to_str(a), op, pe_to_str(b));
}

// One overload per expression kind, with no catch-all, so a new kind needs its own line here.
// Operands are printed by going back through pe_to_str or pe_str_str, and the printer itself holds
// no state.
struct Printer {
  std::string operator()(const Tp::pe::One&) const { return "1"; }
  std::string operator()(const Tp::pe::BUFFER_LENGTH&) const { return "BUFFER_LENGTH"; }
  // Shows the atom's text, not its value: a variable named count prints as count, whatever it
  // holds.
  std::string operator()(const Tp::pe::Atom& x) const { return pe_str_str(x.string); }
  // Two flags give four keywords. With equal and ignore_case both set, for example, the result is
  // STRING_EQUAL_CASE.
  std::string operator()(const Tp::pe::STRING_COMPARE& x) const {
    return Util::sprintf("%s %s%s %s", pe_str_str(x.left), x.equal ? "STRING_EQUAL" : "STRING_COMPARE",
                         x.ignore_case ? "_CASE" : "", pe_str_str(x.right));
  }
  std::string operator()(const Tp::pe::STRING_MATCHES_REGEXP& x) const {
    return Util::sprintf("%s %s %s", pe_str_str(x.subject),
                         x.match_at_start ? "STRING_MATCHES_REGEXP" : "STRING_CONTAINS_REGEXP",
                         pe_str_str(x.pattern));
  }
  std::string operator()(const Tp::pe::NOT& x) const { return Util::sprintf("NOT (%s)", pe_to_str(x.operand)); }
  std::string operator()(const Tp::pe::PLUS& x) const { return paren2("+", x.left, x.right); }
  std::string operator()(const Tp::pe::MINUS& x) const { return paren2("-", x.left, x.right); }
  std::string operator()(const Tp::pe::TIMES& x) const { return paren2("*", x.left, x.right); }
  std::string operator()(const Tp::pe::DIVIDE& x) const { return paren2("/", x.left, x.right); }
  // The exponent is a fraction. A denominator of kind One is left out, so 2 to the power 3 prints
  // as (2) ** (3), while 8 to the power 1/3 prints as (8) ** ((1) (3)). The test looks at the
  // node's kind, not its value: an atom with the text 1 still gets the long form.
  std::string operator()(const Tp::pe::TIMESTIMES& x) const {
    if (x.denominator.is<Tp::pe::One>()) return paren2("**", x.base, x.numerator);
    return Util::sprintf("(%s) ** ((%s) (%s))", pe_to_str(x.base), pe_to_str(x.numerator),
                         pe_to_str(x.denominator));
  }
  std::string operator()(const Tp::pe::EQUALS& x) const { return paren2("=", x.left, x.right); }
  std::string operator()(const Tp::pe::AND& x) const { return paren2("AND", x.left, x.right); }
  std::string operator()(const Tp::pe::OR& x) const { return paren2("OR", x.left, x.right); }
  std::string operator()(const Tp::pe::GT& x) const { return paren2(">", x.left, x.right); }
  std::string operator()(const Tp::pe::GTE& x) const { return paren2(">=", x.left, x.right); }
  std::string operator()(const Tp::pe::LT& x) const { return paren2("<", x.left, x.right); }
  std::string operator()(const Tp::pe::LTE& x) const { return paren2("<=", x.left, x.right); }
  std::string operator()(const Tp::pe::BAND& x) const { return paren2("BAND", x.left, x.right); }
  std::string operator()(const Tp::pe::BOR& x) const { return paren2("BOR", x.left, x.right); }
  std::string operator()(const Tp::pe::BNOT& x) const { return Util::sprintf("BNOT (%s)", pe_to_str(x.operand)); }
  std::string operator()(const Tp::pe::BXOR& x) const { return paren2("BXOR", x.left, x.right); }
  std::string operator()(const Tp::pe::BLSL& x) const { return paren2("BLSL", x.left, x.right); }
  std::string operator()(const Tp::pe::BLSR& x) const { return paren2("BLSR", x.left, x.right); }
  std::string operator()(const Tp::pe::BASR& x) const { return paren2("BASR", x.left, x.right); }
  std::string operator()(const Tp::pe::ABS& x) const { return Util::sprintf("ABS (%s)", pe_to_str(x.operand)); }
  std::string operator()(const Tp::pe::RANDOM& x) const {
    return Util::sprintf("RANDOM((%s) (%s))", pe_to_str(x.low), pe_to_str(x.high));
  }
  std::string operator()(const Tp::pe::STRING_LENGTH& x) const {
    return Util::sprintf("STRING_LENGTH (%s)", pe_str_str(x.string));
  }
  std::string operator()(const Tp::pe::FILE_CONTAINS_EVALUATED& x) const {
    return Util::sprintf("FILE_CONTAINS_EVALUATED(%s %s)", pe_str_str(x.file), pe_str_str(x.pattern));
  }
  std::string operator()(const Tp::pe::QUESTION& x) const {
    return Util::sprintf("(%s) ? (%s) : (%s)", pe_to_str(x.condition), pe_to_str(x.then_value),
                         pe_to_str(x.else_value));
  }
  std::string operator()(const Tp::pe::MOD_IS_INSTALLED& x) const {
    return Util::sprintf("MOD_IS_INSTALLED ~%s~ #%d", x.tp2_file, x.component);
  }
  std::string operator()(const Tp::pe::GAME_IS& x) const {
    return Util::sprintf("%s ~%s~", x.is_game_is ? "GAME_IS" : "ENGINE_IS", x.names);
  }
  std::string operator()(const Tp::pe::VARIABLE_IS_SET& x) const {
    return "VARIABLE_IS_SET " + pe_str_str(x.variable);
  }
  // Both parts are put in directly rather than through pe_str_str, unlike the operands of most
  // string tests here.
  std::string operator()(const Tp::pe::IDS_OF_SYMBOL& x) const {
    return Util::sprintf("IDS_OF_SYMBOL (%s %s)", x.ids_file, x.symbol);
  }
  // Exactly one of string and translation is expected. With a string, the output has __ in place
  // of the text searched for; with a translation, it shows the expression and the second member of
  // the pair. Both or neither gives INTERNAL ERROR, so the trace goes on instead of throwing.
  std::string operator()(const Tp::pe::STATE_WHICH_SAYS& x) const {
    if (x.string && !x.translation) return "STATE_WHICH_SAYS __ FROM " + x.dlg_file;
    if (x.translation && !x.string)
      return Util::sprintf("STATE_WHICH_SAYS (%s) IN %s FROM %s", pe_to_str(x.translation->first),
                           x.translation->second, x.dlg_file);
    return "INTERNAL ERROR";
  }
  std::string operator()(const Tp::pe::IS_AN_INT& x) const { return "IS_AN_INT " + pe_str_str(x.string); }
  std::string operator()(const Tp::pe::FILE_MD5& x) const { return "FILE_MD5 " + pe_str_str(x.file); }
  std::string operator()(const Tp::pe::FILE_EXISTS& x) const { return "FILE_EXISTS " + pe_str_str(x.file); }
  std::string operator()(const Tp::pe::FILE_IS_IN_COMPRESSED_BIF& x) const {
    return "FILE_IS_IN_COMPRESSED_BIF " + pe_str_str(x.file);
  }
  std::string operator()(const Tp::pe::FILE_EXISTS_IN_GAME& x) const {
    return "FILE_EXISTS_IN_GAME " + pe_str_str(x.file);
  }
  std::string operator()(const Tp::pe::FILE_SIZE& x) const {
    return Util::sprintf("FILE_SIZE %s %d", pe_str_str(x.file), x.size);
  }
  std::string operator()(const Tp::pe::FILE_CONTAINS& x) const {
    return Util::sprintf("FILE_CONTAINS %s %s", pe_str_str(x.file), pe_str_str(x.pattern));
  }
};

// Timing labels by action kind, in declaration order.
const std::array<std::string, 58>& action_labels() {
  // Looked up by the action's variant index, so the order is binding: index 10 must be COPY. A
  // kind added in the middle needs its label at the same place and a larger array size. Too few
  // entries would still compile, leaving empty labels at the end. The elements are std::string
  // because action_to_str returns references to them.
  static const std::array<std::string, 58> labels = {
      "CLEAR_MEMORY", "CLEAR_IDS_MAP", "SILENT", "VERBOSE", "ACTION_BASH_FOR", "ACTION_DEFINE_ARRAY",
      "ACTION_PHP_EACH", "ACTION_FOR_EACH", "ACTION_READLN", "COPY_ALL_GAM_FILES", "COPY", "COPY_LARGE",
      "COPY_RANDOM", "RANDOM_SEED", "COMPILE", "LAUNCH_ACTION_MACRO", "REINCLUDE", "INCLUDE", "LOAD_TRA",
      "<<<<<<<<", "GET_FILE_ARRAY", "DEFINE_ACTION_MACRO", "DEFINE_PATCH_MACRO", "BIFF", "MKDIR", "OUTER_FOR",
      "OUTER_INNER_PATCH", "OUTER_INNER_PATCH_SAVE", "OUTER_SET", "OUTER_SPRINT", "OUTER_TEXT_SPRINT",
      "ACTION_DEFINE_ASSOCIATIVE_ARRAY", "OUTER_WHILE", "REQUIRE_FILE", "FORBID_FILE", "APPEND", "APPEND_COL",
      "SET_COL", "EXTEND_TOP", "EXTEND_BOTTOM", "AT_EXIT", "AT_INTERACTIVE_EXIT", "AT_UNINSTALL",
      "AT_INTERACTIVE_UNINSTALL", "AT_NOW", "AT_INTERACTIVE_NOW", "ADD_KIT", "COPY_KIT", "ADD_MUSIC",
      "ADD_PROJECTILE", "ADD_SPELL", "STRING_SET", "STRING_SET_EVALUATE", "STRING_SET_RANGE", "FAIL",
      "PATCH_PRINT", "PATCH_IF", "UNINSTALL"};
  return labels;
}

// Keywords by patch kind, in declaration order (the kinds with two
// keywords are told apart in patch_keyword).
const std::array<const char*, 97>& patch_names() {
  // Also looked up by variant index; EVALUATE_BUFFER, for example, has to stay at index 10. The
  // size must grow with the list, since a short list compiles and leaves null pointers at the end,
  // which patch_keyword cannot turn into a std::string.
  static const std::array<const char*, 97> names = {
      "PATCH_SILENT", "PATCH_VERBOSE", "REMOVE_KNOWN_SPELLS", "REMOVE_MEMORIZED_SPELLS", "REMOVE_CRE_EFFECTS",
      "REMOVE_CRE_ITEMS", "COMPILE_BAF_TO_BCS", "DECOMPILE_BCS_TO_BAF", "COMPILE_D_TO_DLG",
      "DECOMPILE_DLG_TO_D", "EVALUATE_BUFFER", "PATCH_BASH_FOR", "PATCH_CLEAR_ARRAY", "PATCH_DEFINE_ARRAY",
      "DEFINE_ASSOCIATIVE_ARRAY", "PATCH_PHP_EACH", "PATCH_FOR_EACH", "SAY", "SAY_EVALUATED", "REPLACE",
      "REPLACE_TEXTUALLY", "REPLACE_EVALUATE", "REPLACE_BCS_BLOCK", "REPLACE_BCS_BLOCK_REGEXP",
      "APPLY_BCS_PATCH", "WRITE_BYTE", "WRITE_SHORT", "WRITE_LONG", "GET_STRREF", "READ_ASCII", "READ_STRREF",
      "READ_BYTE", "READ_SBYTE", "READ_SSHORT", "READ_SHORT", "READ_LONG", "READ_SLONG", "PATCH_READLN",
      "GET_OFFSET_ARRAY", "GET_OFFSET_ARRAY2", "LAUNCH_PATCH_MACRO", "ADD_KNOWN_SPELL", "ADD_MEMORIZED_SPELL",
      "READ_2DA_ENTRY", "READ_2DA_ENTRIES_NOW", "READ_2DA_ENTRY_FORMER", "COUNT_2DA_ROWS", "COUNT_2DA_COLS",
      "COUNT_REGEXP_INSTANCES", "DESCRIBE_ITEM", "PATCH_PRINT", "SPRINT", "SPRINTF", "TEXT_SPRINT", "SPACES",
      "QUOTE", "TO_LOWER", "TO_UPPER", "SNPRINT", "WRITE_ASCII", "WRITE_ASCII_TERMINATED", "INSERT_BYTES",
      "DELETE_BYTES", "SET", "SET_IDS_SYMBOL_OF_INT", "WHILE", "FOR", "PATCH_IF", "PATCH_REINCLUDE",
      "PATCH_INCLUDE", "PATCH_RANDOM_SEED", "INNER_ACTION", "INNER_PATCH", "INNER_PATCH_FILE",
      "INNER_PATCH_SAVE", "INSERT_2DA_ROW", "SET_2DA_ENTRY", "SET_2DA_ENTRY_LATER", "SET_2DA_ENTRIES_NOW",
      "REMOVE_2DA_ROW", "PRETTY_PRINT_2DA", "EDIT_SAV_FILE", "ADD_MAP_NOTE", "PATCH_GAM", "ADD_CRE_ITEM",
      "REPLACE_CRE_ITEM", "ADD_STORE_ITEM", "REMOVE_CRE_ITEM", "SET_BG2_PROFICIENCY", "REMOVE_KNOWN_SPELL",
      "REMOVE_MEMORIZED_SPELL", "REMOVE_STORE_ITEM", "EXTEND_MOS", "WRITE_FILE", "APPEND_FILE", "DECOMPRESS",
      "COMPRESS"};
  return names;
}

// The part of the keyword that names the destination, as in COMPRESS_INTO_VAR. The last return
// serves whatever is neither IntoVar nor IntoFile, so a further target kind would need its own
// test above it.
const char* target_suffix(const Tp::compress_target& t) {
  if (std::holds_alternative<Tp::IntoVar>(t)) return "_INTO_VAR";
  if (std::holds_alternative<Tp::IntoFile>(t)) return "_INTO_FILE";
  return "_REPLACE_FILE";
}

}  // namespace

// Printing evaluates nothing, so tracing an expression draws no random number and reads no file.
// The recursion goes as deep as the expression is nested.
std::string pe_to_str(const Tp::tp_pe& e) { return e.visit(Printer{}); }

// Wrappers print as keywords from the outside in, such as LOWERCASE EVALUATE_BUFFER name. Plain
// text gets neither quotes nor escapes, so blanks inside it look the same as those between
// operands.
std::string pe_str_str(const Tp::tp_pe_str& s) {
  return s.visit(Tp::overloaded{
      [](const Tp::str::Plain& x) { return x.text; },
      [](const Tp::str::EVALUATE_BUFFER& x) { return "EVALUATE_BUFFER " + pe_str_str(x.inner); },
      [](const Tp::str::LOWERCASE& x) { return "LOWERCASE " + pe_str_str(x.inner); },
      [](const Tp::str::UPPERCASE& x) { return "UPPERCASE " + pe_str_str(x.inner); },
      [](const Tp::str::DOLLARS& x) {
        // A blank goes before each index, including the first: array a with indices 1 and b gives
        // $a( 1 b), and an array without indices gives $a().
        std::string s = "$" + pe_str_str(x.array) + "(";
        for (const Tp::tp_pe_str& i : x.indices) s += " " + pe_str_str(i);
        return s + ")";
      },
  });
}

// Returns a reference to a static string, so a lookup copies nothing and the reference stays valid
// after the call. GET_FILE_ARRAY is the one kind whose label also depends on a field.
const std::string& action_to_str(const Tp::tp_action& a) {
  // Static because a reference to it is returned; an ordinary local would be gone by the time the
  // caller used it.
  static const std::string directory_array = "GET_DIRECTORY_ARRAY";
  if (const auto* g = a.get_if<Tp::action::GET_FILE_ARRAY>(); g && g->directories) return directory_array;
  return action_labels()[a.index()];
}

// Gives the keyword as written in the TP2 source, where action_to_str gives a coarser timing
// label: a COPY_EXISTING action is timed under COPY. Kinds with no test of their own fall through
// to that label.
std::string action_keyword(const Tp::tp_action& a) {
  // The regexp flag is tested first and decides the keyword whatever existing holds.
  if (const auto* c = a.get_if<Tp::action::COPY>())
    return c->spec.regexp ? "COPY_EXISTING_REGEXP" : c->spec.existing ? "COPY_EXISTING" : "COPY";
  if (const auto* x = a.get_if<Tp::action::APPEND>()) return x->in_game ? "APPEND" : "APPEND_OUTER";
  if (const auto* x = a.get_if<Tp::action::EXTEND_TOP>()) return x->regexp ? "EXTEND_TOP_REGEXP" : "EXTEND_TOP";
  if (const auto* x = a.get_if<Tp::action::EXTEND_BOTTOM>())
    return x->regexp ? "EXTEND_BOTTOM_REGEXP" : "EXTEND_BOTTOM";
  // The label table has no entry spelled like these four keywords; it holds names such as
  // OUTER_INNER_PATCH and PATCH_PRINT instead. Without these tests a message would show a timing
  // label the script's author never wrote.
  if (a.is<Tp::action::OUTER_PATCH>()) return "OUTER_PATCH";
  if (a.is<Tp::action::OUTER_PATCH_SAVE>()) return "OUTER_PATCH_SAVE";
  if (a.is<Tp::action::PRINT>()) return "PRINT";
  if (a.is<Tp::action::ACTION_IF>()) return "ACTION_IF";
  return action_to_str(a);
}

// Returns by value because some keywords are put together from two parts. The kinds tested here
// never reach the table, so their entries there only hold the positions of those that follow. Both
// dispatchers use the result to name a patch they cannot run.
std::string patch_keyword(const Tp::tp_patch& p) {
  // The presence of a fallback file, not a separate flag, tells the two forms apart.
  if (const auto* x = p.get_if<Tp::patch::APPLY_BCS_PATCH>())
    return x->copy_file ? "APPLY_BCS_PATCH_OR_COPY" : "APPLY_BCS_PATCH";
  if (const auto* x = p.get_if<Tp::patch::WRITE_ASCII>())
    return x->evaluate ? "WRITE_EVALUATED_ASCII" : "WRITE_ASCII";
  if (const auto* x = p.get_if<Tp::patch::WRITE_FILE>()) return x->insert ? "INSERT_FILE" : "WRITE_FILE";
  if (const auto* x = p.get_if<Tp::patch::APPEND_FILE>())
    return x->evaluate ? "APPEND_FILE_EVALUATE" : "APPEND_FILE";
  // The explicit std::string is needed because two C strings cannot be joined with +.
  if (const auto* x = p.get_if<Tp::patch::Decompress>()) return std::string("DECOMPRESS") + target_suffix(x->target);
  if (const auto* x = p.get_if<Tp::patch::Compress>()) return std::string("COMPRESS") + target_suffix(x->target);
  return patch_names()[p.index()];
}

// Builds the exception but does not throw it; callers write throw not_available(...), which lets
// the compiler see that the path ends there. For READ_BYTE the message is READ_BYTE is not
// available in this build.
Failure not_available(const std::string& keyword) {
  return Failure(keyword + " is not available in this build");
}

// Makes a one-line, printable ASCII form of any text, for use in labels. It works byte by byte, so
// a character that takes several bytes becomes several escapes: the UTF-8 bytes 195 and 169 print
// as \195\169. Empty text gives just the two quotes.
std::string quoted_name(const std::string& text) {
  std::string s = "\"";
  // Unsigned, so bytes from 128 up keep their positive value; as a signed char, 195 would be
  // printed as -61.
  for (unsigned char ch : text) {
    // The backslash is escaped as well as the quote, so a backslash followed by n in the text
    // cannot be mistaken for the escape of a line feed.
    if (ch == '"' || ch == '\\') {
      s += '\\';
      s += static_cast<char>(ch);
    } else if (ch == '\n') {
      // Line feed and tab need their tests before the range test below, which would otherwise
      // print them as \010 and \009.
      s += "\\n";
    } else if (ch == '\t') {
      s += "\\t";
    } else if (ch < 32 || ch > 126) {
      // The number is decimal, padded to three digits, not octal as in C: a carriage return, byte
      // 13, prints as \013.
      s += Util::sprintf("\\%03d", static_cast<int>(ch));
    } else {
      s += static_cast<char>(ch);
    }
  }
  return s + "\"";
}

}  // namespace Tpwork
