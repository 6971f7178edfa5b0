// Tp::build: one builder per form of the TP2 grammars.
//
// Every production of the GLR grammar has its builder here, and the LALR
// grammar's rules call the same ones (composed where its rules fold two
// forms into one). A builder takes the values of its right-hand side in
// order, leaving out keywords and symbols (their tokens carry no value),
// and returns the value of the left-hand side. Builders read their
// arguments and never change them, so the values may stay in a parser's
// value array and be shared by two readings of an ambiguous stretch.
//
// Builders are pure, with these exceptions: the numbers that the forms
// convert while parsing fail with the parse error "Not An Integer"
// (Util::my_int_of_string), SCRIPT_STYLE fails with "unknown SCRIPT_STYLE",
// and the string-table strings and MODDER act on the program's state
// through the one interface Tp::Parse_effects below.
//
// The values of the grammar symbols:
//
//   STRING, SOUND                  std::string
//   STRING_REF, TRANS_REF,         int
//     FORCED_STRING_REF
//   INLINED_FILE                   std::pair<std::string, std::string> (name, contents)
//   Start                          tp_parse_result
//   Tp_File                        tp_file
//   Tpa_File, Tp_Action_List       list<tp_action>
//   Tpp_File, Tp_Patch_List        list<tp_patch>
//   Lse                            Dlg::tlk_string
//   Lse_String, Sound_Opt          std::string
//   Tp_Flag_List                   list<tp_flag>
//   Tp_Flag                        std::optional<tp_flag> (MODDER adds no flag)
//   Upper_String_List, String_List,
//     Optional_Using               text_list
//   Tp_Lang_List                   list<tp_lang>
//   Tp_Mod_List / Tp_Mod           list<tp_mod> / tp_mod
//   Tp_Mod_Flag_List / Tp_Mod_Flag list<tp_mod_flag> / tp_mod_flag
//   Tp_Action                      tp_action
//   Tp_Patch                       tp_patch
//   Optional_Evaluate, Optional_Plus, Optional_Equip, Optional_2H,
//     Optional_Glob, Optional_Null_Terminated   bool
//   Optional_Then                  no value
//   Optional_Backup                backup_option
//   Optional_Case_Sensitive,
//     Optional_Match_Exact         std::optional<bool>
//   String_Ref_Or_Pe, Patch_Exp    tp_pe
//   Patch_Exp_List                 list<tp_pe>
//   Seven_Patch_Exp                std::array<tp_pe, 7>
//   Eight_Patch_Exp                std::array<tp_pe, 8>
//   Str_Reg_List                   list<str_reg>
//   String_Lse_List                list<std::pair<std::string, Dlg::tlk_string>>
//   Pe_Lse_List                    list<std::pair<tp_pe, Dlg::tlk_string>>
//   Copy_Random_String_List        list<text_list>
//   Tp_When_List / Tp_When         list<tp_when> / tp_when
//   Str_Str_List                   list<std::pair<std::string, std::string>>
//   Associative_String_List        list<std::pair<tp_pe_str, tp_pe_str>>
//   Patch_String_Left, _Right      tp_pe_str
//   Patch_String_List              list<tp_pe_str>
//   Dlg_Or_Patch_String_Right      tp_pe_tlk_str
//   Optional_Store_Position        store_position
//   Tp_Local_Declaration_List      list<tp_local_decl>
//   Tp_Local_Declaration           tp_local_decl
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "tp2/tlexer.h"
#include "tp2/tp.h"

namespace Tp {

// ---------------------------------------------------------------------------
// What reducing a rule may do to the program's state

// The parse-time effects of TP2 sources. A parse may run them for a reading
// that a later token abandons, and for a first attempt that fails; a driver
// that must undo them installs its own implementation for the parse.
class Parse_effects {
 public:
  virtual ~Parse_effects() = default;
  // @N: resolved against the game set for loading (queuing a new string
  // when its text is not in the table yet), or @N itself without one.
  virtual Dlg::tlk_string translation(int number) = 0;
  // !N followed by a string: sets entry N of the game's string tables now.
  virtual void force_string(int index, const Dlg::tlk_string& string) = 0;
  // A literal string just read: collected once while --traify collection
  // is on.
  virtual void literal(const Dlg::tlk_string& string) = 0;
  // MODDER with its (option, level) pairs (none for the LALR grammar's bare
  // MODDER): modder mode on, every level at its default, then the pairs.
  virtual void modder(const list<std::pair<std::string, std::string>>& levels) = 0;
};

// Acts on the program's state: the game set for loading, the translation
// frames, the collected strings, the modder levels.
class Program_effects : public Parse_effects {
 public:
  Dlg::tlk_string translation(int number) override;
  void force_string(int index, const Dlg::tlk_string& string) override;
  void literal(const Dlg::tlk_string& string) override;
  void modder(const list<std::pair<std::string, std::string>>& levels) override;
};

// The effects the builders use: the program's own unless a scope has put
// others in place.
Parse_effects& parse_effects();

class Parse_effects_scope {
 public:
  explicit Parse_effects_scope(Parse_effects& e);
  ~Parse_effects_scope();
  Parse_effects_scope(const Parse_effects_scope&) = delete;
  Parse_effects_scope& operator=(const Parse_effects_scope&) = delete;

 private:
  Parse_effects* saved_;
};

namespace build {

using K = Tlexer::kind;
using str_pairs = list<std::pair<std::string, std::string>>;
using pe_str_pairs = list<std::pair<tp_pe_str, tp_pe_str>>;

// ---------------------------------------------------------------------------
// Files (Start, Tp_File, Tpa_File, Tpp_File)

tp_parse_result start_tp(const tp_file& f);
tp_parse_result start_tpp(const list<tp_patch>& patches);
tp_parse_result start_tpa(const list<tp_action>& actions);
tp_file tp_file_of(const std::string& backup, const std::string& author, const list<tp_flag>& flags,
                   const list<tp_lang>& languages, const list<tp_mod>& mods);
inline const list<tp_action>& tpa_file(const list<tp_action>& a) { return a; }
inline const list<tp_patch>& tpp_file(const list<tp_patch>& p) { return p; }

// ---------------------------------------------------------------------------
// String-table strings (Lse_String, Lse, Sound_Opt)

std::string lse_string(const std::string& text);
std::string lse_string_concat(const std::string& text, const std::string& rest);
// A literal (collected).
Dlg::tlk_string lse(const std::string& text, const std::string& sound);
// A literal with a female text (collected).
Dlg::tlk_string lse_female(const std::string& male, const std::string& male_sound,
                           const std::string& female, const std::string& female_sound);
Dlg::tlk_string lse_string_ref(int n);
// @N, resolved now (Parse_effects::translation).
Dlg::tlk_string lse_trans_ref(int n);
// !N s: entry N set now (Parse_effects::force_string); the value is #N.
Dlg::tlk_string lse_forced(int n, const Dlg::tlk_string& s);
std::string sound_none();
std::string sound(const std::string& name);

// ---------------------------------------------------------------------------
// File flags (Tp_Flag_List, Tp_Flag, Upper_String_List)

list<tp_flag> flag_list_nil();
// A flag in front of the list; MODDER's absent flag adds nothing.
list<tp_flag> flag_list_cons(const std::optional<tp_flag>& flag, const list<tp_flag>& rest);
std::optional<tp_flag> flag_version(const Dlg::tlk_string& version);
std::optional<tp_flag> flag_auto_tra(const std::string& path);
std::optional<tp_flag> flag_no_if_eval_bug();
std::optional<tp_flag> flag_menu_style(const std::string& style);
std::optional<tp_flag> flag_ask_every_component();
std::optional<tp_flag> flag_always(const list<tp_action>& actions);
std::optional<tp_flag> flag_define_action_macro(const std::string& name,
                                                const list<tp_local_decl>& locals,
                                                const list<tp_action>& body);
std::optional<tp_flag> flag_define_patch_macro(const std::string& name,
                                               const list<tp_local_decl>& locals,
                                               const list<tp_patch>& body);
std::optional<tp_flag> flag_load(const text_list& macros);
// Switches modder mode on (Parse_effects::modder) and adds no flag. The
// LALR grammar's bare MODDER passes the empty list.
std::optional<tp_flag> flag_modder(const str_pairs& levels);
std::optional<tp_flag> flag_allow_missing(const text_list& upper_cased);
// "BG", "BG1", "BG2": BG; "IWD", "IWD1": IWD1; "IWD2"; "PST" (any case);
// anything else is the parse error "unknown SCRIPT_STYLE".
std::optional<tp_flag> flag_script_style(const std::string& style);
std::optional<tp_flag> flag_readme(const std::string& file);
text_list upper_list_nil();
// The text upper-cased (Util::uppercase) in front of the list.
text_list upper_list_cons(const std::string& text, const text_list& rest);

// ---------------------------------------------------------------------------
// Languages and components

list<tp_lang> lang_list_nil();
list<tp_lang> lang_list_cons(const std::string& name, const std::string& folder,
                             const text_list& tra_files, const list<tp_lang>& rest);
list<tp_mod> mod_list_nil();
list<tp_mod> mod_list_cons(const tp_mod& mod, const list<tp_mod>& rest);
// BEGIN name flags actions: the record holds the actions before the flags.
tp_mod tp_mod_of(const Dlg::tlk_string& name, const list<tp_mod_flag>& flags,
                 const list<tp_action>& actions);
list<tp_mod_flag> mod_flag_list_nil();
list<tp_mod_flag> mod_flag_list_cons(const tp_mod_flag& flag, const list<tp_mod_flag>& rest);
tp_mod_flag mod_flag_subcomponent(const Dlg::tlk_string& group);
tp_mod_flag mod_flag_forced_subcomponent(const Dlg::tlk_string& group);
tp_mod_flag mod_flag_subcomponent_if(const Dlg::tlk_string& group, const tp_pe& condition);
tp_mod_flag mod_flag_forced_subcomponent_if(const Dlg::tlk_string& group, const tp_pe& condition);
tp_mod_flag mod_flag_no_log_record();
tp_mod_flag mod_flag_deprecated(const Dlg::tlk_string& message);
// The number converted now: "Not An Integer".
tp_mod_flag mod_flag_designated(const std::string& number);
tp_mod_flag mod_flag_require_component(const std::string& tp2_file, const std::string& component,
                                       const Dlg::tlk_string& message);
tp_mod_flag mod_flag_install_by_default();
tp_mod_flag mod_flag_forbid_component(const std::string& tp2_file, const std::string& component,
                                      const Dlg::tlk_string& message);
tp_mod_flag mod_flag_require_predicate(const tp_pe& condition, const Dlg::tlk_string& message);
tp_mod_flag mod_flag_group(const Dlg::tlk_string& group);

// ---------------------------------------------------------------------------
// Options

bool evaluate_none();  // false
bool evaluate();       // EVALUATE_BUFFER: true
text_list using_none();
text_list using_files(const text_list& files);
backup_option backup_none();
backup_option backup_plus();
backup_option backup_minus();
bool plus_none();        // true: no "+" written
bool plus();             // false
bool equip_none();       // false
bool equip();            // true
bool two_handed_none();  // true: one-handed
bool two_handed();       // false
bool glob_none();        // false
bool glob();             // true
// #N: the integer literal of N's decimal text, as if N had been written.
tp_pe string_ref_or_pe_ref(int n);
// ( Patch_Exp ): the expression itself.
tp_pe string_ref_or_pe_exp(const tp_pe& e);
list<str_reg> str_reg_list_nil();
list<str_reg> str_reg_list_cons(const std::string& folder, const std::optional<bool>& exact_match,
                                const std::string& pattern, const list<str_reg>& rest);
std::optional<bool> case_none();
std::optional<bool> case_sensitive();    // true
std::optional<bool> case_insensitive();  // false
std::optional<bool> match_none();
std::optional<bool> exact_match();      // true
std::optional<bool> evaluate_regexp();  // false
bool null_none();                       // false
bool null_terminated();                 // NULL: true
store_position store_none();
store_position store_first();
store_position store_last();                           // ("", 3)
store_position store_after(const std::string& item);   // (item, 1)
store_position store_before(const std::string& item);  // (item, 2)

// ---------------------------------------------------------------------------
// Lists

list<tp_action> action_list_nil();
list<tp_action> action_list_cons(const tp_action& a, const list<tp_action>& rest);
list<tp_patch> patch_list_nil();
list<tp_patch> patch_list_cons(const tp_patch& p, const list<tp_patch>& rest);
text_list string_list_nil();
text_list string_list_cons(const std::string& s, const text_list& rest);
list<std::pair<std::string, Dlg::tlk_string>> string_lse_list_nil();
list<std::pair<std::string, Dlg::tlk_string>> string_lse_list_cons(
    const std::string& index, const Dlg::tlk_string& s,
    const list<std::pair<std::string, Dlg::tlk_string>>& rest);
list<std::pair<tp_pe, Dlg::tlk_string>> pe_lse_list_nil();
list<std::pair<tp_pe, Dlg::tlk_string>> pe_lse_list_cons(
    const tp_pe& index, const Dlg::tlk_string& s,
    const list<std::pair<tp_pe, Dlg::tlk_string>>& rest);
list<text_list> copy_random_list_nil();
// ( String_List ) in front of the groups.
list<text_list> copy_random_list_cons(const text_list& group, const list<text_list>& rest);
list<tp_when> when_list_nil();
list<tp_when> when_list_cons(const tp_when& w, const list<tp_when>& rest);
str_pairs str_str_list_nil();
str_pairs str_str_list_cons(const std::string& a, const std::string& b, const str_pairs& rest);
pe_str_pairs assoc_list_nil();
// key => value in front of the list.
pe_str_pairs assoc_list_cons(const tp_pe_str& key, const tp_pe_str& value,
                             const pe_str_pairs& rest);
list<tp_pe_str> pe_str_list_nil();
list<tp_pe_str> pe_str_list_cons(const tp_pe_str& s, const list<tp_pe_str>& rest);
list<tp_pe> pe_list_nil();
list<tp_pe> pe_list_cons(const tp_pe& e, const list<tp_pe>& rest);
list<tp_local_decl> local_list_nil();
list<tp_local_decl> local_list_cons(const tp_local_decl& d, const list<tp_local_decl>& rest);

// ---------------------------------------------------------------------------
// Copy conditions, local declarations

tp_when when_if(const tp_pe_str& pattern);
tp_when when_unless(const tp_pe_str& pattern);
// The size converted now: "Not An Integer".
tp_when when_if_size_is(const std::string& size);
tp_when when_if_eval(const tp_pe& condition);
tp_when when_but_only_if_it_changes();
tp_local_decl local_set(const tp_pe_str& var, const tp_pe& value);
tp_local_decl local_sprint(const tp_pe_str& var, const tp_pe_tlk_str& value);
tp_local_decl local_text_sprint(const tp_pe_str& var, const tp_pe_str& value);

// ---------------------------------------------------------------------------
// String expressions and text operands

// Patch_String_Left (names a variable): value_side false in DOLLARS.
tp_pe_str left_plain(const std::string& text);
tp_pe_str left_evaluate(const tp_pe_str& inner);
tp_pe_str left_dollars(const tp_pe_str& array, const list<tp_pe_str>& indices);
// Patch_String_Right (a value): value_side true in DOLLARS.
tp_pe_str right_plain(const std::string& text);
tp_pe_str right_evaluate(const tp_pe_str& inner);
tp_pe_str right_dollars(const tp_pe_str& array, const list<tp_pe_str>& indices);
// Dlg_Or_Patch_String_Right.
tp_pe_tlk_str tlk_str_lse(const Dlg::tlk_string& s);
tp_pe_tlk_str tlk_str_evaluate(const tp_pe_str& inner);
tp_pe_tlk_str tlk_str_dollars(const tp_pe_str& array, const list<tp_pe_str>& indices);

// ---------------------------------------------------------------------------
// Value expressions (Patch_Exp, Seven_Patch_Exp, Eight_Patch_Exp)

tp_pe pe_atom(const tp_pe_str& s);
tp_pe pe_paren(const tp_pe& e);
tp_pe pe_string_compare(const tp_pe_str& l, const tp_pe_str& r);
tp_pe pe_string_compare_case(const tp_pe_str& l, const tp_pe_str& r);
tp_pe pe_string_equal(const tp_pe_str& l, const tp_pe_str& r);
tp_pe pe_string_equal_case(const tp_pe_str& l, const tp_pe_str& r);
tp_pe pe_string_matches_regexp(const tp_pe_str& subject, const tp_pe_str& pattern);
tp_pe pe_string_contains_regexp(const tp_pe_str& subject, const tp_pe_str& pattern);
tp_pe pe_not(const tp_pe& e);
tp_pe pe_bnot(const tp_pe& e);
tp_pe pe_abs(const tp_pe& e);
// Patch_Exp OP Patch_Exp for the binary operators PLUS, MINUS, TIMES,
// DIVIDE, EQUALS, EQUALSEQUALS (EQUALS), NOTEQUALS (NOT of EQUALS), GT,
// GTE, LT, LTE, AND, OR, BAND, BOR, BXOR, BLSL, BLSR, BASR.
template <K Op>
tp_pe pe_binary(const tp_pe& l, const tp_pe& r);
// base ** exponent: the denominator One.
tp_pe pe_power(const tp_pe& base, const tp_pe& exponent);
// base ** (numerator denominator).
tp_pe pe_power_fraction(const tp_pe& base, const tp_pe& numerator, const tp_pe& denominator);
tp_pe pe_question(const tp_pe& condition, const tp_pe& then_value, const tp_pe& else_value);
tp_pe pe_random(const tp_pe& low, const tp_pe& high);
tp_pe pe_buffer_length();
tp_pe pe_string_length(const tp_pe_str& s);
tp_pe pe_file_contains_evaluated(const tp_pe_str& file, const tp_pe_str& pattern);
tp_pe pe_file_exists(const tp_pe_str& file);
tp_pe pe_file_is_in_compressed_bif(const tp_pe_str& file);
tp_pe pe_file_md5(const tp_pe_str& file, const tp_pe_str& digest);
tp_pe pe_file_exists_in_game(const tp_pe_str& file);
// The size converted now: "Not An Integer".
tp_pe pe_file_size(const tp_pe_str& file, const std::string& size);
tp_pe pe_file_contains(const tp_pe_str& file, const tp_pe_str& pattern);
// The component number converted now: "Not An Integer".
tp_pe pe_mod_is_installed(const std::string& tp2_file, const std::string& component);
tp_pe pe_game_is(const std::string& names);
tp_pe pe_engine_is(const std::string& names);
tp_pe pe_variable_is_set(const tp_pe_str& var);
tp_pe pe_is_an_int(const tp_pe_str& var);
tp_pe pe_ids_of_symbol(const std::string& ids_file, const std::string& symbol);
// The dialogue file is stored as its name without extension and ".dlg".
tp_pe pe_state_which_says(const Dlg::tlk_string& s, const std::string& dlg_file);
tp_pe pe_state_which_says_tra(const tp_pe& number, const std::string& tra_file,
                              const std::string& dlg_file);

std::array<tp_pe, 7> seven_exps(const tp_pe& a, const tp_pe& b, const tp_pe& c, const tp_pe& d,
                                const tp_pe& e, const tp_pe& f, const tp_pe& g);
std::array<tp_pe, 7> seven_itm_v10_headers();      // 100 4 104 2 0 0 56
std::array<tp_pe, 7> seven_itm_v10_gen_effects();  // 106 4 112 2 110 2 48
std::array<tp_pe, 7> seven_wmp_areas();            // 52 4 48 4 0 0 240
std::array<tp_pe, 7> seven_wmp_links();            // 56 4 60 4 0 0 216
std::array<tp_pe, 8> eight_exps(const tp_pe& a, const tp_pe& b, const tp_pe& c, const tp_pe& d,
                                const tp_pe& e, const tp_pe& f, const tp_pe& g, const tp_pe& h);
// base ITM_V10_HEAD_EFFECTS: base 106 4 30 2 32 2 48.
std::array<tp_pe, 8> eight_itm_v10_head_effects(const tp_pe& base);

// ---------------------------------------------------------------------------
// Actions (Tp_Action)

tp_action action_bash_for(const list<str_reg>& folders, const list<tp_action>& body);
tp_action action_for_each(const tp_pe_str& var, const text_list& values,
                          const list<tp_action>& body);
tp_action action_php_each(const tp_pe_str& array, const tp_pe_str& key_var,
                          const tp_pe_str& value_var, const list<tp_action>& body);
tp_action action_clear_memory();
tp_action action_clear_ids_map();
tp_action action_copy(backup_option b, bool glob, const str_pairs& files,
                      const list<tp_patch>& patches, const list<tp_when>& conditions);
tp_action action_copy_all_gam_files(const list<tp_patch>& patches, const list<tp_when>& conditions);
tp_action action_copy_large(bool no_plus, bool glob, const str_pairs& files);
tp_action action_copy_existing(backup_option b, const str_pairs& files,
                               const list<tp_patch>& patches, const list<tp_when>& conditions);
tp_action action_copy_existing_regexp(backup_option b, bool glob, const str_pairs& files,
                                      const list<tp_patch>& patches,
                                      const list<tp_when>& conditions);
tp_action action_copy_random(const list<text_list>& groups, const list<tp_patch>& patches,
                             const list<tp_when>& conditions);
// COPY_RANDOM String_List: one group, no patches, no conditions.
tp_action action_copy_random_list(const text_list& files);
tp_action action_random_seed(const tp_pe& seed);
tp_action action_compile(bool evaluate, const text_list& files, const text_list& tra_files);
tp_action action_at_now(const std::string& command);
tp_action action_at_interactive_now(const std::string& command);
tp_action action_biff(const std::string& name, const list<str_reg>& folders);
tp_action action_inlined_file(const std::pair<std::string, std::string>& file);
tp_action action_get_file_array(const tp_pe_str& array, const tp_pe_str& folder,
                                const tp_pe_str& pattern);
tp_action action_get_directory_array(const tp_pe_str& array, const tp_pe_str& folder,
                                     const tp_pe_str& pattern);
tp_action action_define_action_macro(const std::string& name, const list<tp_local_decl>& locals,
                                     const list<tp_action>& body);
tp_action action_define_patch_macro(const std::string& name, const list<tp_local_decl>& locals,
                                    const list<tp_patch>& body);
tp_action action_launch_action_macro(const std::string& name);
tp_action action_include(const text_list& files);
tp_action action_reinclude(const text_list& files);
tp_action action_load_tra(const text_list& files);
tp_action action_mkdir(const text_list& folders);
tp_action action_outer_for(const list<tp_patch>& init, const tp_pe& condition,
                           const list<tp_patch>& step, const list<tp_action>& body);
tp_action action_outer_patch(const std::string& buffer, const list<tp_patch>& patches);
tp_action action_outer_patch_save(const std::string& var, const std::string& buffer,
                                  const list<tp_patch>& patches);
tp_action action_outer_set(const tp_pe_str& var, const tp_pe& value);
tp_action action_outer_sprint(const tp_pe_str& var, const tp_pe_tlk_str& value);
tp_action action_outer_text_sprint(const tp_pe_str& var, const tp_pe_str& value);
tp_action action_define_associative_array(const tp_pe_str& array, const pe_str_pairs& pairs);
tp_action action_outer_while(const tp_pe& condition, const list<tp_action>& body);
tp_action action_readln(const tp_pe_str& var);
tp_action action_require_file(const std::string& file, const Dlg::tlk_string& message);
tp_action action_forbid_file(const std::string& file, const Dlg::tlk_string& message);
tp_action action_append(const std::string& file, const std::string& line,
                        const list<tp_when>& conditions);
tp_action action_append_outer(const std::string& file, const std::string& line,
                              const list<tp_when>& conditions);
tp_action action_append_col(const std::string& file, const std::string& values,
                            const list<tp_when>& conditions);
// The count converted now: "Not An Integer".
tp_action action_append_col_prepend(const std::string& file, const std::string& values,
                                    const std::string& prepend, const list<tp_when>& conditions);
tp_action action_extend_top(const std::string& target, const std::string& source,
                            const list<tp_patch>& patches, const text_list& tra_files);
tp_action action_extend_bottom(const std::string& target, const std::string& source,
                               const list<tp_patch>& patches, const text_list& tra_files);
tp_action action_extend_top_regexp(const std::string& target, const std::string& source,
                                   const list<tp_patch>& patches, const text_list& tra_files);
tp_action action_extend_bottom_regexp(const std::string& target, const std::string& source,
                                      const list<tp_patch>& patches, const text_list& tra_files);
tp_action action_at_exit(const std::string& command);
tp_action action_at_interactive_exit(const std::string& command);
tp_action action_at_uninstall(const std::string& command);
tp_action action_at_interactive_uninstall(const std::string& command);
tp_action action_add_music(const std::string& name, const std::string& file);
tp_action action_add_spell(const std::string& file, const tp_pe& type, const tp_pe& level,
                           const std::string& ids_name, const list<tp_patch>& patches,
                           const list<tp_when>& conditions);
tp_action action_add_projectile(const std::string& file);
tp_action action_silent();
tp_action action_string_set(const list<std::pair<std::string, Dlg::tlk_string>>& pairs);
tp_action action_string_set_using(const list<std::pair<std::string, Dlg::tlk_string>>& pairs,
                                  const std::string& tra_file);
tp_action action_string_set_evaluate(const list<std::pair<tp_pe, Dlg::tlk_string>>& pairs);
tp_action action_string_set_evaluate_using(const list<std::pair<tp_pe, Dlg::tlk_string>>& pairs,
                                           const std::string& tra_file);
tp_action action_string_set_range(const tp_pe& first, const tp_pe& last,
                                  const std::string& tra_file);
tp_action action_define_array(const tp_pe_str& array, const text_list& values);
tp_action action_uninstall(const std::string& tp2_file, const tp_pe& component);
tp_action action_verbose();
tp_action action_copy_kit(const std::string& old_kit, const std::string& new_kit,
                          const str_pairs& changes);
// ADD_KIT's fourteen texts in source order, then the strings after SAY.
tp_action action_add_kit(const std::array<std::string, 14>& texts, const Dlg::tlk_string& lower,
                         const Dlg::tlk_string& mixed, const Dlg::tlk_string& help);
tp_action action_fail(const Dlg::tlk_string& message);
tp_action action_print(const Dlg::tlk_string& message);
tp_action action_if(const tp_pe& condition, const list<tp_action>& then_actions);
tp_action action_if_else(const tp_pe& condition, const list<tp_action>& then_actions,
                         const list<tp_action>& else_actions);
// ELSE followed by one bare action.
tp_action action_if_else_action(const tp_pe& condition, const list<tp_action>& then_actions,
                                const tp_action& else_action);

// ---------------------------------------------------------------------------
// Patches (Tp_Patch)

// READ_BYTE .. READ_SLONG without and with ELSE.
tp_patch patch_read_byte(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_byte_else(const tp_pe& offset, const tp_pe_str& var, const tp_pe& dflt);
tp_patch patch_read_sbyte(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_sbyte_else(const tp_pe& offset, const tp_pe_str& var, const tp_pe& dflt);
tp_patch patch_read_short(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_short_else(const tp_pe& offset, const tp_pe_str& var, const tp_pe& dflt);
tp_patch patch_read_sshort(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_sshort_else(const tp_pe& offset, const tp_pe_str& var, const tp_pe& dflt);
tp_patch patch_read_long(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_long_else(const tp_pe& offset, const tp_pe_str& var, const tp_pe& dflt);
tp_patch patch_read_slong(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_slong_else(const tp_pe& offset, const tp_pe_str& var, const tp_pe& dflt);
// READ_ASCII: length "8" and null-terminated without a length; with one,
// null-terminated only when NULL is written.
tp_patch patch_read_ascii(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_ascii_else(const tp_pe& offset, const tp_pe_str& var, const std::string& dflt);
tp_patch patch_read_ascii_length(const tp_pe& offset, const tp_pe_str& var, const tp_pe& length,
                                 bool null_terminated);
tp_patch patch_read_ascii_else_length(const tp_pe& offset, const tp_pe_str& var,
                                      const std::string& dflt, const tp_pe& length,
                                      bool null_terminated);
tp_patch patch_read_strref(const tp_pe& offset, const tp_pe_str& var);
tp_patch patch_read_strref_else(const tp_pe& offset, const tp_pe_str& var, const std::string& dflt);
tp_patch patch_get_strref(const tp_pe& index, const tp_pe_str& var);

tp_patch patch_write_byte(const tp_pe& offset, const tp_pe& value);
tp_patch patch_write_short(const tp_pe& offset, const tp_pe& value);
tp_patch patch_write_long(const tp_pe& offset, const tp_pe& value);
tp_patch patch_write_ascii(const tp_pe& offset, const std::string& text);
tp_patch patch_write_ascii_length(const tp_pe& offset, const std::string& text,
                                  const tp_pe& length);
tp_patch patch_write_evaluated_ascii(const tp_pe& offset, const std::string& text);
tp_patch patch_write_evaluated_ascii_length(const tp_pe& offset, const std::string& text,
                                            const tp_pe& length);
tp_patch patch_write_ascii_terminated(const tp_pe& offset, const std::string& text);
tp_patch patch_insert_bytes(const tp_pe& offset, const tp_pe& count);
tp_patch patch_delete_bytes(const tp_pe& offset, const tp_pe& count);
tp_patch patch_say(const tp_pe& offset, const Dlg::tlk_string& s);
tp_patch patch_say_evaluated(const tp_pe& offset, const std::string& text);
tp_patch patch_write_file(const tp_pe& offset, const std::string& file);
tp_patch patch_insert_file(const tp_pe& offset, const std::string& file);
tp_patch patch_append_file(const std::string& file);
tp_patch patch_append_file_evaluate(const std::string& file);
tp_patch patch_evaluate_buffer();

tp_patch patch_replace(const std::optional<bool>& case_sensitive,
                       const std::optional<bool>& exact_match, const std::string& pattern,
                       const Dlg::tlk_string& replacement);
tp_patch patch_replace_textually(const std::optional<bool>& case_sensitive,
                                 const std::optional<bool>& exact_match, const std::string& pattern,
                                 const std::string& replacement);
// With a length in parentheses: no match flag.
tp_patch patch_replace_textually_length(const std::optional<bool>& case_sensitive,
                                        const std::string& pattern, const std::string& replacement,
                                        const tp_pe& length);
// The LALR grammar's form with a length also reads a match flag, and
// whatever it says builds the flag present and false.
tp_patch patch_replace_textually_length_lalr(const std::optional<bool>& case_sensitive,
                                             const std::optional<bool>& exact_match_read,
                                             const std::string& pattern,
                                             const std::string& replacement, const tp_pe& length);
tp_patch patch_replace_evaluate(const std::optional<bool>& case_sensitive,
                                const std::string& pattern, const list<tp_patch>& patches,
                                const std::string& replacement);
tp_patch patch_count_regexp_instances(const std::optional<bool>& case_sensitive,
                                      const std::optional<bool>& exact_match,
                                      const std::string& pattern, const tp_pe_str& var);

// SET var = value, and the bare var = value.
tp_patch patch_set(const tp_pe_str& var, const tp_pe& value);
tp_patch patch_set_bare(const std::string& var, const tp_pe& value);
// SET var OP value and var OP value for the compound assignments
// PLUS_EQUALS, MINUS_EQUALS, TIMES_EQUALS, DIVIDE_EQUALS, OR_EQUALS (BOR),
// AND_EQUALS (BAND), BLSL_EQUALS, BLSR_EQUALS, BXOR_EQUALS: SET of the
// variable to OP (Atom variable, value).
template <K Op>
tp_patch patch_set_op(const tp_pe_str& var, const tp_pe& value);
template <K Op>
tp_patch patch_set_op_bare(const std::string& var, const tp_pe& value);
tp_patch patch_set_ids_symbol_of_int(const std::string& var, const std::string& ids_file,
                                     const tp_pe& value);
tp_patch patch_sprint(const tp_pe_str& var, const tp_pe_tlk_str& value);
tp_patch patch_sprintf(const tp_pe_str& var, const tp_pe_tlk_str& format, const list<tp_pe>& args);
tp_patch patch_snprint(const tp_pe& length, const tp_pe_str& var, const tp_pe_tlk_str& value);
tp_patch patch_text_sprint(const tp_pe_str& var, const tp_pe_str& value);
tp_patch patch_spaces(const tp_pe_str& var, const tp_pe_str& value);
tp_patch patch_quote(const tp_pe_str& var, const tp_pe_str& value);
tp_patch patch_to_lower(const tp_pe_str& var);
tp_patch patch_to_upper(const tp_pe_str& var);
tp_patch patch_readln(const tp_pe_str& var);
tp_patch patch_random_seed(const tp_pe& seed);
tp_patch patch_print(const Dlg::tlk_string& message);
tp_patch patch_clear_array(const tp_pe_str& array);
tp_patch patch_define_array(const tp_pe_str& array, const text_list& values);
tp_patch patch_define_associative_array(const tp_pe_str& array, const pe_str_pairs& pairs);
tp_patch patch_get_offset_array(const tp_pe_str& array, const std::array<tp_pe, 7>& values);
tp_patch patch_get_offset_array2(const tp_pe_str& array, const std::array<tp_pe, 8>& values);

tp_patch patch_if(const tp_pe& condition, const list<tp_patch>& then_patches);
tp_patch patch_if_else(const tp_pe& condition, const list<tp_patch>& then_patches,
                       const list<tp_patch>& else_patches);
tp_patch patch_if_else_patch(const tp_pe& condition, const list<tp_patch>& then_patches,
                             const tp_patch& else_patch);
tp_patch patch_while(const tp_pe& condition, const list<tp_patch>& body);
tp_patch patch_for(const list<tp_patch>& init, const tp_pe& condition, const list<tp_patch>& step,
                   const list<tp_patch>& body);
tp_patch patch_bash_for(const list<str_reg>& folders, const list<tp_patch>& body);
tp_patch patch_for_each(const tp_pe_str& var, const text_list& values, const list<tp_patch>& body);
tp_patch patch_php_each(const tp_pe_str& array, const tp_pe_str& key_var,
                        const tp_pe_str& value_var, const list<tp_patch>& body);
tp_patch patch_launch_patch_macro(const std::string& name);
tp_patch patch_include(const text_list& files);
tp_patch patch_reinclude(const text_list& files);
tp_patch patch_inner_action(const list<tp_action>& actions);
tp_patch patch_inner_patch(const std::string& buffer, const list<tp_patch>& patches);
tp_patch patch_inner_patch_file(const std::string& file, const list<tp_patch>& patches);
tp_patch patch_inner_patch_save(const std::string& var, const std::string& buffer,
                                const list<tp_patch>& patches);
tp_patch patch_silent();
tp_patch patch_verbose();

tp_patch patch_read_2da_entry(const tp_pe& row, const tp_pe& column, const tp_pe& min_columns,
                              const tp_pe_str& var);
tp_patch patch_read_2da_entries_now(const std::string& array, const tp_pe& min_columns);
tp_patch patch_read_2da_entry_former(const std::string& array, const tp_pe& row,
                                     const tp_pe& column, const std::string& var);
tp_patch patch_count_2da_rows(const tp_pe& min_columns, const tp_pe_str& var);
tp_patch patch_count_2da_cols(const tp_pe_str& var);
tp_patch patch_set_2da_entry(const tp_pe& row, const tp_pe& column, const tp_pe& min_columns,
                             const tp_pe& value);
tp_patch patch_set_2da_entry_later(const std::string& array, const tp_pe& row, const tp_pe& column,
                                   const tp_pe& value);
tp_patch patch_set_2da_entries_now(const std::string& array, const tp_pe& min_columns);
tp_patch patch_insert_2da_row(const tp_pe& row, const tp_pe& min_columns, const tp_pe& row_text);
tp_patch patch_remove_2da_row(const tp_pe& row, const tp_pe& min_columns);
// PRETTY_PRINT_2DA without an operand: the integer literal 2.
tp_patch patch_pretty_print_2da();
tp_patch patch_pretty_print_2da_indent(const tp_pe& indent);

tp_patch patch_add_cre_item(const std::string& item, const tp_pe& charge1, const tp_pe& charge2,
                            const tp_pe& charge3, const std::string& flags,
                            const std::string& slots, bool equip, bool one_handed);
tp_patch patch_replace_cre_item(const std::string& item, const tp_pe& charge1, const tp_pe& charge2,
                                const tp_pe& charge3, const std::string& flags,
                                const std::string& slots, bool equip, bool one_handed);
tp_patch patch_remove_cre_item(const text_list& items);
tp_patch patch_remove_cre_items();
tp_patch patch_remove_cre_effects();
tp_patch patch_add_known_spell(const std::string& spell, const tp_pe& level,
                               const std::string& type);
// Without a count: the integer literal 1.
tp_patch patch_add_memorized_spell(const std::string& spell, const tp_pe& level,
                                   const std::string& type);
tp_patch patch_add_memorized_spell_count(const std::string& spell, const tp_pe& level,
                                         const std::string& type, const tp_pe& count);
tp_patch patch_remove_known_spell(const text_list& spells);
tp_patch patch_remove_memorized_spell(const text_list& spells);
tp_patch patch_remove_known_spells();
tp_patch patch_remove_memorized_spells();
tp_patch patch_set_bg2_proficiency(const tp_pe& proficiency, const tp_pe& points);

// ADD_STORE_ITEM: no_plus is Optional_Plus (true without "+").
tp_patch patch_add_store_item(bool no_plus, const std::string& item, const store_position& position,
                              const tp_pe& charge1, const tp_pe& charge2, const tp_pe& charge3,
                              const std::string& flags, const tp_pe& stock);
tp_patch patch_add_store_item_supply(bool no_plus, const std::string& item,
                                     const store_position& position, const tp_pe& charge1,
                                     const tp_pe& charge2, const tp_pe& charge3,
                                     const std::string& flags, const tp_pe& stock,
                                     const std::string& supply);
tp_patch patch_remove_store_item(const text_list& items);
tp_patch patch_describe_item(const std::string& var);

tp_patch patch_edit_sav_file(const tp_pe& level, const list<tp_patch>& patches);
tp_patch patch_gam(const std::string& cre, const std::string& area, const tp_pe& x, const tp_pe& y);
// ADD_MAP_NOTE x y colour text: the record holds the text before the colour.
tp_patch patch_add_map_note(const tp_pe& x, const tp_pe& y, const std::string& colour,
                            const Dlg::tlk_string& text);
tp_patch patch_extend_mos(const std::string& mode, const tp_pe& amount);

tp_patch patch_replace_bcs_block(const std::string& old_file, const std::string& new_file);
tp_patch patch_replace_bcs_block_regexp(const std::string& old_file, const std::string& new_file);
tp_patch patch_apply_bcs_patch(const std::string& patch_file);
tp_patch patch_apply_bcs_patch_or_copy(const std::string& patch_file, const std::string& copy_file);
tp_patch patch_compile_baf_to_bcs();
tp_patch patch_decompile_bcs_to_baf();
tp_patch patch_compile_d_to_dlg();
tp_patch patch_decompile_dlg_to_d();

tp_patch patch_decompress_replace_file(const tp_pe& start, const tp_pe& length,
                                       const tp_pe& expected_size);
tp_patch patch_decompress_into_file(const tp_pe& start, const tp_pe& length,
                                    const tp_pe& expected_size, const tp_pe& file_start,
                                    const tp_pe& file_end);
tp_patch patch_decompress_into_var(const tp_pe& start, const tp_pe& length,
                                   const tp_pe& expected_size, const tp_pe_str& var);
tp_patch patch_compress_replace_file(const tp_pe& start, const tp_pe& length, const tp_pe& level);
tp_patch patch_compress_into_file(const tp_pe& start, const tp_pe& length, const tp_pe& level,
                                  const tp_pe& file_start, const tp_pe& file_end);
tp_patch patch_compress_into_var(const tp_pe& start, const tp_pe& length, const tp_pe& level,
                                 const tp_pe_str& var);

}  // namespace build
}  // namespace Tp
