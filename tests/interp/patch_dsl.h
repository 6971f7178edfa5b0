// Builders of the byte, text, 2DA, script and compression patches for the
// interpreter's tests, named after their keywords (see dsl.h), and a runner
// that patches a byte string and gives back what came out.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/var.h"
#include "dsl.h"
#include "test_support.h"

namespace Dsl {

using Opt = std::optional<bool>;
// An absent flag is kept apart from false because the default differs between patches: with no
// flag, REPLACE_EVALUATE leaves X7 alone for a pattern in small x, while COUNT_REGEXP_INSTANCES
// finds ~a~ three times in BANANA.
inline constexpr std::nullopt_t none = std::nullopt;

// This is an expression and not a number, so it is worked out when its patch runs. After a patch
// that resizes the buffer it gives the new length.
inline tp_pe Length() { return Tp::pe::BUFFER_LENGTH{}; }

// Bytes
inline tp_patch WRITE_BYTE(tp_pe o, tp_pe v) { return Tp::patch::WRITE_BYTE{std::move(o), std::move(v)}; }
// A value too large for the field loses its high bits: 82497 is 0x14241, so 0x4241 is stored, low
// byte first, as "AB".
inline tp_patch WRITE_SHORT(tp_pe o, tp_pe v) { return Tp::patch::WRITE_SHORT{std::move(o), std::move(v)}; }
inline tp_patch WRITE_LONG(tp_pe o, tp_pe v) { return Tp::patch::WRITE_LONG{std::move(o), std::move(v)}; }
// The false marks the text as not evaluated. With n, exactly n bytes are written: "xyz" with 2
// gives "xy", and "x" with 2 gives "x" and a NUL. Without n, the text's own length counts.
inline tp_patch WRITE_ASCII(tp_pe o, std::string t, std::optional<tp_pe> n = std::nullopt) {
  return Tp::patch::WRITE_ASCII{std::move(o), std::move(t), false, std::move(n)};
}
// Same kind as WRITE_ASCII; only the flag differs, asking for the text to be evaluated.
inline tp_patch WRITE_EVALUATED_ASCII(tp_pe o, std::string t, std::optional<tp_pe> n = std::nullopt) {
  return Tp::patch::WRITE_ASCII{std::move(o), std::move(t), true, std::move(n)};
}
inline tp_patch WRITE_ASCIIT(tp_pe o, std::string t) {
  return Tp::patch::WRITE_ASCII_TERMINATED{std::move(o), std::move(t)};
}
// The new bytes are NUL. An offset equal to the buffer's length is allowed and appends.
inline tp_patch INSERT_BYTES(tp_pe o, tp_pe n) { return Tp::patch::INSERT_BYTES{std::move(o), std::move(n)}; }
// A negative count fails the patch.
inline tp_patch DELETE_BYTES(tp_pe o, tp_pe n) { return Tp::patch::DELETE_BYTES{std::move(o), std::move(n)}; }
// K serves both as the builder's name and as the name of the kind in Tp::patch, so each kind
// listed below must take an offset, a variable and an optional default, in that order. The default
// d is the ELSE value, used when the read would leave the buffer: a 4-byte read at 2 of "ABCD"
// gives d.
#define DSL_READ(K)                                                                   \
  inline tp_patch K(tp_pe o, std::string v, std::optional<tp_pe> d = std::nullopt) { \
    return Tp::patch::K{std::move(o), S(std::move(v)), std::move(d)};                 \
  }
DSL_READ(READ_BYTE)
DSL_READ(READ_SBYTE)
DSL_READ(READ_SHORT)
DSL_READ(READ_SSHORT)
DSL_READ(READ_LONG)
DSL_READ(READ_SLONG)
#undef DSL_READ
// READ_ASCII o v [ELSE d] [(n) [NULL]]: without a length 8 bytes up to a
// NUL.
inline tp_patch READ_ASCII(tp_pe o, std::string v, std::optional<std::string> d = std::nullopt,
                           std::optional<tp_pe> n = std::nullopt, bool null = false) {
  // Leaving out n forces the stop at a NUL, whatever null says. With n, the bytes are taken whole
  // unless null is set, which patched() relies on to get NUL bytes back.
  const bool nul = !n || null;
  return Tp::patch::READ_ASCII{std::move(o), S(std::move(v)), std::move(d), n ? *n : N(8), nul};
}
inline tp_patch READ_STRREF(tp_pe o, std::string v, std::optional<std::string> d = std::nullopt) {
  return Tp::patch::READ_STRREF{std::move(o), S(std::move(v)), std::move(d)};
}
inline tp_patch GET_STRREF(tp_pe i, std::string v) { return Tp::patch::GET_STRREF{std::move(i), S(std::move(v))}; }
inline tp_patch GET_OFFSET_ARRAY(std::string a, std::array<tp_pe, 7> v) {
  return Tp::patch::GET_OFFSET_ARRAY{S(std::move(a)), std::move(v)};
}
// The first number is where the item keeps the offset of its effects: 106 is 0x6a, the field that
// the DescribeItem test fills.
inline std::array<tp_pe, 7> ITM_V10_GEN_EFFECTS() { return {N(106), N(4), N(112), N(2), N(110), N(2), N(48)}; }
// Here 100 is 0x64, the field holding the offset of the abilities.
inline std::array<tp_pe, 7> ITM_V10_HEADERS() { return {N(100), N(4), N(104), N(2), N(0), N(0), N(56)}; }
// One expression more than GET_OFFSET_ARRAY; the array's size in the type keeps the two forms from
// being mixed up.
inline tp_patch GET_OFFSET_ARRAY2(std::string a, std::array<tp_pe, 8> v) {
  return Tp::patch::GET_OFFSET_ARRAY2{S(std::move(a)), std::move(v)};
}

// Text
inline tp_patch SAY(tp_pe o, Dlg::tlk_string s) { return Tp::patch::SAY{std::move(o), std::move(s)}; }
inline tp_patch SAY_EVALUATED(tp_pe o, std::string t) { return Tp::patch::SAY_EVALUATED{std::move(o), std::move(t)}; }
// The flags come first and have no defaults, unlike in REPLACE_TEXTUALLY below, and the
// replacement is a dialogue string instead of plain text.
inline tp_patch REPLACE(Opt case_sensitive, Opt exact, std::string from, Dlg::tlk_string to) {
  return Tp::patch::REPLACE{case_sensitive, exact, std::move(from), std::move(to)};
}
// The closing nullopt means no length, so the whole buffer is searched and may grow or shrink.
inline tp_patch REPLACE_TEXTUALLY(std::string from, std::string to, Opt case_sensitive = none, Opt exact = none) {
  return Tp::patch::REPLACE_TEXTUALLY{case_sensitive, exact, std::move(from), std::move(to), std::nullopt};
}
// With a length only the first n bytes take part, and the buffer keeps its size. The exact flag
// cannot be given in this form.
inline tp_patch REPLACE_TEXTUALLY_N(std::string from, std::string to, tp_pe n, Opt case_sensitive = none) {
  return Tp::patch::REPLACE_TEXTUALLY{case_sensitive, none, std::move(from), std::move(to), std::move(n)};
}
// The patches p run at each match, with MATCH0, MATCH1 and so on set from it, and only then is
// `to` substituted. It can therefore use variables that p has just set.
inline tp_patch REPLACE_EVALUATE(std::string from, Patches p, std::string to, Opt case_sensitive = none) {
  return Tp::patch::REPLACE_EVALUATE{case_sensitive, std::move(from), std::move(p), std::move(to)};
}
inline tp_patch COUNT_REGEXP_INSTANCES(std::string from, std::string v, Opt case_sensitive = none, Opt exact = none) {
  return Tp::patch::COUNT_REGEXP_INSTANCES{case_sensitive, exact, std::move(from), S(std::move(v))};
}
// WRITE_FILE and INSERT_FILE build the same kind; the last flag alone chooses between overwriting
// and inserting.
inline tp_patch WRITE_FILE(tp_pe o, std::string f) { return Tp::patch::WRITE_FILE{std::move(o), std::move(f), false}; }
inline tp_patch INSERT_FILE(tp_pe o, std::string f) { return Tp::patch::WRITE_FILE{std::move(o), std::move(f), true}; }
inline tp_patch APPEND_FILE(std::string f, bool evaluate = false) {
  return Tp::patch::APPEND_FILE{std::move(f), evaluate};
}

// 2DA
inline tp_patch READ_2DA_ENTRY(tp_pe r, tp_pe c, tp_pe n, std::string v) {
  // Only rows with at least n columns are counted, which is how the heading lines are skipped:
  // with n = 3, "A B" is no row and "X 1 2" is row 0. Column 0 is the row's name.
  return Tp::patch::READ_2DA_ENTRY{std::move(r), std::move(c), std::move(n), S(std::move(v))};
}
// Sets one variable per cell, named p_row_column, and p itself to the number of rows: with prefix
// t, t_1_0 is the name of the second row.
inline tp_patch READ_2DA_ENTRIES_NOW(std::string p, tp_pe n) {
  return Tp::patch::READ_2DA_ENTRIES_NOW{std::move(p), std::move(n)};
}
// The variable name v is passed as a plain string here, not wrapped by S as in READ_2DA_ENTRY.
inline tp_patch READ_2DA_ENTRY_FORMER(std::string p, tp_pe r, tp_pe c, std::string v) {
  return Tp::patch::READ_2DA_ENTRY_FORMER{std::move(p), std::move(r), std::move(c), std::move(v)};
}
inline tp_patch COUNT_2DA_ROWS(tp_pe n, std::string v) { return Tp::patch::COUNT_2DA_ROWS{std::move(n), S(std::move(v))}; }
inline tp_patch COUNT_2DA_COLS(std::string v) { return Tp::patch::COUNT_2DA_COLS{S(std::move(v))}; }
inline tp_patch INSERT_2DA_ROW(tp_pe r, tp_pe n, tp_pe t) {
  return Tp::patch::INSERT_2DA_ROW{std::move(r), std::move(n), std::move(t)};
}
inline tp_patch REMOVE_2DA_ROW(tp_pe r, tp_pe n) { return Tp::patch::REMOVE_2DA_ROW{std::move(r), std::move(n)}; }
// Replaces the one cell in the text and leaves the spacing of the others as it was.
inline tp_patch SET_2DA_ENTRY(tp_pe r, tp_pe c, tp_pe n, tp_pe v) {
  return Tp::patch::SET_2DA_ENTRY{std::move(r), std::move(c), std::move(n), std::move(v)};
}
// Only notes the change under the name q; the buffer stays as it is until SET_2DA_ENTRIES_NOW is
// given the same q.
inline tp_patch SET_2DA_ENTRY_LATER(std::string q, tp_pe r, tp_pe c, tp_pe v) {
  return Tp::patch::SET_2DA_ENTRY_LATER{std::move(q), std::move(r), std::move(c), std::move(v)};
}
// Applies what was noted under q in one pass and lays the table out afresh. The column count n is
// given here and not with the single changes, so their row numbers are counted with this n.
inline tp_patch SET_2DA_ENTRIES_NOW(std::string q, tp_pe n) {
  return Tp::patch::SET_2DA_ENTRIES_NOW{std::move(q), std::move(n)};
}
inline tp_patch PRETTY_PRINT_2DA(tp_pe indent = N(2)) { return Tp::patch::PRETTY_PRINT_2DA{std::move(indent)}; }

// Scripts and dialogues
inline tp_patch COMPILE_BAF_TO_BCS() { return Tp::patch::COMPILE_BAF_TO_BCS{}; }
inline tp_patch DECOMPILE_BCS_TO_BAF() { return Tp::patch::DECOMPILE_BCS_TO_BAF{}; }
inline tp_patch COMPILE_D_TO_DLG() { return Tp::patch::COMPILE_D_TO_DLG{}; }
inline tp_patch DECOMPILE_DLG_TO_D() { return Tp::patch::DECOMPILE_DLG_TO_D{}; }
// Both arguments are names of files, not script text, and each file may hold source or a compiled
// script.
inline tp_patch REPLACE_BCS_BLOCK(std::string o, std::string n) {
  return Tp::patch::REPLACE_BCS_BLOCK{std::move(o), std::move(n)};
}
// Both files are used whole, as an expression and as its replacement template, so the buffer need
// not be a script.
inline tp_patch REPLACE_BCS_BLOCK_REGEXP(std::string o, std::string n) {
  return Tp::patch::REPLACE_BCS_BLOCK_REGEXP{std::move(o), std::move(n)};
}
// With nullopt there is no file to fall back on, so a diff that does not apply fails the patch.
inline tp_patch APPLY_BCS_PATCH(std::string p) { return Tp::patch::APPLY_BCS_PATCH{std::move(p), std::nullopt}; }
inline tp_patch APPLY_BCS_PATCH_OR_COPY(std::string p, std::string c) {
  return Tp::patch::APPLY_BCS_PATCH{std::move(p), std::move(c)};
}

// Items and compression
inline tp_patch DESCRIBE_ITEM(std::string v) { return Tp::patch::DESCRIBE_ITEM{std::move(v)}; }
// The three DECOMPRESS forms build one kind and differ only in the destination given last. The
// size must have room for the whole result: 99 for 100 bytes fails.
inline tp_patch DECOMPRESS_REPLACE_FILE(tp_pe o, tp_pe n, tp_pe size) {
  return Tp::patch::Decompress{std::move(o), std::move(n), std::move(size), Tp::ReplaceFile{}};
}
// The result takes the place of the bytes from start up to, not including, end. These bounds are
// independent of o and n, which say where the compressed data is read.
inline tp_patch DECOMPRESS_INTO_FILE(tp_pe o, tp_pe n, tp_pe size, tp_pe start, tp_pe end) {
  return Tp::patch::Decompress{std::move(o), std::move(n), std::move(size), Tp::IntoFile{std::move(start), std::move(end)}};
}
inline tp_patch DECOMPRESS_INTO_VAR(tp_pe o, tp_pe n, tp_pe size, std::string v) {
  return Tp::patch::Decompress{std::move(o), std::move(n), std::move(size), Tp::IntoVar{S(std::move(v))}};
}
// The level goes from 0, which stores, to 9; 10 makes the patch fail.
inline tp_patch COMPRESS_REPLACE_FILE(tp_pe o, tp_pe n, tp_pe level) {
  return Tp::patch::Compress{std::move(o), std::move(n), std::move(level), Tp::ReplaceFile{}};
}
inline tp_patch COMPRESS_INTO_FILE(tp_pe o, tp_pe n, tp_pe level, tp_pe start, tp_pe end) {
  return Tp::patch::Compress{std::move(o), std::move(n), std::move(level), Tp::IntoFile{std::move(start), std::move(end)}};
}
inline tp_patch COMPRESS_INTO_VAR(tp_pe o, tp_pe n, tp_pe level, std::string v) {
  return Tp::patch::Compress{std::move(o), std::move(n), std::move(level), Tp::IntoVar{S(std::move(v))}};
}

// ---------------------------------------------------------------------------
// Running patches on a byte string

// What OUTER_PATCH ~%qv#test_buffer%~ BEGIN patches END does to a buffer
// holding `bytes` (set as they are, no substitution), run as a component:
// what it printed, the buffer as the patches left it (read back whole by a
// last READ_ASCII; "" when a patch failed) and the variables asked for.
struct Patched {
  Harness::Result run;
  std::string bytes;
  // Also holds "qv#test_out", which patched() adds to the list.
  std::map<std::string, std::string> vars;  // "<unset>" for a variable not set
};

// The component runs in a child process, so its variables cannot be read here directly. The
// caller's hooks in o are wrapped, not replaced: the buffer is set before the run, the results are
// written to vars.bin after it, and that file is parsed here.
inline Patched patched(const Game_dir& game, const std::string& bytes, Patches patches,
                       std::vector<std::string> vars = {}, Harness::Options o = {}) {
  std::vector<tp_patch> list = patches.to_vector();
  // Being last, this read is reached only if every patch before it succeeded. The length is given
  // without NULL so that binary buffers come back whole.
  list.push_back(READ_ASCII(N(0), "qv#test_out", std::string(), Length()));
  const Acts actions{Tp::action::OUTER_PATCH{"%qv#test_buffer%", Patches::from(list)}};
  // The old hook is copied out first because the next statement overwrites o.before.
  auto before = o.before;
  o.before = [before, bytes] {
    if (before) before();
    // Set after the caller's hook, so that hook cannot change the buffer.
    Var::set_string("qv#test_buffer", bytes);
  };
  // The child leaves the buffer and the variables in files of the game
  // folder: the bytes whole, each variable as its name, its length and its
  // text.
  auto after = o.after;
  // Must come before the lambda below, which copies vars when it is made.
  vars.push_back("qv#test_out");
  o.after = [after, vars] {
    if (after) after();
    std::string dump;
    for (const std::string& v : vars) {
      const std::string value = Var::is_set("%" + v + "%") ? Var::get_string_exact("%" + v + "%") : "<unset>";
      // The length in front lets a value hold newlines and NUL bytes: d set to "a\nb" is written
      // as "d\n3\na\nb".
      dump += v + "\n" + std::to_string(value.size()) + "\n" + value;
    }
    ::Test::write_file("vars.bin", dump);
  };
  // Tests call this several times on one folder. Without the removal, a run that wrote no file
  // would be given the variables of the run before.
  std::filesystem::remove(game / "vars.bin");
  Patched p;
  p.run = Harness::run(game.path(), Harness::one_component(actions), 0, o);
  const std::string dump = ::Test::exists(game / "vars.bin") ? ::Test::read_file(game / "vars.bin") : "";
  std::size_t pos = 0;
  while (pos < dump.size()) {
    // For "d\n3\na\nb" at pos 0, a is 1 and b is 3, so n is 3, the value starts at 4 and pos moves
    // to 7, the end.
    const std::size_t a = dump.find('\n', pos), b = dump.find('\n', a + 1);
    const std::size_t n = std::stoul(dump.substr(a + 1, b - a - 1));
    p.vars[dump.substr(pos, a - pos)] = dump.substr(b + 1, n);
    pos = b + 1 + n;
  }
  // If no file was written, the lookup creates an empty entry, so bytes is "" in that case too.
  p.bytes = p.vars["qv#test_out"];
  if (p.bytes == "<unset>") p.bytes.clear();
  return p;
}

}  // namespace Dsl
