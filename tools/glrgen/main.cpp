// glrgen GRAMMAR [--cpp FILE --header FILE] [--report FILE] [--bison FILE]
//
// Reads the grammar description, builds its tables, prints the census (one
// line: states, conflicts kept, ambiguous cells, ambiguity-table entries,
// conflicts settled by precedence) and writes the files asked for: the
// tables as C++ (with the header it includes), a report of every state with
// the ambiguous cells first, and the same rules as a bison grammar. A
// grammar that says how many ambiguous cells it expects fails when the
// tables have another number.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "glrgen.h"

int main(int argc, char** argv) {
  std::string grammar_path, cpp, header, report, bison;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "glrgen: %s needs a file name\n", a.c_str());
        std::exit(2);
      }
      into = argv[++i];
    };
    if (a == "--cpp")
      value(cpp);
    else if (a == "--header")
      value(header);
    else if (a == "--report")
      value(report);
    else if (a == "--bison")
      value(bison);
    else if (grammar_path.empty() && !a.empty() && a[0] != '-')
      grammar_path = a;
    else {
      std::fprintf(stderr, "usage: glrgen GRAMMAR [--cpp FILE --header FILE] [--report FILE] [--bison FILE]\n");
      return 2;
    }
  }
  if (grammar_path.empty() || cpp.empty() != header.empty()) {
    std::fprintf(stderr, "usage: glrgen GRAMMAR [--cpp FILE --header FILE] [--report FILE] [--bison FILE]\n");
    return 2;
  }
  try {
    Glrgen::grammar g = Glrgen::read_grammar(grammar_path);
    Glrgen::tables t = Glrgen::build_tables(g);
    std::printf("glrgen: %s: %d states, %d shift/reduce and %d reduce/reduce conflicts kept, %d ambiguous cells, "
                "%zu ambiguity-table entries, %d conflicts settled by precedence\n",
                g.name.c_str(), t.num_states, t.sr_conflicts, t.rr_conflicts, t.ambiguous_cells, t.ambig.size(),
                t.settled);
    if (!t.nullable_cycle.empty())
      std::printf("glrgen: %s: warning: gotos on nullable nonterminals form a cycle: %s\n", g.name.c_str(),
                  t.nullable_cycle.c_str());
    if (!report.empty()) {
      std::ofstream out(report, std::ios::binary | std::ios::trunc);
      out << t.report;
      if (!out) throw Glrgen::Error(report + ": cannot write");
    }
    if (!bison.empty()) Glrgen::write_bison(g, bison);
    if (g.expect_cells >= 0 && g.expect_cells != t.ambiguous_cells)
      throw Glrgen::Error(grammar_path + ": " + std::to_string(t.ambiguous_cells) + " ambiguous cells, expected " +
                          std::to_string(g.expect_cells));
    if (!cpp.empty()) {
      std::string header_name = header.substr(header.find_last_of('/') + 1);
      Glrgen::write_header(g, t, header);
      Glrgen::write_cpp(g, t, cpp, header_name);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glrgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
