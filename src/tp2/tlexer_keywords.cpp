// The keyword tables of the two TP2 lexers, as static data, and the
// word lookup both lexers use.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "tp2/tlexer.h"

namespace Tlexer {

namespace {

using K = kind;

// The terminal names, by number.
constexpr std::array<std::string_view, terminal_count> names = {"EOF",
                                                                "SOUND",
                                                                "STRING",
                                                                "INLINED_FILE",
                                                                "STRING_REF",
                                                                "TRANS_REF",
                                                                "FORCED_STRING_REF",
                                                                "START_FROM_TP",
                                                                "START_FROM_TPA",
                                                                "START_FROM_TPP",
                                                                "EXTEND_TOP_REGEXP",
                                                                "DECOMPRESS_INTO_FILE",
                                                                "IS_AN_INT",
                                                                "GET_DIRECTORY_ARRAY",
                                                                "INSERT_BYTES",
                                                                "REQUIRE_FILE",
                                                                "DEFINE_ACTION_MACRO",
                                                                "FIRST",
                                                                "ADD_MUSIC",
                                                                "STRING_CONTAINS_REGEXP",
                                                                "LOAD",
                                                                "REPLACE_BCS_BLOCK",
                                                                "PATCH_REINCLUDE",
                                                                "AUTO_TRA",
                                                                "INNER_PATCH",
                                                                "REMOVE_CRE_EFFECTS",
                                                                "EXTEND_TOP",
                                                                "VERBOSE",
                                                                "DEFINE_ASSOCIATIVE_ARRAY",
                                                                "APPEND_COL",
                                                                "ADD_PROJECTILE",
                                                                "STRING_LENGTH",
                                                                "READ_SLONG",
                                                                "DESCRIBE_ITEM",
                                                                "BLSR_EQUALS",
                                                                "LOCAL_SET",
                                                                "ELSE",
                                                                "NOT",
                                                                "SPACES",
                                                                "INSERT_FILE",
                                                                "GET_OFFSET_ARRAY2",
                                                                "DEFINE_PATCH_MACRO",
                                                                "USING",
                                                                "COMPILE_D_TO_DLG",
                                                                "LOAD_TRA",
                                                                "INNER_ACTION",
                                                                "MOD_IS_INSTALLED",
                                                                "README",
                                                                "TEXT_SPRINT",
                                                                "STRING_EQUAL",
                                                                "REQUIRE_COMPONENT",
                                                                "BOR",
                                                                "MINUS",
                                                                "LT",
                                                                "SET_2DA_ENTRIES_NOW",
                                                                "PATCH_RANDOM_SEED",
                                                                "APPEND_FILE_EVALUATE",
                                                                "APPLY_BCS_PATCH_OR_COPY",
                                                                "DOLLARS",
                                                                "TO_UPPER",
                                                                "BASR",
                                                                "SAY_EVALUATED",
                                                                "EVALUATE_BUFFER",
                                                                "DEPRECATED",
                                                                "PATCH_GAM",
                                                                "EQUALSGREATER",
                                                                "REMOVE_STORE_ITEM",
                                                                "PLUS",
                                                                "REMOVE_KNOWN_SPELL",
                                                                "CLEAR_MEMORY",
                                                                "ITM_V10_GEN_EFFECTS",
                                                                "AT_INTERACTIVE_NOW",
                                                                "PRETTY_PRINT_2DA",
                                                                "EQUALS",
                                                                "COPY",
                                                                "ASK_EVERY_COMPONENT",
                                                                "OUTER_PATCH",
                                                                "VARIABLE_IS_SET",
                                                                "PATCH_VERBOSE",
                                                                "ALWAYS",
                                                                "FILE_CONTAINS",
                                                                "GET_STRREF",
                                                                "UNINSTALL",
                                                                "BUFFER_LENGTH",
                                                                "LTE",
                                                                "GET_FILE_ARRAY",
                                                                "READ_2DA_ENTRY",
                                                                "ADD_MEMORIZED_SPELL",
                                                                "SPRINTF",
                                                                "PRINT",
                                                                "IF_SIZE_IS",
                                                                "REPLACE_BCS_BLOCK_REGEXP",
                                                                "ACTION_DEFINE_ASSOCIATIVE_ARRAY",
                                                                "GAME_IS",
                                                                "ADD_KIT",
                                                                "READ_2DA_ENTRY_FORMER",
                                                                "FAIL",
                                                                "MKDIR",
                                                                "WRITE_LONG",
                                                                "AUTHOR",
                                                                "BEGIN",
                                                                "COPY_EXISTING_REGEXP",
                                                                "COPY_LARGE",
                                                                "EQUALSEQUALS",
                                                                "SPRINT",
                                                                "FILE_IS_IN_COMPRESSED_BIF",
                                                                "ACTION_READLN",
                                                                "READ_BYTE",
                                                                "ACTION_DEFINE_ARRAY",
                                                                "READ_SHORT",
                                                                "AT_UNINSTALL",
                                                                "SAY",
                                                                "REMOVE_CRE_ITEMS",
                                                                "LANGUAGE",
                                                                "REPLACE_TEXTUALLY",
                                                                "AT_INTERACTIVE_UNINSTALL",
                                                                "FILE_MD5",
                                                                "DECOMPILE_BCS_TO_BAF",
                                                                "ADD_MAP_NOTE",
                                                                "ENGINE_IS",
                                                                "STRING_SET_RANGE",
                                                                "OUTER_SPRINT",
                                                                "CLEAR_IDS_MAP",
                                                                "PLUS_EQUALS",
                                                                "STRING_SET",
                                                                "COPY_KIT",
                                                                "REPLACE_EVALUATE",
                                                                "SET_IDS_SYMBOL_OF_INT",
                                                                "AT_EXIT",
                                                                "COPY_ALL_GAM_FILES",
                                                                "END",
                                                                "QUOTE",
                                                                "OR_EQUALS",
                                                                "EVALUATE_REGEXP",
                                                                "BXOR",
                                                                "NULL",
                                                                "GTE",
                                                                "LAUNCH_ACTION_MACRO",
                                                                "PATCH_PHP_EACH",
                                                                "ITM_V10_HEADERS",
                                                                "AND_EQUALS",
                                                                "LOCAL_SPRINT",
                                                                "MODDER",
                                                                "DIVIDE_EQUALS",
                                                                "COMPRESS_REPLACE_FILE",
                                                                "OR",
                                                                "NO_IF_EVAL_BUG",
                                                                "COMPILE",
                                                                "COUNT_REGEXP_INSTANCES",
                                                                "STRING_COMPARE_CASE",
                                                                "READ_SSHORT",
                                                                "OUTER_WHILE",
                                                                "READ_STRREF",
                                                                "ABS",
                                                                "COUNT_2DA_COLS",
                                                                "APPEND",
                                                                "PATCH_SILENT",
                                                                "READ_ASCII",
                                                                "REPLACE",
                                                                "LOCAL_TEXT_SPRINT",
                                                                "RANDOM_SEED",
                                                                "CASE_INSENSITIVE",
                                                                "ADD_KNOWN_SPELL",
                                                                "DELETE_BYTES",
                                                                "BAND",
                                                                "COMPILE_BAF_TO_BCS",
                                                                "STRING_CONCAT",
                                                                "SCRIPT_STYLE",
                                                                "STRING_EQUAL_CASE",
                                                                "EQUIP",
                                                                "RPAREN",
                                                                "REQUIRE_PREDICATE",
                                                                "PATCH_DEFINE_ARRAY",
                                                                "WMP_LINKS",
                                                                "SEMICOLON",
                                                                "GT",
                                                                "STATE_WHICH_SAYS",
                                                                "WMP_AREAS",
                                                                "BLSL_EQUALS",
                                                                "FORBID_COMPONENT",
                                                                "INSTALL_BY_DEFAULT",
                                                                "PATCH_FOR_EACH",
                                                                "DECOMPRESS_REPLACE_FILE",
                                                                "SET_BG2_PROFICIENCY",
                                                                "TIMES_EQUALS",
                                                                "TIMESTIMES",
                                                                "FILE_EXISTS",
                                                                "REINCLUDE",
                                                                "EXTEND_BOTTOM",
                                                                "FORCED_SUBCOMPONENT",
                                                                "READ_SBYTE",
                                                                "BUT_ONLY_IF_IT_CHANGES",
                                                                "WRITE_FILE",
                                                                "WRITE_ASCII_TERMINATED",
                                                                "APPLY_BCS_PATCH",
                                                                "FILE_SIZE",
                                                                "TWOHANDED",
                                                                "FILE_CONTAINS_EVALUATED",
                                                                "WRITE_SHORT",
                                                                "SILENT",
                                                                "DECOMPILE_DLG_TO_D",
                                                                "AFTER",
                                                                "PATCH_BASH_FOR",
                                                                "COPY_EXISTING",
                                                                "COMPRESS_INTO_FILE",
                                                                "STRING_MATCHES_REGEXP",
                                                                "PATCH_CLEAR_ARRAY",
                                                                "ACTION_PHP_EACH",
                                                                "REMOVE_CRE_ITEM",
                                                                "INNER_PATCH_SAVE",
                                                                "TIMES",
                                                                "SET_2DA_ENTRY_LATER",
                                                                "DIVIDE",
                                                                "IF",
                                                                "ADD_CRE_ITEM",
                                                                "FROM",
                                                                "AT_NOW",
                                                                "FORBID_FILE",
                                                                "STRING_SET_EVALUATE",
                                                                "GROUP",
                                                                "SET_2DA_ENTRY",
                                                                "REMOVE_KNOWN_SPELLS",
                                                                "READ_LONG",
                                                                "BXOR_EQUALS",
                                                                "EXTEND_BOTTOM_REGEXP",
                                                                "ADD_STORE_ITEM",
                                                                "NO_LOG_RECORD",
                                                                "SET",
                                                                "GLOB",
                                                                "IN",
                                                                "AT_INTERACTIVE_EXIT",
                                                                "REMOVE_MEMORIZED_SPELL",
                                                                "CASE_SENSITIVE",
                                                                "OUTER_SET",
                                                                "AND",
                                                                "REMOVE_2DA_ROW",
                                                                "BEFORE",
                                                                "FOR",
                                                                "APPEND_OUTER",
                                                                "REMOVE_MEMORIZED_SPELLS",
                                                                "OUTER_FOR",
                                                                "EDIT_SAV_FILE",
                                                                "WHILE",
                                                                "ITM_V10_HEAD_EFFECTS",
                                                                "APPEND_FILE",
                                                                "INCLUDE",
                                                                "QUESTION",
                                                                "MENU_STYLE",
                                                                "OUTER_PATCH_SAVE",
                                                                "OUTER_TEXT_SPRINT",
                                                                "DECOMPRESS_INTO_VAR",
                                                                "FILE_EXISTS_IN_GAME",
                                                                "BNOT",
                                                                "COUNT_2DA_ROWS",
                                                                "EXACT_MATCH",
                                                                "SUBCOMPONENT",
                                                                "GET_OFFSET_ARRAY",
                                                                "WRITE_BYTE",
                                                                "WRITE_ASCII",
                                                                "RANDOM",
                                                                "BACKUP",
                                                                "IF_EVAL",
                                                                "ACTION_FOR_EACH",
                                                                "AS",
                                                                "COPY_RANDOM",
                                                                "COLON",
                                                                "MINUS_EQUALS",
                                                                "PATCH_READLN",
                                                                "WRITE_EVALUATED_ASCII",
                                                                "SNPRINT",
                                                                "PATCH_PRINT",
                                                                "LPAREN",
                                                                "VERSION",
                                                                "LAST",
                                                                "COMPRESS_INTO_VAR",
                                                                "BLSL",
                                                                "BIFF",
                                                                "ALLOW_MISSING",
                                                                "PATCH_IF",
                                                                "ACTION_IF",
                                                                "IDS_OF_SYMBOL",
                                                                "INNER_PATCH_FILE",
                                                                "TO_LOWER",
                                                                "INSERT_2DA_ROW",
                                                                "EXTEND_MOS",
                                                                "DESIGNATED",
                                                                "UNLESS",
                                                                "REPLACE_CRE_ITEM",
                                                                "LAUNCH_PATCH_MACRO",
                                                                "BLSR",
                                                                "ACTION_BASH_FOR",
                                                                "NOTEQUALS",
                                                                "READ_2DA_ENTRIES_NOW",
                                                                "ADD_SPELL",
                                                                "STRING_COMPARE",
                                                                "PATCH_INCLUDE",
                                                                "THEN"};

// An entry's position has no effect on lookup, since the hash table places words by their bytes,
// but glr_keywords() hands this array out as it stands, so its order is visible to callers. The
// first 287 entries follow the terminal numbers with an offset of ten: index 0 is
// EXTEND_TOP_REGEXP, terminal 10, and index 286 is THEN, terminal 296. Synonyms follow and reuse
// an existing kind, so A_B_P and APPLY_BCS_PATCH reach the grammar as the same token. The kinds
// below 10 have no entry, so the source word SOUND or EOF is an ordinary STRING.
constexpr keyword glr_words[] = {
    {"EXTEND_TOP_REGEXP", K::EXTEND_TOP_REGEXP},
    {"DECOMPRESS_INTO_FILE", K::DECOMPRESS_INTO_FILE},
    {"IS_AN_INT", K::IS_AN_INT},
    {"GET_DIRECTORY_ARRAY", K::GET_DIRECTORY_ARRAY},
    {"INSERT_BYTES", K::INSERT_BYTES},
    {"REQUIRE_FILE", K::REQUIRE_FILE},
    {"DEFINE_ACTION_MACRO", K::DEFINE_ACTION_MACRO},
    {"FIRST", K::FIRST},
    {"ADD_MUSIC", K::ADD_MUSIC},
    {"STRING_CONTAINS_REGEXP", K::STRING_CONTAINS_REGEXP},
    {"LOAD", K::LOAD},
    {"REPLACE_BCS_BLOCK", K::REPLACE_BCS_BLOCK},
    {"PATCH_REINCLUDE", K::PATCH_REINCLUDE},
    {"AUTO_TRA", K::AUTO_TRA},
    {"INNER_PATCH", K::INNER_PATCH},
    {"REMOVE_CRE_EFFECTS", K::REMOVE_CRE_EFFECTS},
    {"EXTEND_TOP", K::EXTEND_TOP},
    {"VERBOSE", K::VERBOSE},
    {"DEFINE_ASSOCIATIVE_ARRAY", K::DEFINE_ASSOCIATIVE_ARRAY},
    {"APPEND_COL", K::APPEND_COL},
    {"ADD_PROJECTILE", K::ADD_PROJECTILE},
    {"STRING_LENGTH", K::STRING_LENGTH},
    {"READ_SLONG", K::READ_SLONG},
    {"DESCRIBE_ITEM", K::DESCRIBE_ITEM},
    {"BLSR_EQUALS", K::BLSR_EQUALS},
    {"LOCAL_SET", K::LOCAL_SET},
    {"ELSE", K::ELSE},
    {"NOT", K::NOT},
    {"SPACES", K::SPACES},
    {"INSERT_FILE", K::INSERT_FILE},
    {"GET_OFFSET_ARRAY2", K::GET_OFFSET_ARRAY2},
    {"DEFINE_PATCH_MACRO", K::DEFINE_PATCH_MACRO},
    {"USING", K::USING},
    {"COMPILE_D_TO_DLG", K::COMPILE_D_TO_DLG},
    {"LOAD_TRA", K::LOAD_TRA},
    {"INNER_ACTION", K::INNER_ACTION},
    {"MOD_IS_INSTALLED", K::MOD_IS_INSTALLED},
    {"README", K::README},
    {"TEXT_SPRINT", K::TEXT_SPRINT},
    {"STRING_EQUAL", K::STRING_EQUAL},
    {"REQUIRE_COMPONENT", K::REQUIRE_COMPONENT},
    {"BOR", K::BOR},
    {"MINUS", K::MINUS},
    {"LT", K::LT},
    {"SET_2DA_ENTRIES_NOW", K::SET_2DA_ENTRIES_NOW},
    {"PATCH_RANDOM_SEED", K::PATCH_RANDOM_SEED},
    {"APPEND_FILE_EVALUATE", K::APPEND_FILE_EVALUATE},
    {"APPLY_BCS_PATCH_OR_COPY", K::APPLY_BCS_PATCH_OR_COPY},
    {"DOLLARS", K::DOLLARS},
    {"TO_UPPER", K::TO_UPPER},
    {"BASR", K::BASR},
    {"SAY_EVALUATED", K::SAY_EVALUATED},
    {"EVALUATE_BUFFER", K::EVALUATE_BUFFER},
    {"DEPRECATED", K::DEPRECATED},
    {"PATCH_GAM", K::PATCH_GAM},
    {"EQUALSGREATER", K::EQUALSGREATER},
    {"REMOVE_STORE_ITEM", K::REMOVE_STORE_ITEM},
    {"PLUS", K::PLUS},
    {"REMOVE_KNOWN_SPELL", K::REMOVE_KNOWN_SPELL},
    {"CLEAR_MEMORY", K::CLEAR_MEMORY},
    {"ITM_V10_GEN_EFFECTS", K::ITM_V10_GEN_EFFECTS},
    {"AT_INTERACTIVE_NOW", K::AT_INTERACTIVE_NOW},
    {"PRETTY_PRINT_2DA", K::PRETTY_PRINT_2DA},
    {"EQUALS", K::EQUALS},
    {"COPY", K::COPY},
    {"ASK_EVERY_COMPONENT", K::ASK_EVERY_COMPONENT},
    {"OUTER_PATCH", K::OUTER_PATCH},
    {"VARIABLE_IS_SET", K::VARIABLE_IS_SET},
    {"PATCH_VERBOSE", K::PATCH_VERBOSE},
    {"ALWAYS", K::ALWAYS},
    {"FILE_CONTAINS", K::FILE_CONTAINS},
    {"GET_STRREF", K::GET_STRREF},
    {"UNINSTALL", K::UNINSTALL},
    {"BUFFER_LENGTH", K::BUFFER_LENGTH},
    {"LTE", K::LTE},
    {"GET_FILE_ARRAY", K::GET_FILE_ARRAY},
    {"READ_2DA_ENTRY", K::READ_2DA_ENTRY},
    {"ADD_MEMORIZED_SPELL", K::ADD_MEMORIZED_SPELL},
    {"SPRINTF", K::SPRINTF},
    {"PRINT", K::PRINT},
    {"IF_SIZE_IS", K::IF_SIZE_IS},
    {"REPLACE_BCS_BLOCK_REGEXP", K::REPLACE_BCS_BLOCK_REGEXP},
    {"ACTION_DEFINE_ASSOCIATIVE_ARRAY", K::ACTION_DEFINE_ASSOCIATIVE_ARRAY},
    {"GAME_IS", K::GAME_IS},
    {"ADD_KIT", K::ADD_KIT},
    {"READ_2DA_ENTRY_FORMER", K::READ_2DA_ENTRY_FORMER},
    {"FAIL", K::FAIL},
    {"MKDIR", K::MKDIR},
    {"WRITE_LONG", K::WRITE_LONG},
    {"AUTHOR", K::AUTHOR},
    {"BEGIN", K::BEGIN},
    {"COPY_EXISTING_REGEXP", K::COPY_EXISTING_REGEXP},
    {"COPY_LARGE", K::COPY_LARGE},
    {"EQUALSEQUALS", K::EQUALSEQUALS},
    {"SPRINT", K::SPRINT},
    {"FILE_IS_IN_COMPRESSED_BIF", K::FILE_IS_IN_COMPRESSED_BIF},
    {"ACTION_READLN", K::ACTION_READLN},
    {"READ_BYTE", K::READ_BYTE},
    {"ACTION_DEFINE_ARRAY", K::ACTION_DEFINE_ARRAY},
    {"READ_SHORT", K::READ_SHORT},
    {"AT_UNINSTALL", K::AT_UNINSTALL},
    {"SAY", K::SAY},
    {"REMOVE_CRE_ITEMS", K::REMOVE_CRE_ITEMS},
    {"LANGUAGE", K::LANGUAGE},
    {"REPLACE_TEXTUALLY", K::REPLACE_TEXTUALLY},
    {"AT_INTERACTIVE_UNINSTALL", K::AT_INTERACTIVE_UNINSTALL},
    {"FILE_MD5", K::FILE_MD5},
    {"DECOMPILE_BCS_TO_BAF", K::DECOMPILE_BCS_TO_BAF},
    {"ADD_MAP_NOTE", K::ADD_MAP_NOTE},
    {"ENGINE_IS", K::ENGINE_IS},
    {"STRING_SET_RANGE", K::STRING_SET_RANGE},
    {"OUTER_SPRINT", K::OUTER_SPRINT},
    {"CLEAR_IDS_MAP", K::CLEAR_IDS_MAP},
    {"PLUS_EQUALS", K::PLUS_EQUALS},
    {"STRING_SET", K::STRING_SET},
    {"COPY_KIT", K::COPY_KIT},
    {"REPLACE_EVALUATE", K::REPLACE_EVALUATE},
    {"SET_IDS_SYMBOL_OF_INT", K::SET_IDS_SYMBOL_OF_INT},
    {"AT_EXIT", K::AT_EXIT},
    {"COPY_ALL_GAM_FILES", K::COPY_ALL_GAM_FILES},
    {"END", K::END},
    {"QUOTE", K::QUOTE},
    {"OR_EQUALS", K::OR_EQUALS},
    {"EVALUATE_REGEXP", K::EVALUATE_REGEXP},
    {"BXOR", K::BXOR},
    {"NULL", K::NULL_},
    {"GTE", K::GTE},
    {"LAUNCH_ACTION_MACRO", K::LAUNCH_ACTION_MACRO},
    {"PATCH_PHP_EACH", K::PATCH_PHP_EACH},
    {"ITM_V10_HEADERS", K::ITM_V10_HEADERS},
    {"AND_EQUALS", K::AND_EQUALS},
    {"LOCAL_SPRINT", K::LOCAL_SPRINT},
    {"MODDER", K::MODDER},
    {"DIVIDE_EQUALS", K::DIVIDE_EQUALS},
    {"COMPRESS_REPLACE_FILE", K::COMPRESS_REPLACE_FILE},
    {"OR", K::OR},
    {"NO_IF_EVAL_BUG", K::NO_IF_EVAL_BUG},
    {"COMPILE", K::COMPILE},
    {"COUNT_REGEXP_INSTANCES", K::COUNT_REGEXP_INSTANCES},
    {"STRING_COMPARE_CASE", K::STRING_COMPARE_CASE},
    {"READ_SSHORT", K::READ_SSHORT},
    {"OUTER_WHILE", K::OUTER_WHILE},
    {"READ_STRREF", K::READ_STRREF},
    {"ABS", K::ABS},
    {"COUNT_2DA_COLS", K::COUNT_2DA_COLS},
    {"APPEND", K::APPEND},
    {"PATCH_SILENT", K::PATCH_SILENT},
    {"READ_ASCII", K::READ_ASCII},
    {"REPLACE", K::REPLACE},
    {"LOCAL_TEXT_SPRINT", K::LOCAL_TEXT_SPRINT},
    {"RANDOM_SEED", K::RANDOM_SEED},
    {"CASE_INSENSITIVE", K::CASE_INSENSITIVE},
    {"ADD_KNOWN_SPELL", K::ADD_KNOWN_SPELL},
    {"DELETE_BYTES", K::DELETE_BYTES},
    {"BAND", K::BAND},
    {"COMPILE_BAF_TO_BCS", K::COMPILE_BAF_TO_BCS},
    {"STRING_CONCAT", K::STRING_CONCAT},
    {"SCRIPT_STYLE", K::SCRIPT_STYLE},
    {"STRING_EQUAL_CASE", K::STRING_EQUAL_CASE},
    {"EQUIP", K::EQUIP},
    {"RPAREN", K::RPAREN},
    {"REQUIRE_PREDICATE", K::REQUIRE_PREDICATE},
    {"PATCH_DEFINE_ARRAY", K::PATCH_DEFINE_ARRAY},
    {"WMP_LINKS", K::WMP_LINKS},
    {"SEMICOLON", K::SEMICOLON},
    {"GT", K::GT},
    {"STATE_WHICH_SAYS", K::STATE_WHICH_SAYS},
    {"WMP_AREAS", K::WMP_AREAS},
    {"BLSL_EQUALS", K::BLSL_EQUALS},
    {"FORBID_COMPONENT", K::FORBID_COMPONENT},
    {"INSTALL_BY_DEFAULT", K::INSTALL_BY_DEFAULT},
    {"PATCH_FOR_EACH", K::PATCH_FOR_EACH},
    {"DECOMPRESS_REPLACE_FILE", K::DECOMPRESS_REPLACE_FILE},
    {"SET_BG2_PROFICIENCY", K::SET_BG2_PROFICIENCY},
    {"TIMES_EQUALS", K::TIMES_EQUALS},
    {"TIMESTIMES", K::TIMESTIMES},
    {"FILE_EXISTS", K::FILE_EXISTS},
    {"REINCLUDE", K::REINCLUDE},
    {"EXTEND_BOTTOM", K::EXTEND_BOTTOM},
    {"FORCED_SUBCOMPONENT", K::FORCED_SUBCOMPONENT},
    {"READ_SBYTE", K::READ_SBYTE},
    {"BUT_ONLY_IF_IT_CHANGES", K::BUT_ONLY_IF_IT_CHANGES},
    {"WRITE_FILE", K::WRITE_FILE},
    {"WRITE_ASCII_TERMINATED", K::WRITE_ASCII_TERMINATED},
    {"APPLY_BCS_PATCH", K::APPLY_BCS_PATCH},
    {"FILE_SIZE", K::FILE_SIZE},
    {"TWOHANDED", K::TWOHANDED},
    {"FILE_CONTAINS_EVALUATED", K::FILE_CONTAINS_EVALUATED},
    {"WRITE_SHORT", K::WRITE_SHORT},
    {"SILENT", K::SILENT},
    {"DECOMPILE_DLG_TO_D", K::DECOMPILE_DLG_TO_D},
    {"AFTER", K::AFTER},
    {"PATCH_BASH_FOR", K::PATCH_BASH_FOR},
    {"COPY_EXISTING", K::COPY_EXISTING},
    {"COMPRESS_INTO_FILE", K::COMPRESS_INTO_FILE},
    {"STRING_MATCHES_REGEXP", K::STRING_MATCHES_REGEXP},
    {"PATCH_CLEAR_ARRAY", K::PATCH_CLEAR_ARRAY},
    {"ACTION_PHP_EACH", K::ACTION_PHP_EACH},
    {"REMOVE_CRE_ITEM", K::REMOVE_CRE_ITEM},
    {"INNER_PATCH_SAVE", K::INNER_PATCH_SAVE},
    {"TIMES", K::TIMES},
    {"SET_2DA_ENTRY_LATER", K::SET_2DA_ENTRY_LATER},
    {"DIVIDE", K::DIVIDE},
    {"IF", K::IF},
    {"ADD_CRE_ITEM", K::ADD_CRE_ITEM},
    {"FROM", K::FROM},
    {"AT_NOW", K::AT_NOW},
    {"FORBID_FILE", K::FORBID_FILE},
    {"STRING_SET_EVALUATE", K::STRING_SET_EVALUATE},
    {"GROUP", K::GROUP},
    {"SET_2DA_ENTRY", K::SET_2DA_ENTRY},
    {"REMOVE_KNOWN_SPELLS", K::REMOVE_KNOWN_SPELLS},
    {"READ_LONG", K::READ_LONG},
    {"BXOR_EQUALS", K::BXOR_EQUALS},
    {"EXTEND_BOTTOM_REGEXP", K::EXTEND_BOTTOM_REGEXP},
    {"ADD_STORE_ITEM", K::ADD_STORE_ITEM},
    {"NO_LOG_RECORD", K::NO_LOG_RECORD},
    {"SET", K::SET},
    {"GLOB", K::GLOB},
    {"IN", K::IN},
    {"AT_INTERACTIVE_EXIT", K::AT_INTERACTIVE_EXIT},
    {"REMOVE_MEMORIZED_SPELL", K::REMOVE_MEMORIZED_SPELL},
    {"CASE_SENSITIVE", K::CASE_SENSITIVE},
    {"OUTER_SET", K::OUTER_SET},
    {"AND", K::AND},
    {"REMOVE_2DA_ROW", K::REMOVE_2DA_ROW},
    {"BEFORE", K::BEFORE},
    {"FOR", K::FOR},
    {"APPEND_OUTER", K::APPEND_OUTER},
    {"REMOVE_MEMORIZED_SPELLS", K::REMOVE_MEMORIZED_SPELLS},
    {"OUTER_FOR", K::OUTER_FOR},
    {"EDIT_SAV_FILE", K::EDIT_SAV_FILE},
    {"WHILE", K::WHILE},
    {"ITM_V10_HEAD_EFFECTS", K::ITM_V10_HEAD_EFFECTS},
    {"APPEND_FILE", K::APPEND_FILE},
    {"INCLUDE", K::INCLUDE},
    {"QUESTION", K::QUESTION},
    {"MENU_STYLE", K::MENU_STYLE},
    {"OUTER_PATCH_SAVE", K::OUTER_PATCH_SAVE},
    {"OUTER_TEXT_SPRINT", K::OUTER_TEXT_SPRINT},
    {"DECOMPRESS_INTO_VAR", K::DECOMPRESS_INTO_VAR},
    {"FILE_EXISTS_IN_GAME", K::FILE_EXISTS_IN_GAME},
    {"BNOT", K::BNOT},
    {"COUNT_2DA_ROWS", K::COUNT_2DA_ROWS},
    {"EXACT_MATCH", K::EXACT_MATCH},
    {"SUBCOMPONENT", K::SUBCOMPONENT},
    {"GET_OFFSET_ARRAY", K::GET_OFFSET_ARRAY},
    {"WRITE_BYTE", K::WRITE_BYTE},
    {"WRITE_ASCII", K::WRITE_ASCII},
    {"RANDOM", K::RANDOM},
    {"BACKUP", K::BACKUP},
    {"IF_EVAL", K::IF_EVAL},
    {"ACTION_FOR_EACH", K::ACTION_FOR_EACH},
    {"AS", K::AS},
    {"COPY_RANDOM", K::COPY_RANDOM},
    {"COLON", K::COLON},
    {"MINUS_EQUALS", K::MINUS_EQUALS},
    {"PATCH_READLN", K::PATCH_READLN},
    {"WRITE_EVALUATED_ASCII", K::WRITE_EVALUATED_ASCII},
    {"SNPRINT", K::SNPRINT},
    {"PATCH_PRINT", K::PATCH_PRINT},
    {"LPAREN", K::LPAREN},
    {"VERSION", K::VERSION},
    {"LAST", K::LAST},
    {"COMPRESS_INTO_VAR", K::COMPRESS_INTO_VAR},
    {"BLSL", K::BLSL},
    {"BIFF", K::BIFF},
    {"ALLOW_MISSING", K::ALLOW_MISSING},
    {"PATCH_IF", K::PATCH_IF},
    {"ACTION_IF", K::ACTION_IF},
    {"IDS_OF_SYMBOL", K::IDS_OF_SYMBOL},
    {"INNER_PATCH_FILE", K::INNER_PATCH_FILE},
    {"TO_LOWER", K::TO_LOWER},
    {"INSERT_2DA_ROW", K::INSERT_2DA_ROW},
    {"EXTEND_MOS", K::EXTEND_MOS},
    {"DESIGNATED", K::DESIGNATED},
    {"UNLESS", K::UNLESS},
    {"REPLACE_CRE_ITEM", K::REPLACE_CRE_ITEM},
    {"LAUNCH_PATCH_MACRO", K::LAUNCH_PATCH_MACRO},
    {"BLSR", K::BLSR},
    {"ACTION_BASH_FOR", K::ACTION_BASH_FOR},
    {"NOTEQUALS", K::NOTEQUALS},
    {"READ_2DA_ENTRIES_NOW", K::READ_2DA_ENTRIES_NOW},
    {"ADD_SPELL", K::ADD_SPELL},
    {"STRING_COMPARE", K::STRING_COMPARE},
    {"PATCH_INCLUDE", K::PATCH_INCLUDE},
    {"THEN", K::THEN},
    {"A_B_P", K::APPLY_BCS_PATCH},
    {"MAKE_BIFF", K::BIFF},
    {"BUT_ONLY", K::BUT_ONLY_IF_IT_CHANGES},
    {"DEFINE_MACRO_ACTION", K::DEFINE_ACTION_MACRO},
    {"PATCH_DEFINE_ASSOCIATIVE_ARRAY", K::DEFINE_ASSOCIATIVE_ARRAY},
    {"DEFINE_MACRO_PATCH", K::DEFINE_PATCH_MACRO},
    {"I_S_I", K::IF_SIZE_IS},
    {"ACTION_INCLUDE", K::INCLUDE},
    {"LAUNCH_MACRO_ACTION", K::LAUNCH_ACTION_MACRO},
    {"LAUNCH_MACRO_PATCH", K::LAUNCH_PATCH_MACRO},
    {"OUTER_INNER_PATCH", K::OUTER_PATCH},
    {"OUTER_INNER_PATCH_SAVE", K::OUTER_PATCH_SAVE},
    {"CLEAR_ARRAY", K::PATCH_CLEAR_ARRAY},
    {"DEFINE_ARRAY", K::PATCH_DEFINE_ARRAY},
    {"ADD_GAME_NPC", K::PATCH_GAM},
    {"ADD_GAM_NPC", K::PATCH_GAM},
    {"PHP_EACH", K::PATCH_PHP_EACH},
    {"ACTION_REINCLUDE", K::REINCLUDE},
    {"R_B_B", K::REPLACE_BCS_BLOCK},
    {"R_B_B_RE", K::REPLACE_BCS_BLOCK_REGEXP},
    {"LOOKUP_IDS_SYMBOL_OF_INT", K::SET_IDS_SYMBOL_OF_INT},
    {"STR_CMP", K::STRING_COMPARE},
    {"STRING_COMPARE_REGEXP", K::STRING_MATCHES_REGEXP},
    {"SUB_COMPONENT", K::SUBCOMPONENT},
    {"WRITE_ASCIIT", K::WRITE_ASCII_TERMINATED},
    {"WRITE_ASCII_TERMINATE", K::WRITE_ASCII_TERMINATED},
    {"WRITE_ASCIIE", K::WRITE_EVALUATED_ASCII},
};

// The LALR lexer's word table: the GLR words but these 55, with the same
// tokens, then two words of its own.
constexpr std::string_view lalr_missing[] = {
    "ABS",
    "ACTION_DEFINE_ASSOCIATIVE_ARRAY",
    "ADD_GAM_NPC",
    "AND_EQUALS",
    "BIFF",
    "BLSL_EQUALS",
    "BLSR_EQUALS",
    "BUFFER_LENGTH",
    "BXOR_EQUALS",
    "COLON",
    "COMPRESS_INTO_FILE",
    "COMPRESS_INTO_VAR",
    "COMPRESS_REPLACE_FILE",
    "DECOMPRESS_INTO_FILE",
    "DECOMPRESS_INTO_VAR",
    "DECOMPRESS_REPLACE_FILE",
    "DIVIDE",
    "DIVIDE_EQUALS",
    "DOLLARS",
    "ENGINE_IS",
    "EQUALS",
    "EQUALSEQUALS",
    "EQUALSGREATER",
    "GT",
    "GTE",
    "LPAREN",
    "LT",
    "LTE",
    "MINUS",
    "MINUS_EQUALS",
    "NOTEQUALS",
    "OR_EQUALS",
    "PATCH_CLEAR_ARRAY",
    "PATCH_DEFINE_ASSOCIATIVE_ARRAY",
    "PLUS",
    "PLUS_EQUALS",
    "QUESTION",
    "READ_SLONG",
    "REMOVE_2DA_ROW",
    "REMOVE_CRE_EFFECTS",
    "REMOVE_CRE_ITEMS",
    "REMOVE_KNOWN_SPELLS",
    "REMOVE_MEMORIZED_SPELLS",
    "RPAREN",
    "SEMICOLON",
    "SET_BG2_PROFICIENCY",
    "SET_IDS_SYMBOL_OF_INT",
    "SPRINTF",
    "STRING_CONCAT",
    "STRING_LENGTH",
    "TIMES",
    "TIMESTIMES",
    "TIMES_EQUALS",
    "VERSION",
    "WRITE_ASCII_TERMINATED",
};
// Neither word occurs in glr_words, so the LALR hash table marks both as known to its first list
// only, and lalr_word_kind answers them with Not_found. The GLR lookup does not know them at all
// and returns STRING for both. IF_FILE_EXISTS has kind 297, one past the last GLR terminal, which
// is why kind_name treats it separately.
constexpr keyword lalr_own[] = {{"EXTEND", K::EXTEND_BOTTOM},
                                {"IF_FILE_EXISTS", K::IF_FILE_EXISTS}};

// Derives the LALR list by subtraction, so a word added to glr_words also enters the LALR list
// unless it is named in lalr_missing too. The arithmetic is 314 words less 55, which leaves 259,
// plus the 2 own words, which makes 261.
std::vector<keyword> make_lalr_words() {
  std::vector<keyword> r;
  // The test is on the spelling and not on the kind, so a synonym can stay when its main word is
  // left out: BIFF is dropped, while MAKE_BIFF remains and still yields the BIFF token. The linear
  // search costs at most 314 times 55 comparisons and runs once. An entry of lalr_missing that
  // matches no GLR word would remove nothing and raise no error here.
  for (const keyword& w : glr_words)
    if (std::find(std::begin(lalr_missing), std::end(lalr_missing), w.word) ==
        std::end(lalr_missing))
      r.push_back(w);
  // The own words go last, which keeps the shared words in GLR order at the front, as the header
  // describes the list.
  r.insert(r.end(), std::begin(lalr_own), std::end(lalr_own));
  return r;
}

// Gives the one shared copy of the derived list. Both lalr_keywords() and the building of
// lalr_table() go through here, so what callers can list and what the lexer looks up come from the
// same data.
const std::vector<keyword>& lalr_words() {
  // A function-local static is built on the first call, once even if several threads arrive
  // together, and needs no particular initialisation order among source files. The vector is const
  // and never changes afterwards, so spans and references to it stay valid until static objects
  // are destroyed at exit.
  static const std::vector<keyword> words = make_lalr_words();
  return words;
}

// 314 is the 287 keyword tokens plus the 27 synonyms. Whoever adds or removes a word must change
// this number as well, which catches a line lost or doubled by accident. It checks the count
// alone, not the spelling or the kind of an entry.
static_assert(std::size(glr_words) == 314);
// Together with the check above, this fixes the LALR list at 261 words, provided each of the 55
// entries matches a GLR word. A new GLR word that the LALR lexer must refuse belongs in
// lalr_missing, and then both numbers go up by one.
static_assert(std::size(lalr_missing) == 55);

// An open-addressing table of words, built once. Keywords are written in
// capitals and underscores and are at most 31 bytes long, so most words of a
// source (numbers, variables, file names) are refused before hashing. A
// word is known by its length and its first and last eight bytes, which
// the hash reads anyway; only longer words compare their middle too.
class word_table {
 public:
  // One cell of the table. A word that stands in both lists has a single slot with both flags set,
  // so one search tells a caller which of the lists know it. Callers get slots from find as
  // pointers to const and cannot alter the table through them.
  struct slot {
    // Null marks an empty slot, and this is what ends a search. Otherwise it points at the
    // characters of the keyword without owning them. They are string literals, also for the
    // entries copied into the LALR vector, so they outlive the table. The length comes from `len`,
    // never from a terminating zero.
    const char* word = nullptr;
    // Copies of what key_of computed when the word was placed. Keeping them in the slot lets find
    // reject or accept most candidates with integer comparisons, without following `word`.
    std::uint64_t head = 0, tail = 0;
    // Eight bits are enough because place refuses words longer than max_len, which is 31.
    std::uint8_t len = 0;
    bool in_first = false;   // known with a token (`k`)
    bool in_second = false;  // known to the second table (a plain set)
    // A word that comes from the second list alone keeps this default, because the second list
    // contributes no token. The value therefore means something only where in_first is set, and
    // lalr_word_kind checks that flag before it reads the kind.
    kind k = kind::STRING;
  };

  // Enters the first list with its tokens, then marks the words of the second. For the LALR table,
  // 261 words are placed first, and the second pass over the 314 GLR words sets a flag on 259
  // existing slots and creates 55 new ones, so 316 of the 1024 slots are in use.
  word_table(std::span<const keyword> first, std::span<const keyword> second) {
    // If a spelling occurred twice in the first list, place would return the same slot both times
    // and the later entry's kind would win without any report.
    for (const keyword& w : first) {
      slot& s = place(w.word);
      s.in_first = true;
      s.k = w.k;
    }
    // Only membership is recorded here; the kinds in the second list are ignored. A slot that
    // already exists keeps the token it got from the first list.
    for (const keyword& w : second) place(w.word).in_second = true;
  }

  // The slot of a word, or nullptr.
  const slot* find(std::string_view w) const {
    // The emptiness test must stand before w[0], which may not be read on an empty view. The
    // length test bounds the rest of the search. Matching is case-sensitive, so "copy" is refused
    // here on its first letter, while a variable such as MY_VAR passes and is refused later by the
    // table. A keyword beginning with anything but a capital or an underscore could be placed but
    // would never be found, so new entries must respect this test.
    if (w.size() > max_len || w.empty() || !((w[0] >= 'A' && w[0] <= 'Z') || w[0] == '_'))
      return nullptr;
    // The same function computed the key when the keyword was placed, so equal words start their
    // search at the same slot and have equal head and tail values.
    const key k = key_of(w);
    // Linear probing: start at the slot the hash names and step forward on collisions. The mask
    // wraps the index, since 1023 + 1 is 1024 and 1024 & 1023 is 0. The loop has no other bound
    // and relies on the table having free slots, which holds with at most 316 of 1024 filled.
    for (std::size_t i = k.hash;; i = (i + 1) & (size - 1)) {
      const slot& s = slots_[i];
      // Words are placed along this same path and none is ever removed, so if the word were
      // present it would have been met before the first empty slot. Removing words by clearing
      // slots would break this conclusion.
      if (!s.word) return nullptr;
      // The length comes first because it decides what head and tail mean. Up to 16 bytes they
      // cover the whole word, overlapping when it is shorter than 16, so equality is then
      // complete. A longer word leaves size - 16 bytes uncovered from offset 8: in
      // WRITE_ASCII_TERMINATED, 22 bytes long, head is "WRITE_AS", tail is "RMINATED", and memcmp
      // checks the six bytes "CII_TE" between them. The size test before memcmp also keeps the
      // unsigned subtraction from wrapping on short words.
      if (s.len == w.size() && s.head == k.head && s.tail == k.tail &&
          (w.size() <= 16 || std::memcmp(s.word + 8, w.data() + 8, w.size() - 16) == 0))
        return &s;
    }
  }

 private:
  // Must be a power of two for the wrap mask to work, and must agree with the shift in key_of,
  // which yields ten bits and so an index from 0 to 1023. Changing the size means changing the
  // shift too. It must also stay well above the number of words, both to keep probe runs short and
  // because an absent word is recognised only by reaching an empty slot.
  static constexpr std::size_t size = 1024;
  // Exactly the length of ACTION_DEFINE_ASSOCIATIVE_ARRAY, the longest keyword. A longer new
  // keyword needs this limit raised, otherwise place throws while the table is being built. The
  // limit must not pass 255, the largest length a slot can hold.
  static constexpr std::size_t max_len = 31;

  // What find and place need to know of a word, computed in one pass: where to start probing and
  // the two values to compare there. It holds no pointer to the word.
  struct key {
    std::uint64_t head, tail;
    // Already reduced to a slot index, so it is used as it is, without a mask.
    std::size_t hash;
  };

  // Reads only bytes inside the word, whatever its length, so a view into the middle of a larger
  // buffer needs no padding or terminator. Both callers have already refused empty and overlong
  // words.
  static key key_of(std::string_view w) {
    const char* p = w.data();
    const std::size_t n = w.size();
    // Zero is the starting value for the byte loop below, and it is also the tail of every word
    // shorter than eight bytes.
    std::uint64_t a = 0, b = 0;
    // Eight bytes is the least length at which both full reads stay inside the word. The two
    // branches may lay out bytes differently on a big-endian machine, but this does no harm:
    // values are compared only between words of equal length, which took the same branch.
    if (n >= 8) {
      // memcpy is the permitted way to read an integer from a character address of any alignment.
      std::memcpy(&a, p, 8);
      // For 8 to 15 bytes this overlaps the head. INNER_PATCH has 11 bytes, so head is "INNER_PA"
      // and tail, read from offset 3, is "ER_PATCH"; every byte is covered by one or both.
      std::memcpy(&b, p + n - 8, 8);
    } else {
      // Packs the bytes with the first one lowest: COPY, whose bytes are 43 4F 50 59 in
      // hexadecimal, gives 0x59504F43. The cast to unsigned char matters for bytes of 0x80 and
      // above, which a source word may contain after its first letter; where char is signed they
      // would be sign-extended and fill all the higher bits. The length, compared separately,
      // tells a short word from the same word followed by zero bytes.
      for (std::size_t i = 0; i < n; i++)
        a |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    // The products wrap modulo 2 to the 64th, which is defined for unsigned integers. Each part
    // has its own odd multiplier, so equal head and tail values do not cancel in the exclusive or,
    // as they would if both were multiplied by the same number. The hash only chooses a starting
    // slot; a collision costs extra probes and cannot produce a wrong answer.
    std::uint64_t h =
        (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ (n * 0x165667B19E3779F9ull);
    // The top ten bits are taken, 64 - 54, because carries in a multiplication move upwards: the
    // high bits of a product depend on all lower input bits, whereas its low bits depend only on
    // the lowest ones.
    return key{a, b, static_cast<std::size_t>(h >> 54)};
  }

  // Finds the slot of a word or claims an empty one for it, and returns it for the constructor to
  // fill in flags and kind. Used only during construction; afterwards the tables are const. The
  // view's characters must outlive the table, since the slot keeps their address.
  slot& place(std::string_view w) {
    // Guards the rule that find relies on. A refused keyword surfaces at the first lookup, not at
    // program start, because the tables are built on first use. An exception leaves the static
    // table unbuilt, so the next lookup would try again and fail again.
    if (w.empty() || w.size() > max_len) throw Failure("keyword too long: " + std::string(w));
    const key k = key_of(w);
    // Must follow the same probe sequence as find, otherwise a stored word could lie beyond an
    // empty slot and be missed. It ends at the word itself or at a free slot, so it too depends on
    // the table never being full.
    for (std::size_t i = k.hash;; i = (i + 1) & (size - 1)) {
      slot& s = slots_[i];
      // Setting `word` is what makes the slot count as occupied. The flags and the kind keep their
      // defaults until the constructor sets them through the returned reference.
      if (!s.word) {
        s.word = w.data();
        s.len = static_cast<std::uint8_t>(w.size());
        s.head = k.head;
        s.tail = k.tail;
        return s;
      }
      // Returning the existing slot is what merges the two lists: COPY, placed from the LALR list
      // and then met again among the GLR words, ends with both flags set. A plain comparison of
      // the whole word suffices here, as this path runs only while a table is being built.
      if (s.len == w.size() && std::memcmp(s.word, w.data(), w.size()) == 0) return s;
    }
  }

  // The empty braces apply the slot's default member values to all 1024 elements, so each begins
  // with a null word. The array lies inside the object, and since both tables are static locals it
  // takes no stack or heap space.
  std::array<slot, size> slots_{};
};

// The second list is empty, so in_second is false throughout and every occupied slot carries a
// token. That is why glr_word_kind can use the kind of a found slot without looking at the flags.
const word_table& glr_table() {
  static const word_table t(glr_words, {});
  return t;
}

// Holds the union of both lists, 316 words, where the flags record the difference between them.
// Lookup therefore needs one search instead of one in each list.
const word_table& lalr_table() {
  // The order of the arguments matters: the first list supplies the tokens and sets in_first, the
  // second only sets in_second. Building it also builds the LALR list through lalr_words(). The
  // slots point at the literals and not into that vector, so they do not depend on the vector's
  // storage.
  static const word_table t(lalr_words(), glr_words);
  return t;
}

}  // namespace

// A view of the constant array itself: nothing is copied and no hash table is built. It stays
// valid for the whole run.
std::span<const keyword> glr_keywords() { return glr_words; }
// The first call may build the list; later calls return a view of the same vector.
std::span<const keyword> lalr_keywords() { return lalr_words(); }

// Never fails for an unknown word, because any word that is no keyword is legitimate text. COPY
// gives kind COPY, MAKE_BIFF gives BIFF, and copy or MY_VAR gives STRING. Names of symbols count
// as well: the word PLUS written in letters gives the PLUS token.
kind glr_word_kind(std::string_view word) {
  const word_table::slot* s = glr_table().find(word);
  return s ? s->k : kind::STRING;
}

// Accepts one number more than there are terminals, 0 to 297, and gives the plain name for each
// terminal, so 4 is "STRING_REF" where tokenKindDesc says "#".
std::string_view terminal_name(int k) {
  // This case must be handled before the array is read, because `names` ends at index 296. The
  // kind numbered 297 thus has no name here, while kind_name gives it one.
  if (k == terminal_count) return {};
  // Negative numbers are refused before the conversion to size_t below, which would turn -1 into a
  // huge index.
  if (k < 0 || k > terminal_count) throw Invalid_argument("index out of bounds");
  return names[static_cast<std::size_t>(k)];
}

// Takes an enumerator, so unlike the two functions on plain numbers it has no range check and no
// failure case. A caller that casts an integer to `kind` must make sure it lies between 0 and 297.
std::string_view kind_name(kind k) {
  // Tested first because its number, 297, equals the size of `names` and would index one past the
  // end. A further kind added after it would need the same treatment.
  if (k == kind::IF_FILE_EXISTS) return "IF_FILE_EXISTS";
  // The result is the spelling in the table and not always the enumerator's: NULL_ gives "NULL"
  // and EOF_ gives "EOF", both of which are macro names in C and so cannot serve as enumerators.
  return names[static_cast<std::size_t>(k)];
}

// Returns views of string literals, so a caller may keep them. It is stricter than terminal_name
// at the upper end: 297 raises Failure here, where the other function returns an empty text.
std::string_view tokenKindDesc(int k) {
  // The argument is a plain int and a scoped enumeration does not convert by itself, hence the
  // casts in the labels. The six kinds handled are those for which has_value is true; a mark from
  // the source notation stands in for their names, while terminal 74 falls through to its name,
  // "COPY".
  switch (k) {
    case static_cast<int>(kind::SOUND): return "[]";
    case static_cast<int>(kind::STRING): return "~~";
    case static_cast<int>(kind::INLINED_FILE): return "<<<<<<<<";
    case static_cast<int>(kind::STRING_REF): return "#";
    case static_cast<int>(kind::TRANS_REF): return "@";
    case static_cast<int>(kind::FORCED_STRING_REF): return "!";
    default: break;
  }
  // The check can wait until after the switch because the six cases lie at 1 to 6, inside the
  // range. It must still come before the array is read.
  if (k < 0 || k >= terminal_count) throw Failure("bad token kind");
  return names[static_cast<std::size_t>(k)];
}

}  // namespace Tlexer

namespace Toldlexer {

// One search yields one of three outcomes. COPY is in both lists and gives its token; MY_VAR is in
// neither and gives STRING; ABS, known only to the GLR list, and EXTEND, known only to the LALR
// list, raise Not_found. Callers must let that exception through, since it is the signal to parse
// the file again with the GLR grammar.
Tlexer::kind lalr_word_kind(std::string_view word) {
  // The table lives in the unnamed namespace inside Tlexer, so it can be reached with this
  // qualification within this source file only. That is why the function is defined here, beside
  // the tables.
  const auto* s = Tlexer::lalr_table().find(word);
  // A missing slot means that neither list knows the word, so both lexers agree that it is plain
  // text and there is no reason to fall back.
  if (!s) return Tlexer::kind::STRING;
  // Both flags are required. For such a word the kind was copied from the GLR entry when the LALR
  // list was derived, so glr_word_kind returns the same token for it.
  if (s->in_first && s->in_second) return s->k;
  // Reached when exactly one flag is set, as a slot is created only by being placed from one of
  // the lists. Returning STRING here instead would let the LALR grammar take a newer keyword for
  // ordinary text and perhaps accept the file with another meaning.
  throw Not_found();
}

}  // namespace Toldlexer
