// The builders of the TP2 grammars' forms.

#include "tp2/tp_build.h"

#include "core/arch.h"
#include "core/util.h"
#include "core/util_parse.h"

namespace Tp {

namespace {
// The effects object that the builders below report to, or null when no Parse_effects_scope is
// active. It is a borrowed pointer: nothing here deletes it, so the object given to a scope has to
// outlive that scope. It is one plain variable for the whole program, not one per thread.
Parse_effects* current_effects = nullptr;
}  // namespace

// Picks the receiver of a parse's side effects: the object of the innermost active scope, else the
// fallback. Builders call this afresh each time instead of keeping the reference, so they follow a
// change of scope at once.
Parse_effects& parse_effects() {
  // Constructed the first time control gets here, even if a scope is active and the object goes
  // unused. After that the same instance serves each call made outside a scope.
  static Program_effects program;
  return current_effects ? *current_effects : program;
}

// The initializer saves the previous pointer before the body overwrites it, which is what makes
// scopes nest. With scope A active, opening B saves A's object, and closing B brings it back.
Parse_effects_scope::Parse_effects_scope(Parse_effects& e) : saved_(current_effects) {
  current_effects = &e;
}
// Restores whatever was current when this scope opened, possibly null. Scopes must therefore end
// in the reverse order of their creation, as local variables do; ending an outer one first would
// leave the inner one to reinstate a stale pointer.
Parse_effects_scope::~Parse_effects_scope() { current_effects = saved_; }

namespace build {

namespace {

// Used where the grammar hands over a number as text but the node stores an int. The conversion
// runs while the node is being built, so the original spelling is not kept in the tree.
int to_int(const std::string& text) { return Util::my_int_of_string(text); }

// get_pe_int takes the digits as text, hence the detour: 56 becomes "56" and then a constant
// expression node.
tp_pe integer(int n) { return get_pe_int(std::to_string(n)); }

// N is deduced from the braced list at the call, so integers({1, 2, 3}) gives an array of three.
// An entry too many or too few in one of the tables below then changes the array type and fails to
// compile against the declared return type.
template <std::size_t N>
std::array<tp_pe, N> integers(const int (&ns)[N]) {
  // The index pack expands to integer(ns[0]), integer(ns[1]) and so on inside one braced
  // initializer. The array is filled directly, in order, with no need to default-construct tp_pe
  // elements first.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<tp_pe, N>{integer(ns[I])...};
  }
  (std::make_index_sequence<N>());
}

// Common end of the three COPY builders, action_copy, action_copy_existing and
// action_copy_existing_regexp. They differ only in the leading flags; three adjacent bools convert
// silently into one another, so keep the order existing, regexp, glob at each call.
copy_spec make_copy_spec(bool existing, bool regexp, bool glob, backup_option b,
                         const str_pairs& files, const list<tp_patch>& patches,
                         const list<tp_when>& conditions) {
  copy_spec s;
  s.existing = existing;
  s.regexp = regexp;
  s.glob = glob;
  s.files = files;
  s.patches = patches;
  s.conditions = conditions;
  // One backup_option spreads over two fields. none gives backup true and inlined false, plus
  // gives false and false, minus gives true and true. The pair false and true cannot arise here.
  s.backup = b != backup_option::plus;
  // Set the same for each kind of copy; no builder in this group takes an operand for it.
  s.defer_write = false;
  s.inlined = b == backup_option::minus;
  return s;
}

// The 25STWEAP.2DA entries of ADD_KIT: the text cut at every run of blanks
// and tabs, no empty pieces at the ends, "$" standing for an empty entry.
text_list stweap_entries(const std::string& t) {
  // Example: "4  $ 2" gives the three entries "4", an empty one, and "2". The text "$" is replaced
  // only when it is a whole piece, so "a$" stays as it is. A text that is empty or all blanks
  // gives an empty list.
  std::vector<std::string> pieces;
  std::size_t i = 0;
  // At the top of each pass, i is at the start of the text or just past the last piece taken. Only
  // the space and the tab separate pieces; a line break would become part of a piece.
  while (i < t.size()) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) i++;
    // Reached when the text ends in blanks. Without this exit, "a " would yield "a" and then a
    // second, empty piece, which could not be told from a "$" entry.
    if (i == t.size()) break;
    // t[i] is not a blank here, so j moves at least one step. The piece is never empty and the
    // outer loop is sure to advance.
    std::size_t j = i;
    while (j < t.size() && t[j] != ' ' && t[j] != '\t') j++;
    std::string piece = t.substr(i, j - i);
    pieces.push_back(piece == "$" ? std::string() : piece);
    i = j;
  }
  // Pieces are gathered in a vector because they are found front to back, whereas cons adds at the
  // head; the list is made from them in one go at the end.
  return text_list::from(pieces);
}

// Keeps the field order for ADD_CRE_ITEM and REPLACE_CRE_ITEM in one place. The last flag is
// one_handed, so true means that the two-handed option was absent, the sense in which
// two_handed_none and two_handed answer.
cre_item_spec make_cre_item(const std::string& item, const tp_pe& charge1, const tp_pe& charge2,
                            const tp_pe& charge3, const std::string& flags,
                            const std::string& slots, bool equip, bool one_handed) {
  return cre_item_spec{item, charge1, charge2, charge3, flags, slots, equip, one_handed};
}

}  // namespace

// ---------------------------------------------------------------------------
// Files

tp_parse_result start_tp(const tp_file& f) { return Tp2File{f}; }
tp_parse_result start_tpp(const list<tp_patch>& patches) { return TppFile{patches}; }
tp_parse_result start_tpa(const list<tp_action>& actions) { return TpaFile{actions}; }

// The backup path is stored twice, first exactly as written and then as returned by
// Arch::backslash_to_slash. A change to how the path is read has to keep both fields in step.
tp_file tp_file_of(const std::string& backup, const std::string& author, const list<tp_flag>& flags,
                   const list<tp_lang>& languages, const list<tp_mod>& mods) {
  return tp_file{backup, Arch::backslash_to_slash(backup), author, flags, languages, mods};
}

// ---------------------------------------------------------------------------
// String-table strings

std::string lse_string(const std::string& text) { return text; }
// Joins with no separator and puts the new piece in front, since rest already holds what follows
// it. For "ab" joined to "cd" the result is "abcd".
std::string lse_string_concat(const std::string& text, const std::string& rest) {
  return text + rest;
}

// A string with a single text: the same text and sound fill both the male and the female slots, so
// users of the value need no special case for a missing female version.
Dlg::tlk_string lse(const std::string& text, const std::string& sound) {
  Dlg::tlk_string s = make_lse_internal(text, sound, text, sound);
  // Literal strings are reported to the current effects before they are handed back. This happens
  // as the node is built, not when the finished tree is carried out, so the intended scope has to
  // be open by then.
  parse_effects().literal(s);
  return s;
}

// Same path as lse, with separate texts and sounds for the two versions. The whole string is
// reported once, not once for each version.
Dlg::tlk_string lse_female(const std::string& male, const std::string& male_sound,
                           const std::string& female, const std::string& female_sound) {
  Dlg::tlk_string s = make_lse_internal(male, male_sound, female, female_sound);
  parse_effects().literal(s);
  return s;
}

// A bare index into the string table. There is no text to register, so this builder leaves
// parse_effects alone.
Dlg::tlk_string lse_string_ref(int n) { return Dlg::TlkIndex{n}; }
// Resolved through the effects object that is current when the builder runs, so the same number
// can give different strings under different scopes. Whatever translations it needs must be in
// place before the parse reaches the reference.
Dlg::tlk_string lse_trans_ref(int n) { return parse_effects().translation(n); }
// The tree keeps only the index n; the pairing of n with its text goes to the effects object and
// nowhere else. If s came from lse or lse_female, it has also been reported as a literal already.
Dlg::tlk_string lse_forced(int n, const Dlg::tlk_string& s) {
  parse_effects().force_string(n, s);
  return Dlg::TlkIndex{n};
}
// A missing sound is an empty name, not an optional, so it can go straight into lse and
// lse_female.
std::string sound_none() { return {}; }
std::string sound(const std::string& name) { return name; }

// ---------------------------------------------------------------------------
// File flags

list<tp_flag> flag_list_nil() { return {}; }
// Flags arrive as optionals because some forms leave nothing in the tree. An absent flag returns
// rest unchanged: prepending nothing to a list of two flags leaves those two, with no placeholder.
list<tp_flag> flag_list_cons(const std::optional<tp_flag>& flag, const list<tp_flag>& rest) {
  return flag ? cons(*flag, rest) : rest;
}
std::optional<tp_flag> flag_version(const Dlg::tlk_string& version) {
  return tp_flag(flag::VERSION{version});
}
std::optional<tp_flag> flag_auto_tra(const std::string& path) {
  return tp_flag(flag::AUTO_TRA{path});
}
std::optional<tp_flag> flag_no_if_eval_bug() { return tp_flag(flag::NO_IF_EVAL_BUG{}); }
std::optional<tp_flag> flag_menu_style(const std::string& style) {
  return tp_flag(flag::MENU_STYLE{style});
}
std::optional<tp_flag> flag_ask_every_component() { return tp_flag(flag::ASK_EVERY_COMPONENT{}); }
// The actions are stored in the flag as they are; building the flag does not run them.
std::optional<tp_flag> flag_always(const list<tp_action>& actions) {
  return tp_flag(flag::ALWAYS{actions});
}
// Makes the file-level form of the macro definition. action_define_action_macro takes the same
// three operands but yields an action node, so the two belong to different lists of the tree.
std::optional<tp_flag> flag_define_action_macro(const std::string& name,
                                                const list<tp_local_decl>& locals,
                                                const list<tp_action>& body) {
  return tp_flag(flag::DEFINE_ACTION_MACRO{name, locals, body});
}
std::optional<tp_flag> flag_define_patch_macro(const std::string& name,
                                               const list<tp_local_decl>& locals,
                                               const list<tp_patch>& body) {
  return tp_flag(flag::DEFINE_PATCH_MACRO{name, locals, body});
}
std::optional<tp_flag> flag_load(const text_list& macros) { return tp_flag(flag::LOAD{macros}); }
// The one flag builder that returns nullopt: the levels go to the current effects at once and
// flag_list_cons then drops the flag. A later walk over the flag list will not find it.
std::optional<tp_flag> flag_modder(const str_pairs& levels) {
  parse_effects().modder(levels);
  return std::nullopt;
}
// Relies on its caller for the case: the list is stored untouched, and upper_list_cons is the
// builder that raises each entry. Passing a list from string_list_cons would keep the case as
// written.
std::optional<tp_flag> flag_allow_missing(const text_list& upper_cased) {
  return tp_flag(flag::ALLOW_MISSING{upper_cased});
}
// Maps the written style to a Load::script_style while parsing, so an unknown name is reported
// here and not when the tree is used. Several spellings share a value: "bg2" is raised to "BG2"
// and gives BG, just as "BG1" does.
std::optional<tp_flag> flag_script_style(const std::string& style) {
  std::string s = Util::uppercase(style);
  // Left without a value until a branch sets it. The last branch sets nothing, so the return below
  // depends on Util::parse_error not coming back.
  Load::script_style st;
  if (s == "BG" || s == "BG1" || s == "BG2")
    st = Load::script_style::BG;
  else if (s == "IWD" || s == "IWD1")
    st = Load::script_style::IWD1;
  else if (s == "IWD2")
    st = Load::script_style::IWD2;
  else if (s == "PST")
    st = Load::script_style::PST;
  else
    Util::parse_error("unknown SCRIPT_STYLE");
  return tp_flag(flag::SCRIPT_STYLE{st});
}
std::optional<tp_flag> flag_readme(const std::string& file) { return tp_flag(flag::README{file}); }
text_list upper_list_nil() { return {}; }
// Raises the case of the new entry only; the entries in rest had theirs raised when they were
// added.
text_list upper_list_cons(const std::string& text, const text_list& rest) {
  return cons(Util::uppercase(text), rest);
}

// ---------------------------------------------------------------------------
// Languages and components

list<tp_lang> lang_list_nil() { return {}; }
// One language is a name, a folder and its own list of files. The files stay grouped in their
// tp_lang and are not merged with those of the languages in rest.
list<tp_lang> lang_list_cons(const std::string& name, const std::string& folder,
                             const text_list& tra_files, const list<tp_lang>& rest) {
  return cons(tp_lang{name, folder, tra_files}, rest);
}
list<tp_mod> mod_list_nil() { return {}; }
list<tp_mod> mod_list_cons(const tp_mod& mod, const list<tp_mod>& rest) { return cons(mod, rest); }
// The node stores actions before flags, the reverse of the order in which the parameters come.
tp_mod tp_mod_of(const Dlg::tlk_string& name, const list<tp_mod_flag>& flags,
                 const list<tp_action>& actions) {
  return tp_mod{name, actions, flags};
}
list<tp_mod_flag> mod_flag_list_nil() { return {}; }
list<tp_mod_flag> mod_flag_list_cons(const tp_mod_flag& flag, const list<tp_mod_flag>& rest) {
  return cons(flag, rest);
}
// The four SUBCOMPONENT builders fill one node type. With no condition written, pe::One stands in
// as a constant condition, so the code that reads the node always has an expression to evaluate.
// The final bool marks the forced forms.
tp_mod_flag mod_flag_subcomponent(const Dlg::tlk_string& group) {
  return mod_flag::SUBCOMPONENT{group, pe::One{}, false};
}
tp_mod_flag mod_flag_forced_subcomponent(const Dlg::tlk_string& group) {
  return mod_flag::SUBCOMPONENT{group, pe::One{}, true};
}
tp_mod_flag mod_flag_subcomponent_if(const Dlg::tlk_string& group, const tp_pe& condition) {
  return mod_flag::SUBCOMPONENT{group, condition, false};
}
// Both variations at once: the written condition in place of pe::One, and true for forced.
tp_mod_flag mod_flag_forced_subcomponent_if(const Dlg::tlk_string& group, const tp_pe& condition) {
  return mod_flag::SUBCOMPONENT{group, condition, true};
}
tp_mod_flag mod_flag_no_log_record() { return mod_flag::NO_LOG_RECORD{}; }
tp_mod_flag mod_flag_deprecated(const Dlg::tlk_string& message) {
  return mod_flag::DEPRECATED{message};
}
// The number is converted here, so the flag carries an int that can be compared directly with
// other component numbers.
tp_mod_flag mod_flag_designated(const std::string& number) {
  return mod_flag::DESIGNATED{to_int(number)};
}
// Only the component is turned into an int; the file name stays text. mod_flag_forbid_component
// takes the same operands in the same order and differs only in the node type, so a mix-up of the
// two would still compile.
tp_mod_flag mod_flag_require_component(const std::string& tp2_file, const std::string& component,
                                       const Dlg::tlk_string& message) {
  return mod_flag::REQUIRE_COMPONENT{tp2_file, to_int(component), message};
}
tp_mod_flag mod_flag_install_by_default() { return mod_flag::INSTALL_BY_DEFAULT{}; }
tp_mod_flag mod_flag_forbid_component(const std::string& tp2_file, const std::string& component,
                                      const Dlg::tlk_string& message) {
  return mod_flag::FORBID_COMPONENT{tp2_file, to_int(component), message};
}
// Unlike the SUBCOMPONENT forms, the condition has no default here: it is a required operand,
// stored unevaluated beside the message to show.
tp_mod_flag mod_flag_require_predicate(const tp_pe& condition, const Dlg::tlk_string& message) {
  return mod_flag::REQUIRE_PREDICATE{condition, message};
}
tp_mod_flag mod_flag_group(const Dlg::tlk_string& group) { return mod_flag::GROUP{group}; }

// ---------------------------------------------------------------------------
// Options

bool evaluate_none() { return false; }
bool evaluate() { return true; }
text_list using_none() { return {}; }
text_list using_files(const text_list& files) { return files; }
// Absence of a sign is a state of its own here, not the same as plus or minus. make_copy_spec
// turns the three states into its two bools.
backup_option backup_none() { return backup_option::none; }
backup_option backup_plus() { return backup_option::plus; }
backup_option backup_minus() { return backup_option::minus; }
// Inverted on purpose of use: the value answers the no_plus parameters of action_copy_large and
// patch_add_store_item, so leaving the plus out gives true and writing it gives false.
bool plus_none() { return true; }
bool plus() { return false; }
bool equip_none() { return false; }
bool equip() { return true; }
// Also inverted, because the item builders take one_handed. Leaving the option out gives true,
// writing it gives false; equip just above has the ordinary sense.
bool two_handed_none() { return true; }
bool two_handed() { return false; }
bool glob_none() { return false; }
bool glob() { return true; }
// Lets a plain reference number stand where an expression is wanted: 42 becomes the constant
// expression 42. The companion builder passes a real expression through, so both alternatives end
// as a tp_pe.
tp_pe string_ref_or_pe_ref(int n) { return integer(n); }
tp_pe string_ref_or_pe_exp(const tp_pe& e) { return e; }
list<str_reg> str_reg_list_nil() { return {}; }
// exact_match has three states here too: nullopt when nothing was written, true and false for the
// two explicit forms. The default is left for the reader of the str_reg to choose.
list<str_reg> str_reg_list_cons(const std::string& folder, const std::optional<bool>& exact_match,
                                const std::string& pattern, const list<str_reg>& rest) {
  return cons(str_reg{folder, exact_match, pattern}, rest);
}
// Three states: nullopt for nothing written, true for sensitive, false for insensitive. Do not
// collapse nullopt into false, or an omitted option could no longer be told from an explicit one.
std::optional<bool> case_none() { return std::nullopt; }
std::optional<bool> case_sensitive() { return true; }
std::optional<bool> case_insensitive() { return false; }
// The same optional type as the case option but another meaning: true asks for an exact match,
// false for evaluation as a regular expression. The compiler will not notice the two being
// exchanged, so builders that take both keep the case first.
std::optional<bool> match_none() { return std::nullopt; }
std::optional<bool> exact_match() { return true; }
std::optional<bool> evaluate_regexp() { return false; }
bool null_none() { return false; }
bool null_terminated() { return true; }
// An omitted position and an explicit first give the same empty value, so the node does not record
// which was written.
store_position store_none() { return {}; }
store_position store_first() { return {}; }
// A written position is an item name with a code: 1 for after, 2 for before, 3 for last. The name
// is unused for last and left empty. Any code that reads a store_position has to agree on these
// numbers.
store_position store_last() { return {{std::string(), 3}}; }
store_position store_after(const std::string& item) { return {{item, 1}}; }
store_position store_before(const std::string& item) { return {{item, 2}}; }

// ---------------------------------------------------------------------------
// Lists

list<tp_action> action_list_nil() { return {}; }
// Puts the new element before rest, so source order survives only if rest holds the elements that
// follow. For A then B, cons(A, cons(B, nil)) gives A, B; calling it from a left-recursive rule
// would reverse the list.
list<tp_action> action_list_cons(const tp_action& a, const list<tp_action>& rest) {
  return cons(a, rest);
}
list<tp_patch> patch_list_nil() { return {}; }
list<tp_patch> patch_list_cons(const tp_patch& p, const list<tp_patch>& rest) {
  return cons(p, rest);
}
text_list string_list_nil() { return {}; }
text_list string_list_cons(const std::string& s, const text_list& rest) { return cons(s, rest); }
list<std::pair<std::string, Dlg::tlk_string>> string_lse_list_nil() { return {}; }
// Here the index is text, as STRING_SET wants it. pe_lse_list_cons builds the counterpart whose
// index is an expression, for STRING_SET_EVALUATE; the two list types are not interchangeable.
list<std::pair<std::string, Dlg::tlk_string>> string_lse_list_cons(
    const std::string& index, const Dlg::tlk_string& s,
    const list<std::pair<std::string, Dlg::tlk_string>>& rest) {
  return cons(std::pair<std::string, Dlg::tlk_string>(index, s), rest);
}
list<std::pair<tp_pe, Dlg::tlk_string>> pe_lse_list_nil() { return {}; }
list<std::pair<tp_pe, Dlg::tlk_string>> pe_lse_list_cons(
    const tp_pe& index, const Dlg::tlk_string& s,
    const list<std::pair<tp_pe, Dlg::tlk_string>>& rest) {
  return cons(std::pair<tp_pe, Dlg::tlk_string>(index, s), rest);
}
list<text_list> copy_random_list_nil() { return {}; }
// Adds a whole group as one element. Groups stay separate lists and are not flattened: {a, b}
// before {c} gives two groups, not three files.
list<text_list> copy_random_list_cons(const text_list& group, const list<text_list>& rest) {
  return cons(group, rest);
}
list<tp_when> when_list_nil() { return {}; }
list<tp_when> when_list_cons(const tp_when& w, const list<tp_when>& rest) { return cons(w, rest); }
str_pairs str_str_list_nil() { return {}; }
// Two adjacent texts of the same type, so their order is the only thing that tells them apart: a
// becomes first and b second in each pair.
str_pairs str_str_list_cons(const std::string& a, const std::string& b, const str_pairs& rest) {
  return cons(std::pair<std::string, std::string>(a, b), rest);
}
pe_str_pairs assoc_list_nil() { return {}; }
// Key and value are both unevaluated string expressions. Nothing here looks for a repeated key:
// two equal keys simply give two pairs, in source order.
pe_str_pairs assoc_list_cons(const tp_pe_str& key, const tp_pe_str& value,
                             const pe_str_pairs& rest) {
  return cons(std::pair<tp_pe_str, tp_pe_str>(key, value), rest);
}
list<tp_pe_str> pe_str_list_nil() { return {}; }
list<tp_pe_str> pe_str_list_cons(const tp_pe_str& s, const list<tp_pe_str>& rest) {
  return cons(s, rest);
}
list<tp_pe> pe_list_nil() { return {}; }
list<tp_pe> pe_list_cons(const tp_pe& e, const list<tp_pe>& rest) { return cons(e, rest); }
list<tp_local_decl> local_list_nil() { return {}; }
list<tp_local_decl> local_list_cons(const tp_local_decl& d, const list<tp_local_decl>& rest) {
  return cons(d, rest);
}

// ---------------------------------------------------------------------------
// Copy conditions, local declarations

tp_when when_if(const tp_pe_str& pattern) { return when::IF{pattern}; }
tp_when when_unless(const tp_pe_str& pattern) { return when::UNLESS{pattern}; }
// The size is fixed as an int when the file is parsed. A size that has to be computed can go
// through when_if_eval, which keeps an expression.
tp_when when_if_size_is(const std::string& size) { return when::IF_SIZE_IS{to_int(size)}; }
tp_when when_if_eval(const tp_pe& condition) { return when::IF_EVAL{condition}; }
tp_when when_but_only_if_it_changes() { return when::BUT_ONLY_IF_IT_CHANGES{}; }
// The three kinds of local differ in their value: an expression here, a string-table or text
// operand in local_sprint, and a plain string expression in local_text_sprint. The variable's name
// is itself a string expression in all three.
tp_local_decl local_set(const tp_pe_str& var, const tp_pe& value) {
  return local::LOCAL_SET{var, value};
}
tp_local_decl local_sprint(const tp_pe_str& var, const tp_pe_tlk_str& value) {
  return local::LOCAL_SPRINT{var, value};
}
tp_local_decl local_text_sprint(const tp_pe_str& var, const tp_pe_str& value) {
  return local::LOCAL_TEXT_SPRINT{var, value};
}

// ---------------------------------------------------------------------------
// String expressions and text operands

tp_pe_str left_plain(const std::string& text) { return str::Plain{text}; }
// Wraps inner instead of expanding it. The text is not known at parse time, so the node only
// records that evaluation is asked for.
tp_pe_str left_evaluate(const tp_pe_str& inner) { return str::EVALUATE_BUFFER{inner}; }
// The last field separates this from right_dollars, which stores true. It is the only difference
// between the two nodes, so calling the wrong one compiles and builds a tree that looks alike.
tp_pe_str left_dollars(const tp_pe_str& array, const list<tp_pe_str>& indices) {
  return str::DOLLARS{array, indices, false};
}
// Same node as left_plain. The left and right families differ only in their dollars builders;
// plain and evaluate give equal results on both sides.
tp_pe_str right_plain(const std::string& text) { return str::Plain{text}; }
tp_pe_str right_evaluate(const tp_pe_str& inner) { return str::EVALUATE_BUFFER{inner}; }
tp_pe_str right_dollars(const tp_pe_str& array, const list<tp_pe_str>& indices) {
  return str::DOLLARS{array, indices, true};
}
tp_pe_tlk_str tlk_str_lse(const Dlg::tlk_string& s) { return tlk::TlkString{s}; }
// Reuses the right-hand builder and then wraps the result as tlk::PeString, which sets it apart
// from the tlk::TlkString made by tlk_str_lse.
tp_pe_tlk_str tlk_str_evaluate(const tp_pe_str& inner) {
  return tlk::PeString{right_evaluate(inner)};
}
// Goes through right_dollars, so an array element used as a text operand carries the flag true,
// like other right-hand uses.
tp_pe_tlk_str tlk_str_dollars(const tp_pe_str& array, const list<tp_pe_str>& indices) {
  return tlk::PeString{right_dollars(array, indices)};
}

// ---------------------------------------------------------------------------
// Value expressions

tp_pe pe_atom(const tp_pe_str& s) { return pe::Atom{s}; }
// Parentheses leave no node behind; the shape of the tree keeps the grouping. (1 + 2) * 3 becomes
// TIMES with PLUS{1, 2} as its left operand.
tp_pe pe_paren(const tp_pe& e) { return e; }
// The four string comparisons share one node and differ in two bools, the first for the case
// variant and the second for the equality test. Plain compare is false, false; the case form is
// true, false; equality is false, true; equality with case is true, true. Exchanging the bools
// would still compile.
tp_pe pe_string_compare(const tp_pe_str& l, const tp_pe_str& r) {
  return pe::STRING_COMPARE{l, r, false, false};
}
tp_pe pe_string_compare_case(const tp_pe_str& l, const tp_pe_str& r) {
  return pe::STRING_COMPARE{l, r, true, false};
}
tp_pe pe_string_equal(const tp_pe_str& l, const tp_pe_str& r) {
  return pe::STRING_COMPARE{l, r, false, true};
}
tp_pe pe_string_equal_case(const tp_pe_str& l, const tp_pe_str& r) {
  return pe::STRING_COMPARE{l, r, true, true};
}
// true marks the "matches" form and false the "contains" form of pe_string_contains_regexp.
// Subject comes before pattern in both; the two have the same type, so keep the order.
tp_pe pe_string_matches_regexp(const tp_pe_str& subject, const tp_pe_str& pattern) {
  return pe::STRING_MATCHES_REGEXP{subject, pattern, true};
}
tp_pe pe_string_contains_regexp(const tp_pe_str& subject, const tp_pe_str& pattern) {
  return pe::STRING_MATCHES_REGEXP{subject, pattern, false};
}
tp_pe pe_not(const tp_pe& e) { return pe::NOT{e}; }
tp_pe pe_bnot(const tp_pe& e) { return pe::BNOT{e}; }
tp_pe pe_abs(const tp_pe& e) { return pe::ABS{e}; }

template <K Op>
tp_pe pe_binary(const tp_pe& l, const tp_pe& r) {
  // The operator is a template argument, so the branch is chosen at compile time and each
  // instantiation builds just its own node. EQUALS and EQUALSEQUALS share a branch and leave no
  // trace of the spelling. NOTEQUALS has no node of its own: a != b becomes NOT{EQUALS{a, b}}. The
  // static_assert depends on Op, so it fires only for an operator with no branch.
  if constexpr (Op == K::PLUS)
    return pe::PLUS{l, r};
  else if constexpr (Op == K::MINUS)
    return pe::MINUS{l, r};
  else if constexpr (Op == K::TIMES)
    return pe::TIMES{l, r};
  else if constexpr (Op == K::DIVIDE)
    return pe::DIVIDE{l, r};
  else if constexpr (Op == K::EQUALS || Op == K::EQUALSEQUALS)
    return pe::EQUALS{l, r};
  else if constexpr (Op == K::NOTEQUALS)
    return pe::NOT{tp_pe(pe::EQUALS{l, r})};
  else if constexpr (Op == K::GT)
    return pe::GT{l, r};
  else if constexpr (Op == K::GTE)
    return pe::GTE{l, r};
  else if constexpr (Op == K::LT)
    return pe::LT{l, r};
  else if constexpr (Op == K::LTE)
    return pe::LTE{l, r};
  else if constexpr (Op == K::AND)
    return pe::AND{l, r};
  else if constexpr (Op == K::OR)
    return pe::OR{l, r};
  else if constexpr (Op == K::BAND)
    return pe::BAND{l, r};
  else if constexpr (Op == K::BOR)
    return pe::BOR{l, r};
  else if constexpr (Op == K::BXOR)
    return pe::BXOR{l, r};
  else if constexpr (Op == K::BLSL)
    return pe::BLSL{l, r};
  else if constexpr (Op == K::BLSR)
    return pe::BLSR{l, r};
  else if constexpr (Op == K::BASR)
    return pe::BASR{l, r};
  else
    static_assert(Op == K::PLUS, "not a binary operator of value expressions");
}

// The template body lives in this source file, so other files can link only to the instances
// listed here. A new operator needs both a branch above and a line here; without the line, a use
// elsewhere fails at link time.
template tp_pe pe_binary<K::PLUS>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::MINUS>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::TIMES>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::DIVIDE>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::EQUALS>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::EQUALSEQUALS>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::NOTEQUALS>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::GT>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::GTE>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::LT>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::LTE>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::AND>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::OR>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::BAND>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::BOR>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::BXOR>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::BLSL>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::BLSR>(const tp_pe&, const tp_pe&);
template tp_pe pe_binary<K::BASR>(const tp_pe&, const tp_pe&);

// The node always holds an exponent as a fraction. A plain exponent e is stored as e over pe::One,
// so 2 to the power 3 is held as base 2, numerator 3, denominator 1.
tp_pe pe_power(const tp_pe& base, const tp_pe& exponent) {
  return pe::TIMESTIMES{base, exponent, pe::One{}};
}
// For example, 8 to the power 2/3 is stored as 8, 2, 3. The fraction is neither reduced nor
// divided here, and a zero denominator is not checked for at this point.
tp_pe pe_power_fraction(const tp_pe& base, const tp_pe& numerator, const tp_pe& denominator) {
  return pe::TIMESTIMES{base, numerator, denominator};
}
// Both branches are kept as expressions; nothing is chosen until the node is evaluated.
tp_pe pe_question(const tp_pe& condition, const tp_pe& then_value, const tp_pe& else_value) {
  return pe::QUESTION{condition, then_value, else_value};
}
tp_pe pe_random(const tp_pe& low, const tp_pe& high) { return pe::RANDOM{low, high}; }
tp_pe pe_buffer_length() { return pe::BUFFER_LENGTH{}; }
tp_pe pe_string_length(const tp_pe_str& s) { return pe::STRING_LENGTH{s}; }
tp_pe pe_file_contains_evaluated(const tp_pe_str& file, const tp_pe_str& pattern) {
  return pe::FILE_CONTAINS_EVALUATED{file, pattern};
}
tp_pe pe_file_exists(const tp_pe_str& file) { return pe::FILE_EXISTS{file}; }
tp_pe pe_file_is_in_compressed_bif(const tp_pe_str& file) {
  return pe::FILE_IS_IN_COMPRESSED_BIF{file};
}
tp_pe pe_file_md5(const tp_pe_str& file, const tp_pe_str& digest) {
  return pe::FILE_MD5{file, digest};
}
tp_pe pe_file_exists_in_game(const tp_pe_str& file) { return pe::FILE_EXISTS_IN_GAME{file}; }
// The expected size is literal text turned into an int, not an expression; the file name is still
// a string expression.
tp_pe pe_file_size(const tp_pe_str& file, const std::string& size) {
  return pe::FILE_SIZE{file, to_int(size)};
}
tp_pe pe_file_contains(const tp_pe_str& file, const tp_pe_str& pattern) {
  return pe::FILE_CONTAINS{file, pattern};
}
tp_pe pe_mod_is_installed(const std::string& tp2_file, const std::string& component) {
  return pe::MOD_IS_INSTALLED{tp2_file, to_int(component)};
}
// Shares its node with pe_engine_is; the bool is true for the game test and false for the engine
// test. The names stay one unsplit string.
tp_pe pe_game_is(const std::string& names) { return pe::GAME_IS{names, true}; }
tp_pe pe_engine_is(const std::string& names) { return pe::GAME_IS{names, false}; }
tp_pe pe_variable_is_set(const tp_pe_str& var) { return pe::VARIABLE_IS_SET{var}; }
tp_pe pe_is_an_int(const tp_pe_str& var) { return pe::IS_AN_INT{var}; }
tp_pe pe_ids_of_symbol(const std::string& ids_file, const std::string& symbol) {
  return pe::IDS_OF_SYMBOL{ids_file, symbol};
}
// STATE_WHICH_SAYS has two optional ways to name the text, and each of its builders fills exactly
// one: the string itself here, a number with a translation file in pe_state_which_says_tra. The
// file name is the first part given by Util::split plus ".dlg", so a first part of "foo" yields
// "foo.dlg".
tp_pe pe_state_which_says(const Dlg::tlk_string& s, const std::string& dlg_file) {
  return pe::STATE_WHICH_SAYS{s, std::nullopt, Util::split(dlg_file).first + ".dlg"};
}
// Fills the second option and leaves the string empty. The number remains an expression, so the
// text cannot be looked up while parsing.
tp_pe pe_state_which_says_tra(const tp_pe& number, const std::string& tra_file,
                              const std::string& dlg_file) {
  return pe::STATE_WHICH_SAYS{std::nullopt, std::pair<tp_pe, std::string>(number, tra_file),
                              Util::split(dlg_file).first + ".dlg"};
}

// Packs seven written expressions in source order, the shape that patch_get_offset_array takes.
// The named sets that follow return the same type with constants, so a rule can accept either.
std::array<tp_pe, 7> seven_exps(const tp_pe& a, const tp_pe& b, const tp_pe& c, const tp_pe& d,
                                const tp_pe& e, const tp_pe& f, const tp_pe& g) {
  return {a, b, c, d, e, f, g};
}
// The entries are positional: each must sit where the matching operand of seven_exps would. The
// zeros fill their slots too and cannot be dropped, since the array has to have seven.
std::array<tp_pe, 7> seven_itm_v10_headers() { return integers({100, 4, 104, 2, 0, 0, 56}); }
std::array<tp_pe, 7> seven_itm_v10_gen_effects() { return integers({106, 4, 112, 2, 110, 2, 48}); }
std::array<tp_pe, 7> seven_wmp_areas() { return integers({52, 4, 48, 4, 0, 0, 240}); }
std::array<tp_pe, 7> seven_wmp_links() { return integers({56, 4, 60, 4, 0, 0, 216}); }
// The eight-operand counterpart, for patch_get_offset_array2. The different array size keeps it
// from being passed to the seven-operand form by mistake.
std::array<tp_pe, 8> eight_exps(const tp_pe& a, const tp_pe& b, const tp_pe& c, const tp_pe& d,
                                const tp_pe& e, const tp_pe& f, const tp_pe& g, const tp_pe& h) {
  return {a, b, c, d, e, f, g, h};
}
// The only named set with an operand. base takes the first slot and the seven constants move up by
// one, giving base, 106, 4, 30, 2, 32, 2, 48.
std::array<tp_pe, 8> eight_itm_v10_head_effects(const tp_pe& base) {
  std::array<tp_pe, 7> rest = integers({106, 4, 30, 2, 32, 2, 48});
  return {base, rest[0], rest[1], rest[2], rest[3], rest[4], rest[5], rest[6]};
}

// ---------------------------------------------------------------------------
// Actions

tp_action action_bash_for(const list<str_reg>& folders, const list<tp_action>& body) {
  return action::ACTION_BASH_FOR{folders, body};
}
// The values are plain texts known from the source, while the loop variable's name is a string
// expression. action_php_each is the form that walks an array by name.
tp_action action_for_each(const tp_pe_str& var, const text_list& values,
                          const list<tp_action>& body) {
  return action::ACTION_FOR_EACH{var, values, body};
}
tp_action action_php_each(const tp_pe_str& array, const tp_pe_str& key_var,
                          const tp_pe_str& value_var, const list<tp_action>& body) {
  return action::ACTION_PHP_EACH{array, key_var, value_var, body};
}
tp_action action_clear_memory() { return action::CLEAR_MEMORY{}; }
tp_action action_clear_ids_map() { return action::CLEAR_IDS_MAP{}; }
// The plain copy: both existing and regexp are false, and glob comes from the source.
tp_action action_copy(backup_option b, bool glob, const str_pairs& files,
                      const list<tp_patch>& patches, const list<tp_when>& conditions) {
  return action::COPY{make_copy_spec(false, false, glob, b, files, patches, conditions)};
}
tp_action action_copy_all_gam_files(const list<tp_patch>& patches,
                                    const list<tp_when>& conditions) {
  return action::COPY_ALL_GAM_FILES{patches, conditions};
}
// COPY_LARGE has its own, smaller spec with no patches or conditions. glob and no_plus swap places
// on the way in, with the files between them; both are bools, so a slip in the order would go
// unnoticed.
tp_action action_copy_large(bool no_plus, bool glob, const str_pairs& files) {
  return action::COPY_LARGE{copy_large_spec{glob, files, no_plus}};
}
// Offers no glob operand, so false is fixed. The existing form with regular expressions, just
// below, does take one.
tp_action action_copy_existing(backup_option b, const str_pairs& files,
                               const list<tp_patch>& patches, const list<tp_when>& conditions) {
  return action::COPY{make_copy_spec(true, false, false, b, files, patches, conditions)};
}
tp_action action_copy_existing_regexp(backup_option b, bool glob, const str_pairs& files,
                                      const list<tp_patch>& patches,
                                      const list<tp_when>& conditions) {
  return action::COPY{make_copy_spec(true, true, glob, b, files, patches, conditions)};
}
tp_action action_copy_random(const list<text_list>& groups, const list<tp_patch>& patches,
                             const list<tp_when>& conditions) {
  return action::COPY_RANDOM{groups, patches, conditions};
}
// Shorthand for a single group: the files become the one element of the group list, with no
// patches and no conditions. It produces the same node type as action_copy_random.
tp_action action_copy_random_list(const text_list& files) {
  return action::COPY_RANDOM{{files}, {}, {}};
}
tp_action action_random_seed(const tp_pe& seed) { return action::RANDOM_SEED{seed}; }
tp_action action_compile(bool evaluate, const text_list& files, const text_list& tra_files) {
  return action::COMPILE{evaluate, files, tra_files};
}
tp_action action_at_now(const std::string& command) { return action::AT_NOW{command}; }
tp_action action_at_interactive_now(const std::string& command) {
  return action::AT_INTERACTIVE_NOW{command};
}
tp_action action_biff(const std::string& name, const list<str_reg>& folders) {
  return action::BIFF{name, folders};
}
tp_action action_inlined_file(const std::pair<std::string, std::string>& file) {
  return action::InlinedFile{file.first, file.second};
}
// The final bool is false for files and true for directories; action_get_directory_array builds
// the same node with the other value.
tp_action action_get_file_array(const tp_pe_str& array, const tp_pe_str& folder,
                                const tp_pe_str& pattern) {
  return action::GET_FILE_ARRAY{array, folder, pattern, false};
}
tp_action action_get_directory_array(const tp_pe_str& array, const tp_pe_str& folder,
                                     const tp_pe_str& pattern) {
  return action::GET_FILE_ARRAY{array, folder, pattern, true};
}
tp_action action_define_action_macro(const std::string& name, const list<tp_local_decl>& locals,
                                     const list<tp_action>& body) {
  return action::DEFINE_ACTION_MACRO{name, locals, body};
}
tp_action action_define_patch_macro(const std::string& name, const list<tp_local_decl>& locals,
                                    const list<tp_patch>& body) {
  return action::DEFINE_PATCH_MACRO{name, locals, body};
}
// Only the name is stored. Whether a macro of that name exists is not checked here, so a launch
// may be parsed ahead of the definition.
tp_action action_launch_action_macro(const std::string& name) {
  return action::LAUNCH_ACTION_MACRO{name};
}
tp_action action_include(const text_list& files) { return action::INCLUDE{files}; }
tp_action action_reinclude(const text_list& files) { return action::REINCLUDE{files}; }
tp_action action_load_tra(const text_list& files) { return action::LOAD_TRA{files}; }
tp_action action_mkdir(const text_list& folders) { return action::MKDIR{folders}; }
// Init and step are lists of patches although the loop is an action; only the body is a list of
// actions. patch_for differs in having patches for the body as well.
tp_action action_outer_for(const list<tp_patch>& init, const tp_pe& condition,
                           const list<tp_patch>& step, const list<tp_action>& body) {
  return action::OUTER_FOR{init, condition, step, body};
}
// Lets patches run from among actions, on a buffer given as text. patch_inner_action is the way
// back, so action and patch trees can nest in each other.
tp_action action_outer_patch(const std::string& buffer, const list<tp_patch>& patches) {
  return action::OUTER_PATCH{buffer, patches};
}
// As action_outer_patch, but with a variable named first. The variable and the buffer are both
// plain strings, so take care not to exchange them.
tp_action action_outer_patch_save(const std::string& var, const std::string& buffer,
                                  const list<tp_patch>& patches) {
  return action::OUTER_PATCH_SAVE{var, buffer, patches};
}
tp_action action_outer_set(const tp_pe_str& var, const tp_pe& value) {
  return action::OUTER_SET{var, value};
}
tp_action action_outer_sprint(const tp_pe_str& var, const tp_pe_tlk_str& value) {
  return action::OUTER_SPRINT{var, value};
}
tp_action action_outer_text_sprint(const tp_pe_str& var, const tp_pe_str& value) {
  return action::OUTER_TEXT_SPRINT{var, value};
}
tp_action action_define_associative_array(const tp_pe_str& array, const pe_str_pairs& pairs) {
  return action::ACTION_DEFINE_ASSOCIATIVE_ARRAY{array, pairs};
}
tp_action action_outer_while(const tp_pe& condition, const list<tp_action>& body) {
  return action::OUTER_WHILE{condition, body};
}
tp_action action_readln(const tp_pe_str& var) { return action::ACTION_READLN{var}; }
tp_action action_require_file(const std::string& file, const Dlg::tlk_string& message) {
  return action::REQUIRE_FILE{file, message};
}
tp_action action_forbid_file(const std::string& file, const Dlg::tlk_string& message) {
  return action::FORBID_FILE{file, message};
}
// Shares the APPEND node with action_append_outer. The closing bool is true here and false there,
// and is the only difference between them.
tp_action action_append(const std::string& file, const std::string& line,
                        const list<tp_when>& conditions) {
  return action::APPEND{file, line, conditions, true};
}
tp_action action_append_outer(const std::string& file, const std::string& line,
                              const list<tp_when>& conditions) {
  return action::APPEND{file, line, conditions, false};
}
// Without a written prepend count, 0 is stored, the same value that action_append_col_prepend
// stores for the text "0".
tp_action action_append_col(const std::string& file, const std::string& values,
                            const list<tp_when>& conditions) {
  return action::APPEND_COL{file, values, 0, conditions};
}
tp_action action_append_col_prepend(const std::string& file, const std::string& values,
                                    const std::string& prepend, const list<tp_when>& conditions) {
  return action::APPEND_COL{file, values, to_int(prepend), conditions};
}
// The leading bool says whether the target is a regular expression: false here and in
// action_extend_bottom, true in the two regexp builders. Target and source are both strings,
// target first.
tp_action action_extend_top(const std::string& target, const std::string& source,
                            const list<tp_patch>& patches, const text_list& tra_files) {
  return action::EXTEND_TOP{false, target, source, patches, tra_files};
}
tp_action action_extend_bottom(const std::string& target, const std::string& source,
                               const list<tp_patch>& patches, const text_list& tra_files) {
  return action::EXTEND_BOTTOM{false, target, source, patches, tra_files};
}
tp_action action_extend_top_regexp(const std::string& target, const std::string& source,
                                   const list<tp_patch>& patches, const text_list& tra_files) {
  return action::EXTEND_TOP{true, target, source, patches, tra_files};
}
tp_action action_extend_bottom_regexp(const std::string& target, const std::string& source,
                                      const list<tp_patch>& patches, const text_list& tra_files) {
  return action::EXTEND_BOTTOM{true, target, source, patches, tra_files};
}
tp_action action_at_exit(const std::string& command) { return action::AT_EXIT{command}; }
tp_action action_at_interactive_exit(const std::string& command) {
  return action::AT_INTERACTIVE_EXIT{command};
}
tp_action action_at_uninstall(const std::string& command) { return action::AT_UNINSTALL{command}; }
tp_action action_at_interactive_uninstall(const std::string& command) {
  return action::AT_INTERACTIVE_UNINSTALL{command};
}
tp_action action_add_music(const std::string& name, const std::string& file) {
  return action::ADD_MUSIC{add_music_spec{name, file}};
}
tp_action action_add_spell(const std::string& file, const tp_pe& type, const tp_pe& level,
                           const std::string& ids_name, const list<tp_patch>& patches,
                           const list<tp_when>& conditions) {
  return action::ADD_SPELL{file, type, level, ids_name, patches, conditions};
}
tp_action action_add_projectile(const std::string& file) {
  return action::ADD_PROJECTILE{add_projectile_spec{file}};
}
tp_action action_silent() { return action::SILENT{}; }
// No translation file was named, so the second field is nullopt. The "using" variant fills that
// field and is otherwise the same; the STRING_SET_EVALUATE pair below works alike.
tp_action action_string_set(const list<std::pair<std::string, Dlg::tlk_string>>& pairs) {
  return action::STRING_SET{pairs, std::nullopt};
}
tp_action action_string_set_using(const list<std::pair<std::string, Dlg::tlk_string>>& pairs,
                                  const std::string& tra_file) {
  return action::STRING_SET{pairs, tra_file};
}
tp_action action_string_set_evaluate(const list<std::pair<tp_pe, Dlg::tlk_string>>& pairs) {
  return action::STRING_SET_EVALUATE{pairs, std::nullopt};
}
tp_action action_string_set_evaluate_using(const list<std::pair<tp_pe, Dlg::tlk_string>>& pairs,
                                           const std::string& tra_file) {
  return action::STRING_SET_EVALUATE{pairs, tra_file};
}
tp_action action_string_set_range(const tp_pe& first, const tp_pe& last,
                                  const std::string& tra_file) {
  return action::STRING_SET_RANGE{first, last, tra_file};
}
tp_action action_define_array(const tp_pe_str& array, const text_list& values) {
  return action::ACTION_DEFINE_ARRAY{array, values};
}
tp_action action_uninstall(const std::string& tp2_file, const tp_pe& component) {
  return action::UNINSTALL{tp2_file, component};
}
tp_action action_verbose() { return action::VERBOSE{}; }
tp_action action_copy_kit(const std::string& old_kit, const std::string& new_kit,
                          const str_pairs& changes) {
  return action::COPY_KIT{old_kit, new_kit, changes};
}
// The fourteen plain texts arrive in one array, with the three string-table strings apart. The
// texts t[0] to t[10] go in before those strings, t[11] to t[13] after them. Only t[13] is
// processed, by stweap_entries; the others are stored as written.
tp_action action_add_kit(const std::array<std::string, 14>& t, const Dlg::tlk_string& lower,
                         const Dlg::tlk_string& mixed, const Dlg::tlk_string& help) {
  // The eighth and ninth texts are stored exchanged, and the last three in
  // the order 12, 14, 13 after the strings.
  auto kit = std::make_shared<add_kit_spec>(
      add_kit_spec{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[8], t[7], t[9], t[10], lower, mixed,
                   help, t[11], stweap_entries(t[13]), t[12]});
  // The pointer is moved into the node, so this large spec is built once and not copied again on
  // the way.
  return action::ADD_KIT{std::move(kit)};
}
tp_action action_fail(const Dlg::tlk_string& message) { return action::FAIL{message}; }
tp_action action_print(const Dlg::tlk_string& message) { return action::PRINT{message}; }
// A missing ELSE becomes an empty list, the same as an ELSE with an empty block. Code that reads
// the node needs no separate case for it.
tp_action action_if(const tp_pe& condition, const list<tp_action>& then_actions) {
  return action::ACTION_IF{condition, then_actions, {}};
}
tp_action action_if_else(const tp_pe& condition, const list<tp_action>& then_actions,
                         const list<tp_action>& else_actions) {
  return action::ACTION_IF{condition, then_actions, else_actions};
}
// For an ELSE followed by one action instead of a block. The action is wrapped in a list of one,
// so a chain of conditions nests: the else list of the first ACTION_IF holds just the second
// ACTION_IF.
tp_action action_if_else_action(const tp_pe& condition, const list<tp_action>& then_actions,
                                const tp_action& else_action) {
  return action::ACTION_IF{condition, then_actions, {else_action}};
}

// ---------------------------------------------------------------------------
// Patches: bytes

tp_patch patch_read_byte(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_BYTE{o, v, std::nullopt};
}
tp_patch patch_read_byte_else(const tp_pe& o, const tp_pe_str& v, const tp_pe& d) {
  return patch::READ_BYTE{o, v, d};
}
tp_patch patch_read_sbyte(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_SBYTE{o, v, std::nullopt};
}
tp_patch patch_read_sbyte_else(const tp_pe& o, const tp_pe_str& v, const tp_pe& d) {
  return patch::READ_SBYTE{o, v, d};
}
tp_patch patch_read_short(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_SHORT{o, v, std::nullopt};
}
tp_patch patch_read_short_else(const tp_pe& o, const tp_pe_str& v, const tp_pe& d) {
  return patch::READ_SHORT{o, v, d};
}
tp_patch patch_read_sshort(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_SSHORT{o, v, std::nullopt};
}
tp_patch patch_read_sshort_else(const tp_pe& o, const tp_pe_str& v, const tp_pe& d) {
  return patch::READ_SSHORT{o, v, d};
}
tp_patch patch_read_long(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_LONG{o, v, std::nullopt};
}
tp_patch patch_read_long_else(const tp_pe& o, const tp_pe_str& v, const tp_pe& d) {
  return patch::READ_LONG{o, v, d};
}
tp_patch patch_read_slong(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_SLONG{o, v, std::nullopt};
}
tp_patch patch_read_slong_else(const tp_pe& o, const tp_pe_str& v, const tp_pe& d) {
  return patch::READ_SLONG{o, v, d};
}
// With no length written, the node gets the constant length 8 and null_terminated true. The two
// length builders below take both from their operands instead.
tp_patch patch_read_ascii(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_ASCII{o, v, std::nullopt, get_pe_int("8"), true};
}
tp_patch patch_read_ascii_else(const tp_pe& o, const tp_pe_str& v, const std::string& d) {
  return patch::READ_ASCII{o, v, d, get_pe_int("8"), true};
}
tp_patch patch_read_ascii_length(const tp_pe& o, const tp_pe_str& v, const tp_pe& length,
                                 bool null_terminated) {
  return patch::READ_ASCII{o, v, std::nullopt, length, null_terminated};
}
// The full form, with both the alternative and the length. The alternative d is plain text here,
// where the numeric reads take an expression.
tp_patch patch_read_ascii_else_length(const tp_pe& o, const tp_pe_str& v, const std::string& d,
                                      const tp_pe& length, bool null_terminated) {
  return patch::READ_ASCII{o, v, d, length, null_terminated};
}
tp_patch patch_read_strref(const tp_pe& o, const tp_pe_str& v) {
  return patch::READ_STRREF{o, v, std::nullopt};
}
tp_patch patch_read_strref_else(const tp_pe& o, const tp_pe_str& v, const std::string& d) {
  return patch::READ_STRREF{o, v, d};
}
// The first operand is an index, not an offset as in the READ forms, and there is no variant with
// an alternative.
tp_patch patch_get_strref(const tp_pe& index, const tp_pe_str& var) {
  return patch::GET_STRREF{index, var};
}
tp_patch patch_write_byte(const tp_pe& o, const tp_pe& v) { return patch::WRITE_BYTE{o, v}; }
tp_patch patch_write_short(const tp_pe& o, const tp_pe& v) { return patch::WRITE_SHORT{o, v}; }
tp_patch patch_write_long(const tp_pe& o, const tp_pe& v) { return patch::WRITE_LONG{o, v}; }
// Four builders fill WRITE_ASCII from two independent choices. The bool is true for the evaluated
// forms, and the last field is nullopt unless a length was written. A missing length therefore
// stays distinct from a length of zero.
tp_patch patch_write_ascii(const tp_pe& o, const std::string& text) {
  return patch::WRITE_ASCII{o, text, false, std::nullopt};
}
tp_patch patch_write_ascii_length(const tp_pe& o, const std::string& text, const tp_pe& length) {
  return patch::WRITE_ASCII{o, text, false, length};
}
tp_patch patch_write_evaluated_ascii(const tp_pe& o, const std::string& text) {
  return patch::WRITE_ASCII{o, text, true, std::nullopt};
}
tp_patch patch_write_evaluated_ascii_length(const tp_pe& o, const std::string& text,
                                            const tp_pe& length) {
  return patch::WRITE_ASCII{o, text, true, length};
}
tp_patch patch_write_ascii_terminated(const tp_pe& o, const std::string& text) {
  return patch::WRITE_ASCII_TERMINATED{o, text};
}
tp_patch patch_insert_bytes(const tp_pe& o, const tp_pe& count) {
  return patch::INSERT_BYTES{o, count};
}
tp_patch patch_delete_bytes(const tp_pe& o, const tp_pe& count) {
  return patch::DELETE_BYTES{o, count};
}
tp_patch patch_say(const tp_pe& o, const Dlg::tlk_string& s) { return patch::SAY{o, s}; }
tp_patch patch_say_evaluated(const tp_pe& o, const std::string& text) {
  return patch::SAY_EVALUATED{o, text};
}
// WRITE_FILE serves both writing and inserting a file: false here, true in patch_insert_file.
tp_patch patch_write_file(const tp_pe& o, const std::string& file) {
  return patch::WRITE_FILE{o, file, false};
}
tp_patch patch_insert_file(const tp_pe& o, const std::string& file) {
  return patch::WRITE_FILE{o, file, true};
}
tp_patch patch_append_file(const std::string& file) { return patch::APPEND_FILE{file, false}; }
tp_patch patch_append_file_evaluate(const std::string& file) {
  return patch::APPEND_FILE{file, true};
}
tp_patch patch_evaluate_buffer() { return patch::EVALUATE_BUFFER{}; }

// ---------------------------------------------------------------------------
// Patches: text

tp_patch patch_replace(const std::optional<bool>& case_sensitive,
                       const std::optional<bool>& exact_match, const std::string& pattern,
                       const Dlg::tlk_string& replacement) {
  return patch::REPLACE{case_sensitive, exact_match, pattern, replacement};
}
// REPLACE_TEXTUALLY keeps the match option as written and has no length, shown by nullopt in the
// last field.
tp_patch patch_replace_textually(const std::optional<bool>& case_sensitive,
                                 const std::optional<bool>& exact_match, const std::string& pattern,
                                 const std::string& replacement) {
  return patch::REPLACE_TEXTUALLY{case_sensitive, exact_match, pattern, replacement, std::nullopt};
}
// Takes no match option, so the field records nullopt, the value match_none gives.
tp_patch patch_replace_textually_length(const std::optional<bool>& case_sensitive,
                                        const std::string& pattern, const std::string& replacement,
                                        const tp_pe& length) {
  return patch::REPLACE_TEXTUALLY{case_sensitive, std::nullopt, pattern, replacement, length};
}
// Accepts a match operand so that its rule can pass one, but leaves it unnamed and stores false
// whatever it was. patch_replace_textually_length stores nullopt, so for the same source text the
// two nodes differ in that field.
tp_patch patch_replace_textually_length_lalr(const std::optional<bool>& case_sensitive,
                                             const std::optional<bool>&, const std::string& pattern,
                                             const std::string& replacement, const tp_pe& length) {
  return patch::REPLACE_TEXTUALLY{case_sensitive, false, pattern, replacement, length};
}
// The patches sit between the pattern and the replacement, and there is no match option: only the
// case can be chosen.
tp_patch patch_replace_evaluate(const std::optional<bool>& case_sensitive,
                                const std::string& pattern, const list<tp_patch>& patches,
                                const std::string& replacement) {
  return patch::REPLACE_EVALUATE{case_sensitive, pattern, patches, replacement};
}
tp_patch patch_count_regexp_instances(const std::optional<bool>& case_sensitive,
                                      const std::optional<bool>& exact_match,
                                      const std::string& pattern, const tp_pe_str& var) {
  return patch::COUNT_REGEXP_INSTANCES{case_sensitive, exact_match, pattern, var};
}

// ---------------------------------------------------------------------------
// Patches: variables

tp_patch patch_set(const tp_pe_str& var, const tp_pe& value) { return patch::SET{var, value}; }
// For a variable written as a bare word. get_pe_string turns it into a string expression, after
// which the node is the same kind that patch_set builds.
tp_patch patch_set_bare(const std::string& var, const tp_pe& value) {
  return patch::SET{get_pe_string(var), value};
}

namespace {
// The operator a compound assignment applies.
template <K Op>
constexpr K operator_of() {
  // Runs wholly at compile time, so its result can be a template argument of pe_binary. OR_EQUALS
  // and AND_EQUALS map to the bitwise BOR and BAND, not to the logical OR and AND. Any operator
  // outside these nine stops the build.
  if constexpr (Op == K::PLUS_EQUALS)
    return K::PLUS;
  else if constexpr (Op == K::MINUS_EQUALS)
    return K::MINUS;
  else if constexpr (Op == K::TIMES_EQUALS)
    return K::TIMES;
  else if constexpr (Op == K::DIVIDE_EQUALS)
    return K::DIVIDE;
  else if constexpr (Op == K::OR_EQUALS)
    return K::BOR;
  else if constexpr (Op == K::AND_EQUALS)
    return K::BAND;
  else if constexpr (Op == K::BLSL_EQUALS)
    return K::BLSL;
  else if constexpr (Op == K::BLSR_EQUALS)
    return K::BLSR;
  else if constexpr (Op == K::BXOR_EQUALS)
    return K::BXOR;
  else
    static_assert(Op == K::PLUS_EQUALS, "not a compound assignment");
}
}  // namespace

// There is no compound node; the assignment is rewritten as a plain SET. x += 5 becomes SET x to
// PLUS{x, 5}. The right side is already a finished subtree, so x *= 1 + 2 gives TIMES{x, PLUS{1,
// 2}}, not (x * 1) + 2. The expression var appears twice in the result, as target and as operand.
template <K Op>
tp_patch patch_set_op(const tp_pe_str& var, const tp_pe& value) {
  return patch::SET{var, pe_binary<operator_of<Op>()>(pe_atom(var), value)};
}
// Converts the bare name once and leaves the rest to patch_set_op, so both spellings go through
// one rewriting.
template <K Op>
tp_patch patch_set_op_bare(const std::string& var, const tp_pe& value) {
  return patch_set_op<Op>(get_pe_string(var), value);
}

// Each use instantiates both compound templates for one operator, so that files which see only
// their declarations can link. A new compound operator needs a branch in operator_of as well as a
// line in this list.
#define VARNU_COMPOUND(OP)                                               \
  template tp_patch patch_set_op<K::OP>(const tp_pe_str&, const tp_pe&); \
  template tp_patch patch_set_op_bare<K::OP>(const std::string&, const tp_pe&);
VARNU_COMPOUND(PLUS_EQUALS)
VARNU_COMPOUND(MINUS_EQUALS)
VARNU_COMPOUND(TIMES_EQUALS)
VARNU_COMPOUND(DIVIDE_EQUALS)
VARNU_COMPOUND(OR_EQUALS)
VARNU_COMPOUND(AND_EQUALS)
VARNU_COMPOUND(BLSL_EQUALS)
VARNU_COMPOUND(BLSR_EQUALS)
VARNU_COMPOUND(BXOR_EQUALS)
#undef VARNU_COMPOUND

tp_patch patch_set_ids_symbol_of_int(const std::string& var, const std::string& ids_file,
                                     const tp_pe& value) {
  return patch::SET_IDS_SYMBOL_OF_INT{var, ids_file, value};
}
tp_patch patch_sprint(const tp_pe_str& var, const tp_pe_tlk_str& value) {
  return patch::SPRINT{var, value};
}
// The format is a text operand and the arguments are expressions. The number of arguments is not
// compared with the format here.
tp_patch patch_sprintf(const tp_pe_str& var, const tp_pe_tlk_str& format, const list<tp_pe>& args) {
  return patch::SPRINTF{var, format, args};
}
// The length comes first, before the variable, unlike the other print forms.
tp_patch patch_snprint(const tp_pe& length, const tp_pe_str& var, const tp_pe_tlk_str& value) {
  return patch::SNPRINT{length, var, value};
}
tp_patch patch_text_sprint(const tp_pe_str& var, const tp_pe_str& value) {
  return patch::TEXT_SPRINT{var, value};
}
tp_patch patch_spaces(const tp_pe_str& var, const tp_pe_str& value) {
  return patch::SPACES{var, value};
}
tp_patch patch_quote(const tp_pe_str& var, const tp_pe_str& value) {
  return patch::QUOTE{var, value};
}
tp_patch patch_to_lower(const tp_pe_str& var) { return patch::TO_LOWER{var}; }
tp_patch patch_to_upper(const tp_pe_str& var) { return patch::TO_UPPER{var}; }
tp_patch patch_readln(const tp_pe_str& var) { return patch::PATCH_READLN{var}; }
tp_patch patch_random_seed(const tp_pe& seed) { return patch::PATCH_RANDOM_SEED{seed}; }
tp_patch patch_print(const Dlg::tlk_string& message) { return patch::PATCH_PRINT{message}; }
tp_patch patch_clear_array(const tp_pe_str& array) { return patch::PATCH_CLEAR_ARRAY{array}; }
tp_patch patch_define_array(const tp_pe_str& array, const text_list& values) {
  return patch::PATCH_DEFINE_ARRAY{array, values};
}
tp_patch patch_define_associative_array(const tp_pe_str& array, const pe_str_pairs& pairs) {
  return patch::DEFINE_ASSOCIATIVE_ARRAY{array, pairs};
}
// Takes the seven-entry arrays, whether from seven_exps or from one of the named sets.
// patch_get_offset_array2 is its partner for eight entries.
tp_patch patch_get_offset_array(const tp_pe_str& array, const std::array<tp_pe, 7>& values) {
  return patch::GET_OFFSET_ARRAY{array, values};
}
tp_patch patch_get_offset_array2(const tp_pe_str& array, const std::array<tp_pe, 8>& values) {
  return patch::GET_OFFSET_ARRAY2{array, values};
}

// ---------------------------------------------------------------------------
// Patches: control

tp_patch patch_if(const tp_pe& condition, const list<tp_patch>& then_patches) {
  return patch::PATCH_IF{condition, then_patches, {}};
}
tp_patch patch_if_else(const tp_pe& condition, const list<tp_patch>& then_patches,
                       const list<tp_patch>& else_patches) {
  return patch::PATCH_IF{condition, then_patches, else_patches};
}
// The counterpart of action_if_else_action: a single patch after ELSE becomes a list of one, so
// chained conditions nest to the right.
tp_patch patch_if_else_patch(const tp_pe& condition, const list<tp_patch>& then_patches,
                             const tp_patch& else_patch) {
  return patch::PATCH_IF{condition, then_patches, {else_patch}};
}
tp_patch patch_while(const tp_pe& condition, const list<tp_patch>& body) {
  return patch::WHILE{condition, body};
}
tp_patch patch_for(const list<tp_patch>& init, const tp_pe& condition, const list<tp_patch>& step,
                   const list<tp_patch>& body) {
  return patch::FOR{init, condition, step, body};
}
tp_patch patch_bash_for(const list<str_reg>& folders, const list<tp_patch>& body) {
  return patch::PATCH_BASH_FOR{folders, body};
}
tp_patch patch_for_each(const tp_pe_str& var, const text_list& values, const list<tp_patch>& body) {
  return patch::PATCH_FOR_EACH{var, values, body};
}
tp_patch patch_php_each(const tp_pe_str& array, const tp_pe_str& key_var,
                        const tp_pe_str& value_var, const list<tp_patch>& body) {
  return patch::PATCH_PHP_EACH{array, key_var, value_var, body};
}
tp_patch patch_launch_patch_macro(const std::string& name) {
  return patch::LAUNCH_PATCH_MACRO{name};
}
tp_patch patch_include(const text_list& files) { return patch::PATCH_INCLUDE{files}; }
tp_patch patch_reinclude(const text_list& files) { return patch::PATCH_REINCLUDE{files}; }
tp_patch patch_inner_action(const list<tp_action>& actions) { return patch::INNER_ACTION{actions}; }
// The three inner patch builders differ in where the bytes come from and go: a buffer given as
// text, a file in patch_inner_patch_file, and a buffer with a named variable in
// patch_inner_patch_save.
tp_patch patch_inner_patch(const std::string& buffer, const list<tp_patch>& patches) {
  return patch::INNER_PATCH{buffer, patches};
}
tp_patch patch_inner_patch_file(const std::string& file, const list<tp_patch>& patches) {
  return patch::INNER_PATCH_FILE{file, patches};
}
tp_patch patch_inner_patch_save(const std::string& var, const std::string& buffer,
                                const list<tp_patch>& patches) {
  return patch::INNER_PATCH_SAVE{var, buffer, patches};
}
tp_patch patch_silent() { return patch::PATCH_SILENT{}; }
tp_patch patch_verbose() { return patch::PATCH_VERBOSE{}; }

// ---------------------------------------------------------------------------
// Patches: game tables and formats

tp_patch patch_read_2da_entry(const tp_pe& row, const tp_pe& column, const tp_pe& min_columns,
                              const tp_pe_str& var) {
  return patch::READ_2DA_ENTRY{row, column, min_columns, var};
}
tp_patch patch_read_2da_entries_now(const std::string& array, const tp_pe& min_columns) {
  return patch::READ_2DA_ENTRIES_NOW{array, min_columns};
}
tp_patch patch_read_2da_entry_former(const std::string& array, const tp_pe& row,
                                     const tp_pe& column, const std::string& var) {
  return patch::READ_2DA_ENTRY_FORMER{array, row, column, var};
}
tp_patch patch_count_2da_rows(const tp_pe& min_columns, const tp_pe_str& var) {
  return patch::COUNT_2DA_ROWS{min_columns, var};
}
tp_patch patch_count_2da_cols(const tp_pe_str& var) { return patch::COUNT_2DA_COLS{var}; }
tp_patch patch_set_2da_entry(const tp_pe& row, const tp_pe& column, const tp_pe& min_columns,
                             const tp_pe& value) {
  return patch::SET_2DA_ENTRY{row, column, min_columns, value};
}
tp_patch patch_set_2da_entry_later(const std::string& array, const tp_pe& row, const tp_pe& column,
                                   const tp_pe& value) {
  return patch::SET_2DA_ENTRY_LATER{array, row, column, value};
}
tp_patch patch_set_2da_entries_now(const std::string& array, const tp_pe& min_columns) {
  return patch::SET_2DA_ENTRIES_NOW{array, min_columns};
}
tp_patch patch_insert_2da_row(const tp_pe& row, const tp_pe& min_columns, const tp_pe& row_text) {
  return patch::INSERT_2DA_ROW{row, min_columns, row_text};
}
tp_patch patch_remove_2da_row(const tp_pe& row, const tp_pe& min_columns) {
  return patch::REMOVE_2DA_ROW{row, min_columns};
}
// With no indent written, the constant 2 is used, so the node always has an indent expression.
tp_patch patch_pretty_print_2da() { return patch::PRETTY_PRINT_2DA{get_pe_int("2")}; }
tp_patch patch_pretty_print_2da_indent(const tp_pe& indent) {
  return patch::PRETTY_PRINT_2DA{indent};
}
// Differs from patch_replace_cre_item only in the node around the spec; both get their spec from
// make_cre_item.
tp_patch patch_add_cre_item(const std::string& item, const tp_pe& charge1, const tp_pe& charge2,
                            const tp_pe& charge3, const std::string& flags,
                            const std::string& slots, bool equip, bool one_handed) {
  return patch::ADD_CRE_ITEM{
      make_cre_item(item, charge1, charge2, charge3, flags, slots, equip, one_handed)};
}
tp_patch patch_replace_cre_item(const std::string& item, const tp_pe& charge1, const tp_pe& charge2,
                                const tp_pe& charge3, const std::string& flags,
                                const std::string& slots, bool equip, bool one_handed) {
  return patch::REPLACE_CRE_ITEM{
      make_cre_item(item, charge1, charge2, charge3, flags, slots, equip, one_handed)};
}
tp_patch patch_remove_cre_item(const text_list& items) { return patch::REMOVE_CRE_ITEM{items}; }
tp_patch patch_remove_cre_items() { return patch::REMOVE_CRE_ITEMS{}; }
tp_patch patch_remove_cre_effects() { return patch::REMOVE_CRE_EFFECTS{}; }
tp_patch patch_add_known_spell(const std::string& spell, const tp_pe& level,
                               const std::string& type) {
  return patch::ADD_KNOWN_SPELL{spell, level, type};
}
// Without a count, the constant 1 is stored. A written count of 1 gives the same kind of node, so
// the reader of it sees no difference.
tp_patch patch_add_memorized_spell(const std::string& spell, const tp_pe& level,
                                   const std::string& type) {
  return patch::ADD_MEMORIZED_SPELL{spell, level, type, get_pe_int("1")};
}
tp_patch patch_add_memorized_spell_count(const std::string& spell, const tp_pe& level,
                                         const std::string& type, const tp_pe& count) {
  return patch::ADD_MEMORIZED_SPELL{spell, level, type, count};
}
tp_patch patch_remove_known_spell(const text_list& spells) {
  return patch::REMOVE_KNOWN_SPELL{spells};
}
tp_patch patch_remove_memorized_spell(const text_list& spells) {
  return patch::REMOVE_MEMORIZED_SPELL{spells};
}
tp_patch patch_remove_known_spells() { return patch::REMOVE_KNOWN_SPELLS{}; }
tp_patch patch_remove_memorized_spells() { return patch::REMOVE_MEMORIZED_SPELLS{}; }
tp_patch patch_set_bg2_proficiency(const tp_pe& proficiency, const tp_pe& points) {
  return patch::SET_BG2_PROFICIENCY{proficiency, points};
}
// The trailing nullopt says that no supply was written; patch_add_store_item_supply fills it with
// the text. no_plus follows the inverted sense of plus_none, and position is one of the
// store_position values from the options above.
tp_patch patch_add_store_item(bool no_plus, const std::string& item, const store_position& position,
                              const tp_pe& charge1, const tp_pe& charge2, const tp_pe& charge3,
                              const std::string& flags, const tp_pe& stock) {
  return patch::ADD_STORE_ITEM{no_plus, item,  position, charge1,     charge2,
                               charge3, flags, stock,    std::nullopt};
}
tp_patch patch_add_store_item_supply(bool no_plus, const std::string& item,
                                     const store_position& position, const tp_pe& charge1,
                                     const tp_pe& charge2, const tp_pe& charge3,
                                     const std::string& flags, const tp_pe& stock,
                                     const std::string& supply) {
  return patch::ADD_STORE_ITEM{no_plus, item,  position, charge1, charge2,
                               charge3, flags, stock,    supply};
}
tp_patch patch_remove_store_item(const text_list& items) { return patch::REMOVE_STORE_ITEM{items}; }
tp_patch patch_describe_item(const std::string& var) { return patch::DESCRIBE_ITEM{var}; }
tp_patch patch_edit_sav_file(const tp_pe& level, const list<tp_patch>& patches) {
  return patch::EDIT_SAV_FILE{level, patches};
}
tp_patch patch_gam(const std::string& cre, const std::string& area, const tp_pe& x,
                   const tp_pe& y) {
  return patch::PATCH_GAM{cre, area, x, y};
}
// The note's text moves ahead of the colour in the spec, although the colour comes first among the
// parameters.
tp_patch patch_add_map_note(const tp_pe& x, const tp_pe& y, const std::string& colour,
                            const Dlg::tlk_string& text) {
  return patch::ADD_MAP_NOTE{map_note_spec{x, y, text, colour}};
}
tp_patch patch_extend_mos(const std::string& mode, const tp_pe& amount) {
  return patch::EXTEND_MOS{mode, amount};
}
tp_patch patch_replace_bcs_block(const std::string& old_file, const std::string& new_file) {
  return patch::REPLACE_BCS_BLOCK{old_file, new_file};
}
tp_patch patch_replace_bcs_block_regexp(const std::string& old_file, const std::string& new_file) {
  return patch::REPLACE_BCS_BLOCK_REGEXP{old_file, new_file};
}
// No fallback copy was named, so the second field is nullopt; patch_apply_bcs_patch_or_copy
// supplies that name.
tp_patch patch_apply_bcs_patch(const std::string& patch_file) {
  return patch::APPLY_BCS_PATCH{patch_file, std::nullopt};
}
tp_patch patch_apply_bcs_patch_or_copy(const std::string& patch_file,
                                       const std::string& copy_file) {
  return patch::APPLY_BCS_PATCH{patch_file, copy_file};
}
tp_patch patch_compile_baf_to_bcs() { return patch::COMPILE_BAF_TO_BCS{}; }
tp_patch patch_decompile_bcs_to_baf() { return patch::DECOMPILE_BCS_TO_BAF{}; }
tp_patch patch_compile_d_to_dlg() { return patch::COMPILE_D_TO_DLG{}; }
tp_patch patch_decompile_dlg_to_d() { return patch::DECOMPILE_DLG_TO_D{}; }
// Each Decompress builder passes the same three expressions and picks one destination type:
// ReplaceFile here, IntoFile with its two bounds, or IntoVar with a variable. The type alone tells
// the reader of the node where the result goes.
tp_patch patch_decompress_replace_file(const tp_pe& start, const tp_pe& length,
                                       const tp_pe& expected_size) {
  return patch::Decompress{start, length, expected_size, ReplaceFile{}};
}
tp_patch patch_decompress_into_file(const tp_pe& start, const tp_pe& length,
                                    const tp_pe& expected_size, const tp_pe& file_start,
                                    const tp_pe& file_end) {
  return patch::Decompress{start, length, expected_size, IntoFile{file_start, file_end}};
}
tp_patch patch_decompress_into_var(const tp_pe& start, const tp_pe& length,
                                   const tp_pe& expected_size, const tp_pe_str& var) {
  return patch::Decompress{start, length, expected_size, IntoVar{var}};
}
// Compress uses the same three destination types as Decompress. Its third expression is a
// compression level, where Decompress has the expected size; both are tp_pe, so the types do not
// guard against a mix-up.
tp_patch patch_compress_replace_file(const tp_pe& start, const tp_pe& length, const tp_pe& level) {
  return patch::Compress{start, length, level, ReplaceFile{}};
}
tp_patch patch_compress_into_file(const tp_pe& start, const tp_pe& length, const tp_pe& level,
                                  const tp_pe& file_start, const tp_pe& file_end) {
  return patch::Compress{start, length, level, IntoFile{file_start, file_end}};
}
tp_patch patch_compress_into_var(const tp_pe& start, const tp_pe& length, const tp_pe& level,
                                 const tp_pe_str& var) {
  return patch::Compress{start, length, level, IntoVar{var}};
}

}  // namespace build
}  // namespace Tp
