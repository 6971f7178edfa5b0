// The adding actions: ADD_KIT, COPY_KIT, ADD_MUSIC, ADD_PROJECTILE and
// ADD_SPELL (see tpwork_kit.h).
#include "interp/tpwork_kit.h"

#include <map>
#include <memory>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/regexp.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "core/var.h"
#include "scripts/bcs.h"
#include "scripts/dc.h"

namespace Tpwork {

namespace {

// ---------------------------------------------------------------------------
// Tree builders for the generated actions

Tp::tp_pe_str plain(std::string text) { return Tp::str::Plain{std::move(text)}; }
// The text is kept as written, so a %variable% in it is substituted when the finished action runs,
// not when the tree is built.
Tp::tp_pe atom(std::string text) { return Tp::pe::Atom{plain(std::move(text))}; }

Tp::tp_action append(std::string file, std::string line) {
  return Tp::action::APPEND{std::move(file), std::move(line), {}, true};
}

// `files` holds (source, destination) pairs. `existing` is true where tables the game already has
// are patched, and false where a file is brought in by its path.
Tp::tp_action copy(bool existing, std::vector<std::pair<std::string, std::string>> files,
                   Tp::list<Tp::tp_patch> patches = {}, Tp::list<Tp::tp_when> conditions = {}) {
  Tp::copy_spec spec;
  spec.existing = existing;
  spec.files = Tp::list<std::pair<std::string, std::string>>::from(files);
  spec.patches = std::move(patches);
  spec.conditions = std::move(conditions);
  spec.backup = true;
  return Tp::action::COPY{std::move(spec)};
}

// PATCH_IF (%SOURCE_SIZE%) > (0) BEGIN patches END
Tp::tp_patch if_source_not_empty(Tp::list<Tp::tp_patch> patches) {
  // The size is tested while the copy runs, so an empty table skips the patches instead of failing
  // on a missing header row.
  return Tp::patch::PATCH_IF{Tp::pe::GT{atom("%SOURCE_SIZE%"), atom("0")}, std::move(patches), {}};
}

// The header-row trick of ADD_KIT's two tables: the first word of the
// header row is read into `var`, written back doubled and the table laid
// out again.
Tp::tp_patch double_header_word(const std::string& var) {
  // Row 2 is the third line, the header, which has no row label and so is one word short. Doubling
  // its first word, "A B" to "A A B", gives it as many words as the rows below, and the columns
  // line up when the table is laid out. The read must come first, since the write uses the
  // variable it sets.
  return if_source_not_empty({
      Tp::patch::READ_2DA_ENTRY{atom("2"), atom("0"), atom("0"), plain(var)},
      Tp::patch::SET_2DA_ENTRY{atom("2"), atom("0"), atom("0"), atom("%" + var + "% %" + var + "%")},
      Tp::patch::SET{plain("qv#kit_this_is_a_temp_var"), atom("0")},
      Tp::patch::SET_2DA_ENTRIES_NOW{"qv#kit_this_is_a_temp_var", atom("0")},
  });
}

// ... and the doubled word at the start of a line blanked again.
Tp::tp_patch blank_header_word(const std::string& var, std::size_t length) {
  // Putting as many spaces as the word had letters leaves the other headers where the layout
  // placed them. The variable must still hold the word that double_header_word read.
  Tp::patch::REPLACE_TEXTUALLY r;
  r.pattern = "^%" + var + "%";
  r.replacement = std::string(length, ' ');
  return if_source_not_empty({Tp::tp_patch(std::move(r))});
}

const std::vector<std::pair<std::string, std::string>> weapprof_tables = {{"weapprof.2da", "override"},
                                                                          {"25stweap.2da", "override"}};

// ---------------------------------------------------------------------------
// Table reading

std::vector<std::string> lines_of(std::string_view text) { return Regexp::split(Util::newlines_regexp(), text); }

// Leading, trailing or repeated blanks yield no empty words, so an index into the result counts
// real cells: "  a  b " gives "a" at 0 and "b" at 1.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  for (std::string& w : Regexp::split(Util::blanks_regexp(), line))
    if (!w.empty()) words.push_back(std::move(w));
  return words;
}

std::string read_table(Load::game& g, const std::string& purpose, const std::string& table) {
  auto [name, ext] = Util::split(table);
  return Load::load_resource(purpose, g, true, name, ext).first;
}

// The number the game already gives a name: the row of the override copy
// of the table that holds it behind its row number.
std::optional<std::int32_t> existing_number(const std::string& path, const std::string& name) {
  // Without an override copy there is no number and the caller goes on to add the name; the game's
  // archives are not consulted here.
  if (!Util::file_exists(path)) return std::nullopt;
  return row_number_of(Util::load_file(path), name);
}

// Only a string that resolves to a table index can go into a KITLIST row. Any other outcome prints
// which of the three strings failed and throws.
int string_index(const Load::game& g, const Dlg::tlk_string& s, const char* which) {
  Dlg::tlk_string r = Dc::resolve_tlk_string(g, s);
  if (const auto* i = std::get_if<Dlg::TlkIndex>(&r)) return i->index;
  Util::log_and_print("ERROR: cannot resolve KIT %s string\n", which);
  throw Failure("resolve");
}

// Puts names in front of the list of resources that may be missing while
// alive.
class Allowed_missing {
 public:
  // The list is saved before the names are inserted; the other way round, the destructor would put
  // the extended list back.
  explicit Allowed_missing(std::initializer_list<const char*> names) : saved_(Load::allow_missing) {
    Load::allow_missing.insert(Load::allow_missing.begin(), names.begin(), names.end());
  }
  // The whole list is restored, also when an action throws, so entries others added meanwhile are
  // dropped too.
  ~Allowed_missing() { Load::allow_missing = std::move(saved_); }
  Allowed_missing(const Allowed_missing&) = delete;
  Allowed_missing& operator=(const Allowed_missing&) = delete;

 private:
  std::vector<std::string> saved_;
};

// A cell without text cannot be written among blank-separated words, so "$" stands for it: "1 $ 3"
// becomes "1", "" and "3".
Tp::text_list cells_of(std::string_view values) {
  std::vector<std::string> cells;
  for (std::string& w : words_of(values)) cells.push_back(w == "$" ? std::string() : std::move(w));
  return Tp::text_list::from(cells);
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers

std::int32_t next_line_number_of(std::string_view text) {
  // The search runs backwards, so the last numbered row counts even if the rows are out of order.
  // It stops at index 1 because text[i - 1] is read; a number on the very first line is therefore
  // not seen, and an empty text ends in Not_found.
  for (std::size_t i = text.size(); i-- > 1;) {
    const char c = text[i];
    const char before = text[i - 1];
    // Only a digit directly behind a line break starts a row number; indented numbers and the
    // later digits of a longer number are passed over.
    if (c < '0' || c > '9' || (before != '\r' && before != '\n')) continue;
    const std::size_t end = text.find_first_of(" \t\r\n", i);
    const std::string_view word = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    std::optional<int> v = Util::int_of_string_opt(word);
    // A last row whose first word begins with a digit but is no integer fails here; earlier rows
    // are not tried instead.
    if (!v) throw Failure("int_of_string");
    // With "41 NAME" as the last row the result is 42. Adding in unsigned arithmetic makes the
    // largest number wrap instead of overflowing a signed value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v) + 1u);
  }
  throw Not_found();
}

// The sixth line is the sample row. Its label is not counted, so a label and 8 values give 8, the
// zero-based number of the next value column.
int next_col_number_of(std::string_view text) {
  const std::vector<std::string> lines = lines_of(text);
  if (lines.size() < 6) throw Not_found();
  return static_cast<int>(words_of(lines[5]).size()) - 1;
}

// The message names the table for a failed load as well as for a missing number, and the original
// exception goes on unchanged.
std::int32_t get_next_line_number(Load::game& g, const std::string& table) {
  try {
    return next_line_number_of(read_table(g, "getting 2DA lines", table));
  } catch (...) {
    Util::log_and_print("ERROR: cannot find line numbers in %s\n", table);
    throw;
  }
}

int get_next_col_number(Load::game& g, const std::string& table) {
  try {
    return next_col_number_of(read_table(g, "getting 2DA columnns", table));
  } catch (...) {
    Util::log_and_print("ERROR: cannot find col numbers in %s\n", table);
    throw;
  }
}

// The name is quoted, so its special characters match literally, and the word boundary keeps "ABC"
// from matching a row for "ABCD". Case is ignored and the first matching row wins.
std::optional<std::int32_t> row_number_of(std::string_view text, const std::string& name) {
  const Regexp::regexp re =
      Regexp::compile_case_fold("^\\([0-9]+\\)[ \t]+" + Regexp::quote(name) + "\\b");
  std::optional<Regexp::match> m = Regexp::search_forward(re, text);
  if (!m) return std::nullopt;
  // Row numbers are 32-bit; longer digit runs wrap as the arithmetic does.
  std::uint32_t v = 0;
  // The group holds digits only, so no check is needed; 4294967297 wraps to 1.
  for (char c : m->view(1)) v = v * 10u + static_cast<std::uint32_t>(c - '0');
  return static_cast<std::int32_t>(v);
}

// Prefix "WI", level 3 and number 7 give SPWI307.SPL. The padding keeps the number at two digits,
// which holds for n up to 99.
std::string spell_file_name(const std::string& prefix, int level, int n) {
  return Util::sprintf("SP%s%d%s%d.SPL", prefix, level, n < 10 ? "0" : "", n);
}

// ---------------------------------------------------------------------------
// ADD_KIT

Tp::list<Tp::tp_action> add_kit_actions(const Tp::add_kit_spec& k, const kit_numbers& n) {
  // This builds the list and runs nothing. The numbers in `n` must have been read before the first
  // of these actions runs, as the appends change the tables they come from.
  const std::string clab = Util::uppercase(Case_ins::filename_basename(k.clab_file));
  const std::string clab_name = Util::split(clab).first;
  std::vector<Tp::tp_action> a;
  a.push_back(append("CLASWEAP.2DA", k.clasweap));
  a.push_back(Tp::action::APPEND_COL{"WEAPPROF.2DA", k.weapprof, 2, {}});
  a.push_back(append("ABCLASRQ.2DA", k.abclasrq));
  a.push_back(append("ABDCDSRQ.2DA", k.abdcdsrq));
  a.push_back(append("ABDCSCRQ.2DA", k.abdcscrq));
  a.push_back(append("ALIGNMNT.2DA", k.alignmnt));
  a.push_back(copy(false, {{k.clab_file, "override/" + clab}}));
  // copy_kit reads this row back by position, counting from the kit's name: lower 1, mixed 2, help
  // 3, the clab table 4, the column 5 and the tail from 6. A change of order here must be made
  // there too.
  a.push_back(append("KITLIST.2DA", Util::sprintf("%d  %s %d %d %d %s %d %s", n.kit, k.kit_name, n.lower, n.mixed,
                                                  n.help, clab_name, n.weapprof_column, k.kitlist_tail)));
  a.push_back(append("LUABBR.2DA", Util::sprintf("%s     %s", k.kit_name, k.luabbr)));
  // The two empty cells stand for the lines above the header, so that the kit's name lands in the
  // header row and the values below it.
  std::vector<std::string> stweap = {"", "", k.kit_name};
  for (const std::string& v : k.stweap) stweap.push_back(v);
  // The column number leaves out the row label, which takes the first place in a row, hence one
  // more.
  a.push_back(Tp::action::SET_COL{"25STWEAP.2DA", Tp::text_list::from(stweap), n.weapprof_column + 1});
  // Kit 32 is written as 0x4020.
  a.push_back(append("KIT.IDS", Util::sprintf("0x%x %s", 0x4000 + n.kit, k.kit_name)));
  a.push_back(append("ABCLSMOD.2DA", k.abclsmod));
  a.push_back(append("DUALCLAS.2DA", k.dualclas));
  // The header is doubled only after the new columns and the KITLIST row are in, so the layout
  // takes them into account.
  a.push_back(copy(true, weapprof_tables, {double_header_word("qv#kit_temp2")}));
  a.push_back(copy(true, {{"kitlist.2da", "override"}}, {double_header_word("qv#kit_temp2a")}));
  const std::vector<std::string> tables = words_of(k.kittable);
  // `rows` runs parallel to the words of `kittable`; at() throws if it is shorter.
  for (std::size_t i = 0; i < tables.size(); ++i)
    a.push_back(append(tables[i] + ".2DA", Util::sprintf("%d  %d", n.rows.at(i), n.kit)));
  return Tp::list<Tp::tp_action>::from(a);
}

// These actions form a second list because the word lengths are known only once the first list has
// run.
Tp::list<Tp::tp_action> add_kit_fixups(std::size_t temp2_length, std::size_t temp2a_length) {
  return {copy(true, weapprof_tables, {blank_header_word("qv#kit_temp2", temp2_length)}),
          copy(true, {{"kitlist.2da", "override"}}, {blank_header_word("qv#kit_temp2a", temp2a_length)})};
}

void add_kit(Load::game& g, const Tp::add_kit_spec& k, const adding_frame& f) {
  Util::log_and_print("Adding %s Kit ...\n", k.kit_name);
  // A kit already listed is no failure: its variable gets the existing number, so later code can
  // still use it, and no table is touched.
  if (std::optional<std::int32_t> there = existing_number("override/kitlist.2da", k.kit_name)) {
    Var::set_int32(k.kit_name, *there);
    Util::log_and_print("\n\nERROR: Kit [%s] already present! Skipping!\n\n", k.kit_name);
    return;
  }
  // Every string and number is looked up before the first action, so a failure up to that point
  // leaves the tables as they were.
  kit_numbers n;
  n.lower = string_index(g, k.lower, "lower");
  n.mixed = string_index(g, k.mixed, "mixed");
  n.help = string_index(g, k.help, "help");
  n.kit = get_next_line_number(g, "KITLIST.2DA");
  n.weapprof_column = get_next_col_number(g, "WEAPPROF.2DA");
  if (Util::debug_mode) Util::log_and_print("%s\n", Util::uppercase(Case_ins::filename_basename(k.clab_file)));
  for (const std::string& table : words_of(k.kittable)) n.rows.push_back(get_next_line_number(g, table + ".2DA"));

  {
    // Both tables may be absent while the actions and the fixups run; the block ends the allowance
    // before anything else happens.
    Allowed_missing missing({"25STWEAP.2DA", "LUABBR.2DA"});
    for (const Tp::tp_action& a : add_kit_actions(k, n)) f.run(a);
    // The lengths must be taken here, after the first list has set the variables and before the
    // fixups that need them.
    const std::size_t z = Var::get_string_exact("%qv#kit_temp2%").size();
    const std::size_t za = Var::get_string_exact("%qv#kit_temp2a%").size();
    for (const Tp::tp_action& a : add_kit_fixups(z, za)) f.run(a);
  }
  Var::set_int32(k.kit_name, n.kit);
  Util::log_and_print("Added %s Kit\n", k.kit_name);
  // KIT.IDS has gained a line, so a map read earlier would lack the new kit.
  Bcs::clear_ids_map(g);
}

// ---------------------------------------------------------------------------
// COPY_KIT

std::string kit_line(Load::game& g, const std::string& table, const std::string& old_kit) {
  // KITLIST.2DA's rows begin with their number, the others with the kit.
  const bool kitlist = Util::equal_ci(table, "kitlist.2da");
  // A KITLIST match starts at the blank before the name, so the row number is left out and the
  // name becomes word 0 once split. The blank demanded behind the name keeps longer names from
  // matching.
  const Regexp::regexp re =
      Regexp::compile_case_fold((kitlist ? " " : "^") + Regexp::quote(old_kit) + "[ \t][^\r\n]*");
  const std::string text = read_table(g, "getting 2DA columnns", table);
  std::optional<Regexp::match> m = Regexp::search_forward(re, text);
  if (!m) throw Not_found();
  return m->text();
}

// The kit is found by its word in the header, here with case mattering, unlike in kit_line.
// WEAPPROF's result is led by the kit's name, which becomes the new column's header; the 25STWEAP
// result has none, as add_kit_actions puts it in.
std::string kit_column(Load::game& g, const std::string& table, const std::string& old_kit) {
  const std::vector<std::string> lines = lines_of(read_table(g, "getting 2DA columnns", table));
  if (lines.size() < 3) throw Not_found();
  const std::vector<std::string> header = words_of(lines[2]);
  std::size_t p = 0;
  while (p < header.size() && header[p] != old_kit) ++p;
  if (p == header.size()) throw Failure("Unknown kit: " + old_kit);
  // The header row has no row label: its word p heads word p + 1 of the
  // rows below.
  std::string value = Util::equal_ci(table, "weapprof.2da") ? old_kit + " " : "";
  // With the header "A B" and the row "SWORD 1 2", kit B has p = 1 and takes words[2], the "2".
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const std::vector<std::string> words = words_of(lines[i]);
    // A row too short for the column, an empty one included, stops the copy; skipping it would
    // shift the later values up a row.
    if (p + 1 >= words.size())
      throw Failure(Util::sprintf("COPY_KIT: line %d of %s has no column for %s", static_cast<int>(i + 1), table,
                                  old_kit));
    value += words[p + 1] + " ";
  }
  return value;
}

void copy_kit(Load::game& g, const Tp::action::COPY_KIT& a, const adding_frame& f) {
  const std::string old_kit = Var::get_string(a.old_kit);
  const std::string new_kit = Var::get_string(a.new_kit);
  std::map<std::string, std::string> changes;
  // Keys are lower-cased to match the names get_it asks for. A repeated key keeps its last value,
  // and a key that is never asked for has no effect.
  for (const auto& [key, value] : a.changes) changes[Util::lowercase(Var::get_string(key))] = Var::get_string(value);

  auto word = [&](const std::string& table, std::size_t n) {
    const std::vector<std::string> words = words_of(kit_line(g, table, old_kit));
    if (n >= words.size()) throw Not_found();
    return words[n];
  };
  // The kind says where a value comes from when no change is given; for `column` and `line` the
  // key also names the table.
  enum kind { luabbr, column, unused, help, mixed, lower, clab, line, clasweap };
  auto get_it = [&](const std::string& key, kind k) -> std::string {
    if (Util::debug_mode) Util::log_and_print("%s ... ", key);
    std::string v;
    // A given change replaces the lookup altogether, so the old kit need not appear in that table.
    if (auto it = changes.find(key); it != changes.end()) {
      v = it->second;
    } else {
      switch (k) {
        case luabbr: v = word("luabbr.2da", 1); break;
        case column: v = kit_column(g, key + ".2da", old_kit); break;
        // Word 5, the old kit's column number, is left out because ADD_KIT works out a new one.
        case unused: v = word("kitlist.2da", 6) + " " + word("kitlist.2da", 7); break;
        case help: v = word("kitlist.2da", 3); break;
        case mixed: v = word("kitlist.2da", 2); break;
        case lower: v = word("kitlist.2da", 1); break;
        case clab: {
          const std::string r = word("kitlist.2da", 4);
          // ADD_KIT copies this table from a file path, so a table held only in the game's
          // archives must first be put into override.
          f.run(copy(true, {{r + ".2da", "override"}}));
          v = "override/" + r + ".2da";
          break;
        }
        case line: v = kit_line(g, key + ".2da", old_kit); break;
        case clasweap:
          try {
            v = kit_line(g, "clasweap.2da", old_kit);
          } catch (const Not_found&) {
            // A kit without a CLASWEAP row gets a 1 in all eight columns. The old name leads the
            // text so that the renaming below applies to it as well.
            v = old_kit + " 1 1 1 1 1 1 1 1";
          }
          break;
      }
    }
    if (Util::debug_mode) Util::log_and_print("~%s~\n", v);
    // The old kit's name leading a row becomes the new kit's.
    if (v.size() > old_kit.size() && v.compare(0, old_kit.size(), old_kit) == 0 &&
        (v[old_kit.size()] == ' ' || v[old_kit.size()] == '\t'))
      v = new_kit + " " + v.substr(old_kit.size() + 1);
    // With old kit "ABC" and new kit "XYZ", "ABC 1 1" becomes "XYZ 1 1". Values given as changes
    // pass through the same step.
    return v;
  };

  auto spec = std::make_shared<Tp::add_kit_spec>();
  spec->luabbr = get_it("luabbr", luabbr);
  const std::string stweap = get_it("25stweap", column);
  spec->kitlist_tail = get_it("unusabilities", unused);
  const std::string help_text = get_it("help", help);
  const std::string mixed_text = get_it("mixed", mixed);
  const std::string lower_text = get_it("lower", lower);
  spec->clab_file = get_it("clab", clab);
  spec->alignmnt = get_it("alignmnt", line);
  spec->dualclas = get_it("dualclas", line);
  spec->abdcscrq = get_it("abdcscrq", line);
  spec->abdcdsrq = get_it("abdcdsrq", line);
  spec->abclsmod = get_it("abclsmod", line);
  spec->abclasrq = get_it("abclasrq", line);
  spec->weapprof = get_it("weapprof", column);
  spec->clasweap = get_it("clasweap", clasweap);

  // The three strings travel as index numbers, whether read from KITLIST or given as changes; any
  // other text fails before ADD_KIT starts.
  auto index = [](const std::string& text) {
    std::optional<int> v = Util::int_of_string_opt(text);
    if (!v) throw Failure("int_of_string");
    return Dlg::tlk_string(Dlg::TlkIndex{*v});
  };
  spec->kit_name = new_kit;
  spec->help = index(help_text);
  spec->mixed = index(mixed_text);
  spec->lower = index(lower_text);
  spec->stweap = cells_of(stweap);
  f.run(Tp::action::ADD_KIT{std::move(spec)});
}

// ---------------------------------------------------------------------------
// ADD_MUSIC, ADD_PROJECTILE, ADD_SPELL

void add_music(Load::game& g, const Tp::add_music_spec& m, const adding_frame& f) {
  const std::string base = Case_ins::filename_basename(m.music_file);
  if (std::optional<std::int32_t> there = existing_number("override/SONGLIST.2DA", m.music_name)) {
    // The variable is set on this path too, so a repeated run leaves it with the same number as
    // the first.
    Var::set_int32(m.music_name, *there);
    Util::log_and_print("\n\nERROR: MUS [%s] already present! Skipping!\n\n", base);
    return;
  }
  Util::log_and_print("Adding %s Music ...\n", m.music_name);
  // The number has to be read before the append, which adds the row that uses it.
  const std::int32_t n = get_next_line_number(g, "SONGLIST.2DA");
  f.run(append("SONGLIST.2DA", Util::sprintf("%d %s %s", n, m.music_name, base)));
  f.run(copy(false, {{m.music_file, "music/" + base}}));
  Var::set_int32(m.music_name, n);
  Util::log_and_print("Added %s Music\n", m.music_name);
}

void add_projectile(Load::game& g, const Tp::add_projectile_spec& p, const adding_frame& f) {
  const std::string base = Case_ins::filename_basename(p.projectile_file);
  const std::string symbol = Util::split(base).first;
  if (std::optional<std::int32_t> there = existing_number("override/PROJECTL.IDS", symbol)) {
    // The variable holds one more than the row number, as it does after a fresh addition: row 41
    // gives 42. Both places must keep to this, or a repeated run would yield another value.
    Var::set_int32(symbol, static_cast<std::int32_t>(static_cast<std::uint32_t>(*there) + 1u));
    Util::log_and_print("\n\nERROR: PRO [%s] already present! Skipping!\n\n", symbol);
    return;
  }
  Util::log_and_print("Adding projectile file %s ...\n", p.projectile_file);
  const std::int32_t n = get_next_line_number(g, "PROJECTL.IDS");
  f.run(append("PROJECTL.IDS", Util::sprintf("%d %s", n, symbol)));
  f.run(copy(false, {{p.projectile_file, "override/" + base}}));
  Var::set_int32(symbol, static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u));
  Util::log_and_print("Added projectile file %s\n", p.projectile_file);
}

void add_spell(Load::game& g, const Tp::action::ADD_SPELL& a, const adding_frame& f) {
  Util::log_and_print("Adding spell %s\n", a.ids_name);
  const std::string file = Var::get_string(a.file);
  const std::string symbol = Var::get_string(a.ids_name);
  const std::int32_t type = f.eval(a.type);
  const std::int32_t level = f.eval(a.level);
  static const char* const prefixes[] = {"PR", "WI", "IN", "CL"};
  // The range is checked before the type picks a prefix, since type - 1 is used as an index into
  // four entries.
  if (type < 1 || type > 4) throw Failure("ADD_SPELL with spell type not in 1-4 range.");
  if (level < 0 || level > 9) throw Failure("ADD_SPELL with level outside the 0-9 range.");
  const std::string prefix = prefixes[type - 1];
  int n = 1;
  // The lowest free number from 1 to 99 is taken, so gaps are filled. The limit is tested first,
  // so a three-digit name is never tried.
  for (;; ++n) {
    if (n == 100) throw Failure("Couldn't find space for the spell.");
    if (!Load::file_exists_in_game(g, spell_file_name(prefix, level, n))) break;
  }
  const std::string spell = spell_file_name(prefix, level, n);
  if (Util::debug_mode) Util::log_and_print("installed as %s\n", spell);
  // Type 2, level 3 and number 7 give 2307, beside the file SPWI307.SPL. The range checks keep the
  // digits of level and number from running into each other.
  const std::int32_t value = 1000 * type + 100 * level + n;
  f.run(append("SPELL.IDS", Util::sprintf("%d %s", value, symbol)));
  // The action's own patches and conditions are handed to this copy, so they work on the spell
  // under its new name.
  f.run(copy(false, {{file, "override/" + spell}}, a.patches, a.conditions));
  Var::set_int32(symbol, value);
  // SPELL.IDS has a new line, so the map must be read afresh before the symbol can be found in it.
  Bcs::clear_ids_map(g);
  Util::log_and_print("Added spell %s\n", symbol);
}

}  // namespace Tpwork
