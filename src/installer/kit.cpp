// Kit extraction: the game's kit tables read back into ADD_KIT statements,
// with the ability tables and spells they name copied beside them.

#include "installer/kit.h"

#include "core/tlk.h"
#include "core/util_file.h"
#include "core/var.h"
#include "installer/automate.h"

namespace Kit {

namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Skips a run of separators, then takes bytes up to the next one, so "a  b" cut at blanks gives
// "a" and "b". The pieces are copies and do not depend on the text staying alive.
template <class Sep>
std::vector<std::string> pieces(std::string_view text, Sep is_sep) {
  std::vector<std::string> res;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    // Trailing separators leave start at the end of the text with nothing behind it; without this
    // test they would add an empty piece.
    if (i > start) res.emplace_back(text.substr(start, i - start));
  }
  return res;
}

// A word of a table read as a number, by the integer-literal rules of TP2.
std::int32_t int_of_word(const std::string& w) {
  // A word that is no number raises instead of counting as 0. Within a kit this ends the whole
  // extraction, because extract stops at the first row that raises.
  if (auto v = Var::int32_of_literal(w)) return *v;
  throw Failure("int_of_string");
}

// The twelve tables, each as its lines.
struct tables {
  std::vector<std::string> kitlist, clasweap, abclasrq, abclsmod, abdcdsrq, abdcscrq, alignmnt, dualclas,
      kittable, weapprof, stweap25, luabbr;
};

tables load_tables(Load::game& g) {
  tables t;
  // In this order: the first one missing is the one reported.
  const std::pair<const char*, std::vector<std::string>*> order[] = {
      {"KITLIST", &t.kitlist},   {"CLASWEAP", &t.clasweap}, {"ABCLASRQ", &t.abclasrq},
      {"ABCLSMOD", &t.abclsmod}, {"ABDCDSRQ", &t.abdcdsrq}, {"ABDCSCRQ", &t.abdcscrq},
      {"ALIGNMNT", &t.alignmnt}, {"DUALCLAS", &t.dualclas}, {"KITTABLE", &t.kittable},
      {"WEAPPROF", &t.weapprof}, {"25STWEAP", &t.stweap25}, {"LUABBR", &t.luabbr},
  };
  // Nothing is caught here, and extract calls this outside its try block, so a missing table
  // reaches extract's caller as an exception rather than as a false result.
  for (const auto& [name, lines] : order) *lines = load(g, name);
  return t;
}

// The state one extraction carries from kit to kit.
struct run {
  // The references belong to the caller of extract; a run must not outlive that call.
  Load::game& g;
  const Load::printer& out;
  const std::string& folder;
  std::int32_t n;
  tables t;
  // Filled once by extract before the first kit, then searched again for each kit number.
  std::vector<listed_table> listed;
  std::vector<std::string> abilities;  // in the order they were added

  void write(const std::string& text) const { out(text); }
  // A TP2 text operand: between tildes, or other delimiters when it holds
  // a tilde, so that the generated file always reads back.
  void operand(std::string_view text) const { out(Tlk::varnu_quotify(text) + "\n"); }
  // "~K v1  v2 ~": the name, then each value with a blank on either side.
  void column(std::string_view first, const std::vector<std::string>& values) const {
    std::string s(first);
    for (const auto& v : values) s.append(" ").append(v).append(" ");
    operand(s);
  }

  std::string ability_table(const std::string& name) {
    try {
      return Load::load_resource("extract kit", g, true, name, "2DA").first;
    } catch (const std::exception&) {
      // A table that cannot be loaded is replaced by the contents of clabfi01, which kit still
      // writes under the name the row gives. When clabfi01 fails too, the exception leaves here
      // and the kit fails.
      return Load::load_resource("extract kit", g, true, "clabfi01", "2DA").first;
    }
  }

  void say(const std::string& word) const {
    const std::int32_t r = int_of_word(word);
    const std::string m = Tlk::pretty_print_q(g.dialog, r, true);
    // The female text gets its place in the SAY line only when it is not empty and differs from
    // the first text.
    const std::string f = Tlk::pretty_print_opt(g.female(), r);
    if (!f.empty() && f != m) write(Util::sprintf("SAY %s %s\n", m, f));
    else write(Util::sprintf("SAY %s\n", m));
  }

  void kit(const std::string& line) {
    const std::vector<std::string> w = words(line);
    // Word 8 is the highest one read below, so this test guards every index into the row. It also
    // passes over short lines, such as headings, before their first word is read as a number.
    if (w.size() < 9) return;
    const std::int32_t number = int_of_word(w[0]);
    if (number <= n) return;
    const std::string& k = w[1];
    Util::log_and_print("Kit.extract: Processing %s\n", k);
    write("ADD_KIT " + Tlk::varnu_quotify(k) + "\n");
    // The operands carry no keyword, so their position alone tells them apart: the order of the
    // writes from here on is part of the statement's format. Text already written stays in the
    // output when a later step raises.
    operand(get_line(t.clasweap, k));
    column(k, get_col(t.weapprof, k));
    for (const auto* table : {&t.abclasrq, &t.abclsmod, &t.abdcdsrq, &t.abdcscrq, &t.alignmnt, &t.dualclas})
      operand(get_line(*table, k));

    const std::string& ability = w[5];
    // Checked before the name is used to load or write anything. Here a bad name fails the kit,
    // while copy_spells merely skips one, since the statement cannot do without its ability table.
    if (!stays_in_folder(ability)) {
      Util::log_and_print("WARNING: Kit.extract: the ability table name [%s] of kit %s would be written outside [%s]\n",
                          ability, k, folder);
      throw Failure("ability table name [" + ability + "] leaves the output folder");
    }
    const std::string contents = ability_table(ability);
    const std::string path = folder + "/" + ability + ".2DA";
    operand(path);
    Util::write_file(path, contents);
    // The names gather across kits; the spells themselves are copied once all rows are done.
    process_ability(contents, abilities);

    column("", kittable_mentions(listed, number));
    operand(w[7] + " " + w[8]);
    const std::vector<std::string> abbr = words(get_line(t.luabbr, k));
    operand(abbr.size() < 2 ? std::string("Fi0") : abbr[1]);
    column("", get_col(t.stweap25, k));
    // Words 2 to 4 of the row are string numbers, and each becomes a SAY line of its own.
    for (int i = 2; i <= 4; ++i) say(w[i]);
    write("\n\n/" + std::string(74, '*') + "/\n\n");
  }

  void copy_spells() const {
    for (const auto& name : abilities) {
      if (!stays_in_folder(name)) {
        Util::log_and_print("WARNING: Kit.extract: the spell name [%s] would be written outside [%s]; skipped\n",
                            name, folder);
        continue;
      }
      // The try block sits inside the loop, so one failing spell does not keep the later ones from
      // being copied.
      try {
        const std::string bytes = Load::load_resource("extract kit", g, true, name, "SPL").first;
        Util::write_file(folder + "/" + name + ".SPL", bytes);
      } catch (const std::exception&) {
        // A spell that cannot be read or written is left out.
      }
    }
  }
};

}  // namespace

std::vector<std::string> lines(std::string_view text) { return pieces(text, is_line_end); }
std::vector<std::string> words(std::string_view line) { return pieces(line, is_blank); }

std::vector<std::string> load(Load::game& g, const std::string& table) {
  return lines(Load::load_resource("extract kit", g, true, table, "2DA").first);
}

// The result refers into the vector passed in, which must outlive it; get_line returns a copy
// instead.
const std::string& get_line_starting_with(const std::vector<std::string>& lines, const Regexp::regexp& re) {
  for (const auto& l : lines) {
    auto m = Regexp::search_forward(re, l, 0);
    // The search may match anywhere in the line, so the start has to be tested: for K1, the line
    // "x K1" matches at 2 and is passed over.
    if (m && m->start() == 0) return l;
  }
  throw Not_found();
}

std::string get_line(const std::vector<std::string>& lines, const std::string& name) {
  try {
    // Only Not_found turns into the placeholder; other exceptions, such as one from compiling the
    // name, go on to the caller.
    return get_line_starting_with(lines, Regexp::compile(name));
  } catch (const Not_found&) {
    Util::log_and_print("Kit.extract: cannot find line starting with ~%s~\n", name);
    return std::string(placeholder);
  }
}

std::vector<std::string> get_col(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> res;
  std::size_t pos = 0;
  bool found = false;
  for (const auto& l : lines) {
    const std::vector<std::string> w = words(l);
    // Tested before the name is looked for, so the heading line itself gives no value. With the
    // heading "K1 K2", K2 is word 1 and pos becomes 2; the later line "A 5 7" then gives "7".
    if (found) {
      if (pos >= w.size()) throw Invalid_argument("index out of bounds");
      res.push_back(w[pos]);
      continue;
    }
    for (std::size_t i = 0; i < w.size(); ++i)
      if (w[i] == name) {
        // There is no break, so when the heading holds the name twice the last place counts.
        pos = i + 1;
        found = true;
      }
  }
  return res;
}

std::vector<listed_table> kittable_tables(Load::game& g, const std::vector<std::string>& kittable) {
  std::vector<listed_table> res;
  for (const auto& l : kittable) {
    const std::vector<std::string> w = words(l);
    if (w.size() < 8) continue;
    for (const auto& name : w) {
      // Set anew before each load, since many words of a row are numbers or labels and failing to
      // load is expected here.
      Load::skip_next_load_error = true;
      try {
        std::vector<std::string> t = load(g, name);
        res.insert(res.begin(), listed_table{name, std::move(t)});
      } catch (const std::exception&) {
        // Not a table: the word is skipped.
      }
    }
  }
  return res;
}

std::vector<std::string> kittable_mentions(const std::vector<listed_table>& tables, std::int32_t kit) {
  std::vector<std::string> res;
  for (const auto& t : tables) {
    for (const auto& l : t.lines) {
      const std::vector<std::string> w = words(l);
      if (w.size() < 2) continue;
      // Headings and labels in the second word give no value and are passed over, where
      // int_of_word would raise.
      auto v = Var::int32_of_literal(w[1]);
      if (v && *v == kit) {
        res.push_back(t.name);
        // One matching line is enough; going on would name the same table again for each further
        // match.
        break;
      }
    }
  }
  return res;
}

void process_ability(std::string_view contents, std::vector<std::string>& abilities) {
  for (const auto& l : lines(contents))
    for (const auto& w : words(l))
      if (w.size() >= 5 && w[2] == '_') abilities.push_back(w.substr(3));
}

bool stays_in_folder(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool extract(Load::game& g, const Load::printer& out, const std::string& folder, std::int32_t n) {
  // Tables are loaded first because kittable_tables needs the KITTABLE lines, and both calls come
  // before any output.
  run r{g, out, folder, n, load_tables(g), {}, {}};
  r.listed = kittable_tables(g, r.t.kittable);
  for (const auto& line : r.t.kitlist) {
    try {
      r.kit(line);
    } catch (const std::exception& e) {
      Util::log_and_print("\nKit.extract: ~%s~\n\t%s\n\n", line, printed_error(e));
      // Leaving here skips the spell copies and the string generation, though the statements and
      // ability tables written so far remain.
      return false;
    }
  }
  // Must come before automate, which works on the files in the folder.
  r.copy_spells();
  Automate::automate(g, {folder}, 0, out);
  return true;
}

}  // namespace Kit
