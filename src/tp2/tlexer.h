// Tlexer and Toldlexer: the two lexers of TP2 source text (.tp2, .tpa,
// .tph and .tpp files), and the tokens they deliver.
//
// Both lexers share one core (tlexer.re): comments, blanks, symbols,
// quoted and long strings, inlined files, string references. They differ in
// two points: the GLR lexer (Tlexer) allows an apostrophe inside a word, and
// each looks a word up in its own keyword table (tlexer_keywords.cpp). The
// GLR lexer feeds the grammar that accepts the whole language and reports
// errors; the LALR lexer feeds the older, faster grammar that is tried first
// and refuses, with Not_found, every word that only one of its two tables
// knows, so that a file using newer words falls back to the GLR grammar.
//
// Token kinds are numbered as the GLR grammar's terminals; the numbers and
// descriptions appear in that grammar's expected-token reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/lexbuf.h"
#include "core/parsing.h"

namespace Tlexer {

// Every token kind. 0 to 296 are the GLR grammar's terminals: the end of
// input, the six kinds with a value, the three start pseudo-tokens (never
// delivered by a lexer: the driver puts one in front of the input) and the
// 287 keyword tokens, symbols included. IF_FILE_EXISTS is a keyword of the
// LALR lexer only.
enum class kind : std::uint16_t {
  EOF_ = 0,
  SOUND = 1,
  STRING = 2,
  INLINED_FILE = 3,
  STRING_REF = 4,
  TRANS_REF = 5,
  FORCED_STRING_REF = 6,
  START_FROM_TP = 7,
  START_FROM_TPA = 8,
  START_FROM_TPP = 9,
  EXTEND_TOP_REGEXP = 10,
  DECOMPRESS_INTO_FILE = 11,
  IS_AN_INT = 12,
  GET_DIRECTORY_ARRAY = 13,
  INSERT_BYTES = 14,
  REQUIRE_FILE = 15,
  DEFINE_ACTION_MACRO = 16,
  FIRST = 17,
  ADD_MUSIC = 18,
  STRING_CONTAINS_REGEXP = 19,
  LOAD = 20,
  REPLACE_BCS_BLOCK = 21,
  PATCH_REINCLUDE = 22,
  AUTO_TRA = 23,
  INNER_PATCH = 24,
  REMOVE_CRE_EFFECTS = 25,
  EXTEND_TOP = 26,
  VERBOSE = 27,
  DEFINE_ASSOCIATIVE_ARRAY = 28,
  APPEND_COL = 29,
  ADD_PROJECTILE = 30,
  STRING_LENGTH = 31,
  READ_SLONG = 32,
  DESCRIBE_ITEM = 33,
  BLSR_EQUALS = 34,
  LOCAL_SET = 35,
  ELSE = 36,
  NOT = 37,
  SPACES = 38,
  INSERT_FILE = 39,
  GET_OFFSET_ARRAY2 = 40,
  DEFINE_PATCH_MACRO = 41,
  USING = 42,
  COMPILE_D_TO_DLG = 43,
  LOAD_TRA = 44,
  INNER_ACTION = 45,
  MOD_IS_INSTALLED = 46,
  README = 47,
  TEXT_SPRINT = 48,
  STRING_EQUAL = 49,
  REQUIRE_COMPONENT = 50,
  BOR = 51,
  MINUS = 52,
  LT = 53,
  SET_2DA_ENTRIES_NOW = 54,
  PATCH_RANDOM_SEED = 55,
  APPEND_FILE_EVALUATE = 56,
  APPLY_BCS_PATCH_OR_COPY = 57,
  DOLLARS = 58,
  TO_UPPER = 59,
  BASR = 60,
  SAY_EVALUATED = 61,
  EVALUATE_BUFFER = 62,
  DEPRECATED = 63,
  PATCH_GAM = 64,
  EQUALSGREATER = 65,
  REMOVE_STORE_ITEM = 66,
  PLUS = 67,
  REMOVE_KNOWN_SPELL = 68,
  CLEAR_MEMORY = 69,
  ITM_V10_GEN_EFFECTS = 70,
  AT_INTERACTIVE_NOW = 71,
  PRETTY_PRINT_2DA = 72,
  EQUALS = 73,
  COPY = 74,
  ASK_EVERY_COMPONENT = 75,
  OUTER_PATCH = 76,
  VARIABLE_IS_SET = 77,
  PATCH_VERBOSE = 78,
  ALWAYS = 79,
  FILE_CONTAINS = 80,
  GET_STRREF = 81,
  UNINSTALL = 82,
  BUFFER_LENGTH = 83,
  LTE = 84,
  GET_FILE_ARRAY = 85,
  READ_2DA_ENTRY = 86,
  ADD_MEMORIZED_SPELL = 87,
  SPRINTF = 88,
  PRINT = 89,
  IF_SIZE_IS = 90,
  REPLACE_BCS_BLOCK_REGEXP = 91,
  ACTION_DEFINE_ASSOCIATIVE_ARRAY = 92,
  GAME_IS = 93,
  ADD_KIT = 94,
  READ_2DA_ENTRY_FORMER = 95,
  FAIL = 96,
  MKDIR = 97,
  WRITE_LONG = 98,
  AUTHOR = 99,
  BEGIN = 100,
  COPY_EXISTING_REGEXP = 101,
  COPY_LARGE = 102,
  EQUALSEQUALS = 103,
  SPRINT = 104,
  FILE_IS_IN_COMPRESSED_BIF = 105,
  ACTION_READLN = 106,
  READ_BYTE = 107,
  ACTION_DEFINE_ARRAY = 108,
  READ_SHORT = 109,
  AT_UNINSTALL = 110,
  SAY = 111,
  REMOVE_CRE_ITEMS = 112,
  LANGUAGE = 113,
  REPLACE_TEXTUALLY = 114,
  AT_INTERACTIVE_UNINSTALL = 115,
  FILE_MD5 = 116,
  DECOMPILE_BCS_TO_BAF = 117,
  ADD_MAP_NOTE = 118,
  ENGINE_IS = 119,
  STRING_SET_RANGE = 120,
  OUTER_SPRINT = 121,
  CLEAR_IDS_MAP = 122,
  PLUS_EQUALS = 123,
  STRING_SET = 124,
  COPY_KIT = 125,
  REPLACE_EVALUATE = 126,
  SET_IDS_SYMBOL_OF_INT = 127,
  AT_EXIT = 128,
  COPY_ALL_GAM_FILES = 129,
  END = 130,
  QUOTE = 131,
  OR_EQUALS = 132,
  EVALUATE_REGEXP = 133,
  BXOR = 134,
  NULL_ = 135,
  GTE = 136,
  LAUNCH_ACTION_MACRO = 137,
  PATCH_PHP_EACH = 138,
  ITM_V10_HEADERS = 139,
  AND_EQUALS = 140,
  LOCAL_SPRINT = 141,
  MODDER = 142,
  DIVIDE_EQUALS = 143,
  COMPRESS_REPLACE_FILE = 144,
  OR = 145,
  NO_IF_EVAL_BUG = 146,
  COMPILE = 147,
  COUNT_REGEXP_INSTANCES = 148,
  STRING_COMPARE_CASE = 149,
  READ_SSHORT = 150,
  OUTER_WHILE = 151,
  READ_STRREF = 152,
  ABS = 153,
  COUNT_2DA_COLS = 154,
  APPEND = 155,
  PATCH_SILENT = 156,
  READ_ASCII = 157,
  REPLACE = 158,
  LOCAL_TEXT_SPRINT = 159,
  RANDOM_SEED = 160,
  CASE_INSENSITIVE = 161,
  ADD_KNOWN_SPELL = 162,
  DELETE_BYTES = 163,
  BAND = 164,
  COMPILE_BAF_TO_BCS = 165,
  STRING_CONCAT = 166,
  SCRIPT_STYLE = 167,
  STRING_EQUAL_CASE = 168,
  EQUIP = 169,
  RPAREN = 170,
  REQUIRE_PREDICATE = 171,
  PATCH_DEFINE_ARRAY = 172,
  WMP_LINKS = 173,
  SEMICOLON = 174,
  GT = 175,
  STATE_WHICH_SAYS = 176,
  WMP_AREAS = 177,
  BLSL_EQUALS = 178,
  FORBID_COMPONENT = 179,
  INSTALL_BY_DEFAULT = 180,
  PATCH_FOR_EACH = 181,
  DECOMPRESS_REPLACE_FILE = 182,
  SET_BG2_PROFICIENCY = 183,
  TIMES_EQUALS = 184,
  TIMESTIMES = 185,
  FILE_EXISTS = 186,
  REINCLUDE = 187,
  EXTEND_BOTTOM = 188,
  FORCED_SUBCOMPONENT = 189,
  READ_SBYTE = 190,
  BUT_ONLY_IF_IT_CHANGES = 191,
  WRITE_FILE = 192,
  WRITE_ASCII_TERMINATED = 193,
  APPLY_BCS_PATCH = 194,
  FILE_SIZE = 195,
  TWOHANDED = 196,
  FILE_CONTAINS_EVALUATED = 197,
  WRITE_SHORT = 198,
  SILENT = 199,
  DECOMPILE_DLG_TO_D = 200,
  AFTER = 201,
  PATCH_BASH_FOR = 202,
  COPY_EXISTING = 203,
  COMPRESS_INTO_FILE = 204,
  STRING_MATCHES_REGEXP = 205,
  PATCH_CLEAR_ARRAY = 206,
  ACTION_PHP_EACH = 207,
  REMOVE_CRE_ITEM = 208,
  INNER_PATCH_SAVE = 209,
  TIMES = 210,
  SET_2DA_ENTRY_LATER = 211,
  DIVIDE = 212,
  IF = 213,
  ADD_CRE_ITEM = 214,
  FROM = 215,
  AT_NOW = 216,
  FORBID_FILE = 217,
  STRING_SET_EVALUATE = 218,
  GROUP = 219,
  SET_2DA_ENTRY = 220,
  REMOVE_KNOWN_SPELLS = 221,
  READ_LONG = 222,
  BXOR_EQUALS = 223,
  EXTEND_BOTTOM_REGEXP = 224,
  ADD_STORE_ITEM = 225,
  NO_LOG_RECORD = 226,
  SET = 227,
  GLOB = 228,
  IN = 229,
  AT_INTERACTIVE_EXIT = 230,
  REMOVE_MEMORIZED_SPELL = 231,
  CASE_SENSITIVE = 232,
  OUTER_SET = 233,
  AND = 234,
  REMOVE_2DA_ROW = 235,
  BEFORE = 236,
  FOR = 237,
  APPEND_OUTER = 238,
  REMOVE_MEMORIZED_SPELLS = 239,
  OUTER_FOR = 240,
  EDIT_SAV_FILE = 241,
  WHILE = 242,
  ITM_V10_HEAD_EFFECTS = 243,
  APPEND_FILE = 244,
  INCLUDE = 245,
  QUESTION = 246,
  MENU_STYLE = 247,
  OUTER_PATCH_SAVE = 248,
  OUTER_TEXT_SPRINT = 249,
  DECOMPRESS_INTO_VAR = 250,
  FILE_EXISTS_IN_GAME = 251,
  BNOT = 252,
  COUNT_2DA_ROWS = 253,
  EXACT_MATCH = 254,
  SUBCOMPONENT = 255,
  GET_OFFSET_ARRAY = 256,
  WRITE_BYTE = 257,
  WRITE_ASCII = 258,
  RANDOM = 259,
  BACKUP = 260,
  IF_EVAL = 261,
  ACTION_FOR_EACH = 262,
  AS = 263,
  COPY_RANDOM = 264,
  COLON = 265,
  MINUS_EQUALS = 266,
  PATCH_READLN = 267,
  WRITE_EVALUATED_ASCII = 268,
  SNPRINT = 269,
  PATCH_PRINT = 270,
  LPAREN = 271,
  VERSION = 272,
  LAST = 273,
  COMPRESS_INTO_VAR = 274,
  BLSL = 275,
  BIFF = 276,
  ALLOW_MISSING = 277,
  PATCH_IF = 278,
  ACTION_IF = 279,
  IDS_OF_SYMBOL = 280,
  INNER_PATCH_FILE = 281,
  TO_LOWER = 282,
  INSERT_2DA_ROW = 283,
  EXTEND_MOS = 284,
  DESIGNATED = 285,
  UNLESS = 286,
  REPLACE_CRE_ITEM = 287,
  LAUNCH_PATCH_MACRO = 288,
  BLSR = 289,
  ACTION_BASH_FOR = 290,
  NOTEQUALS = 291,
  READ_2DA_ENTRIES_NOW = 292,
  ADD_SPELL = 293,
  STRING_COMPARE = 294,
  PATCH_INCLUDE = 295,
  THEN = 296,
  IF_FILE_EXISTS = 297,
};

// The number of GLR terminals (0 to 296).
inline constexpr int terminal_count = 297;

// One token. `text` is the text of SOUND and STRING and the name of an
// INLINED_FILE, `contents` the contents of an INLINED_FILE, `number` the
// number of STRING_REF (#N), TRANS_REF (@N) and FORCED_STRING_REF (!N).
struct token {
  kind k = kind::EOF_;
  std::int32_t number = 0;
  std::string text;
  std::string contents;
};

// Whether tokens of this kind carry a value (SOUND .. FORCED_STRING_REF).
constexpr bool has_value(kind k) {
  return k >= kind::SOUND && k <= kind::FORCED_STRING_REF;
}

// The next token of the GLR lexer. Lexer errors raise Parsing::Parse_error
// after their report; a reference number beyond 32 bits fails with
// "int_of_string".
token initial(Lexbuf& lb);

// The text of the current lexeme.
std::string string_of(const Lexbuf& lb);

// The GLR terminal number of a token.
constexpr int tokenKind(const token& t) { return static_cast<int>(t.k); }

// The description of terminal k in parse-error messages: its name, except
// "[]" for SOUND, "~~" STRING, "<<<<<<<<" INLINED_FILE, "#" STRING_REF,
// "@" TRANS_REF and "!" FORCED_STRING_REF. Outside 0 to 296 fails with
// "bad token kind".
std::string_view tokenKindDesc(int k);

// The name of terminal k ("EOF", "SOUND", ..., "THEN"), the empty text for
// k = 297 (one past the last terminal); beyond that Invalid_argument
// ("index out of bounds").
std::string_view terminal_name(int k);

// The name of a token kind (IF_FILE_EXISTS included).
std::string_view kind_name(kind k);

// ---------------------------------------------------------------------------
// The keyword tables, as static data (tlexer_keywords.cpp)

struct keyword {
  std::string_view word;
  kind k;
};

// The GLR lexer's words: each of the 287 keyword tokens by its own name, in
// terminal order, then the 27 synonyms.
std::span<const keyword> glr_keywords();
// The LALR lexer's word table: the 259 words it shares with the GLR table
// (same tokens), then EXTEND (EXTEND_BOTTOM) and IF_FILE_EXISTS. Its second
// table, a set of words, holds exactly the GLR table's words.
std::span<const keyword> lalr_keywords();

// What the GLR lexer makes of a word: its keyword, or STRING.
kind glr_word_kind(std::string_view word);

}  // namespace Tlexer

namespace Toldlexer {

// The next token of the LALR lexer: the tokens of Tlexer::initial, without
// an apostrophe in words, with the LALR keyword tables. A word that only one
// of its two tables knows raises Not_found (never reported: the driver then
// parses the file with the GLR grammar).
Tlexer::token initial(Lexbuf& lb);

std::string string_of(const Lexbuf& lb);

// What the LALR lexer makes of a word: its keyword, or STRING; Not_found for
// a word that only one of its tables knows.
Tlexer::kind lalr_word_kind(std::string_view word);

// The LALR grammar's own tokens. A byacc grammar numbers its tokens in its
// own order; this lexer finds each of its token kinds among the grammar's
// token names (the kinds' names, EOF for the end of input) once, and then
// delivers Parsing::token values with these payloads: std::string for
// STRING and SOUND, int for STRING_REF, TRANS_REF and FORCED_STRING_REF,
// std::pair<std::string, std::string> (name, contents) for INLINED_FILE.
// Construction fails naming a token kind the grammar lacks.
class lalr_lexer {
 public:
  explicit lalr_lexer(const Parsing::grammar_data& g);
  Parsing::token operator()(Lexbuf& lb) const;
  // The grammar's token for a token of this lexer.
  Parsing::token translate(Tlexer::token&& t) const;

 private:
  int index_[static_cast<int>(Tlexer::kind::IF_FILE_EXISTS) + 1];
};

}  // namespace Toldlexer
