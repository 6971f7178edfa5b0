#!/usr/bin/env python3
"""Turns the tables byacc built for a grammar into C++ static data.

usage: yacc_tables.py GRAMMAR.y BYACC_OUTPUT.tab.c NAME TABLES.cpp TOKENS.h

byacc's own parser function is not used: the program's LALR runtime
(src/core/parsing.h) reads the packed tables (yylhs, yylen, yydefred,
yydgoto, yysindex, yyrindex, yygindex, yytable, yycheck) directly, and the
grammar's unit supplies the semantic actions as C++ functions indexed by
rule number. The rule texts byacc numbered go along so that the unit can
check that its actions follow the same numbering.

Conventions for the grammar file:
  * every token is declared with %token; a token declared with a number
    below 256 (%token ENTRY_FILE 1) is an entry point, fed first by the
    runtime to choose what to parse; a token declared with number 0 is the
    end of input;
  * a token carrying a value has a tag naming its C++ type: one of the
    short names below (string, int, int32, int64, bool) or a type visible
    in the global namespace after the grammar's %{ ... %} prologue, which
    goes into the tokens header;
  * semantic actions are not written in the grammar file.

TOKENS.h declares, in namespace Name (NAME with a capital):
  extern const Parsing::grammar_data grammar;   the tables
  constexpr int ENTRY_FILE = 1;                  each entry point
  namespace Tok { constexpr Parsing::const_token LPAREN{0};
                  constexpr Parsing::block_token<std::string> STRING{0}; }
A token whose name is a C macro (EOF) gets a trailing underscore in C++.
"""

import re
import sys

SHORT_TYPES = {
    "string": "std::string",
    "int": "int",
    "int32": "std::int32_t",
    "int64": "std::int64_t",
    "bool": "bool",
}
C_MACROS = {
    "EOF", "NULL", "errno", "stdin", "stdout", "stderr", "assert", "BUFSIZ",
    "FILENAME_MAX", "EXIT_SUCCESS", "EXIT_FAILURE", "RAND_MAX", "SEEK_SET",
    "SEEK_CUR", "SEEK_END", "EDOM", "ERANGE", "EILSEQ",
}
ARRAYS = ["yylhs", "yylen", "yydefred", "yydgoto", "yysindex", "yyrindex",
          "yygindex", "yytable", "yycheck"]


def fail(msg):
    sys.stderr.write("yacc_tables.py: %s\n" % msg)
    sys.exit(1)


def read_declarations(path):
    """The prologue and the token declarations of a grammar file."""
    text = open(path, encoding="latin-1").read()
    parts = re.split(r"^%%[ \t]*$", text, maxsplit=1, flags=re.M)
    if len(parts) < 2:
        fail("%s: no %%%% line" % path)
    decls = parts[0]
    prologue = "\n".join(m.group(1) for m in re.finditer(r"%\{(.*?)%\}", decls, re.S))
    decls = re.sub(r"%\{.*?%\}", " ", decls, flags=re.S)
    decls = re.sub(r"/\*.*?\*/", " ", decls, flags=re.S)
    decls = re.sub(r"//[^\n]*", " ", decls)
    words = re.findall(r"%\w+|<[^>]*>|'(?:\\.|[^'])*'|[A-Za-z_.][A-Za-z0-9_.]*|-?\d+", decls)
    tokens = []  # (name, tag or None, explicit number or None)
    directive = None
    tag = None
    for w in words:
        if w.startswith("%"):
            directive = w
            tag = None
        elif directive != "%token":
            continue
        elif w.startswith("<"):
            tag = w[1:-1].strip()
        elif w.startswith("'"):
            fail("%s: declare tokens by name, not as character literals (%s)" % (path, w))
        elif re.fullmatch(r"-?\d+", w):
            if not tokens or tokens[-1][2] is not None:
                fail("%s: stray number %s in %%token" % (path, w))
            name, t, _ = tokens[-1]
            tokens[-1] = (name, t, int(w))
        else:
            tokens.append((w, tag, None))
    return prologue, tokens


def c_string_body(s):
    return bytes(s, "latin-1").decode("unicode_escape")


def read_byacc(path):
    src = open(path, encoding="latin-1").read()
    arrays = {}
    for name in ARRAYS:
        m = re.search(r"\b%s\[\]\s*=\s*\{(.*?)\};" % name, src, re.S)
        if not m:
            fail("%s: no table %s" % (path, name))
        arrays[name] = [int(x) for x in re.findall(r"-?\d+", m.group(1))]
    m = re.search(r"^#define YYTABLESIZE (\d+)", src, re.M)
    if not m:
        fail("%s: no YYTABLESIZE" % path)
    tablesize = int(m.group(1))
    defines = {k: int(v) for k, v in re.findall(r"^#define (\w+) (-?\d+)\s*$", src, re.M)}
    m = re.search(r"yyrule\[\]\s*=\s*\{(.*?)\};", src, re.S)
    if not m:
        fail("%s: no rule texts" % path)
    rules = [c_string_body(s) for s in re.findall(r'"((?:\\.|[^"\\])*)"', m.group(1))]
    m = re.search(r"yyname\[\]\s*=\s*\{(.*?)\};", src, re.S)
    names = []  # by symbol number; None where byacc has no name
    if m:
        for text, zero in re.findall(r'"((?:\\.|[^"\\])*)"|\b(0)\b', m.group(1)):
            names.append(None if zero else c_string_body(text))
    return arrays, tablesize, defines, rules, names


def cxx_string(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= o < 127 and ch != "?":
            out.append(ch)
        else:
            out.append("\\%03o" % o)
    return '"' + "".join(out) + '"'


def int_list(values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines) if lines else "    0,"


def main():
    if len(sys.argv) != 6:
        fail("usage: yacc_tables.py GRAMMAR.y BYACC.tab.c NAME TABLES.cpp TOKENS.h")
    grammar, tabc, name, out_cpp, out_h = sys.argv[1:]
    prologue, tokens = read_declarations(grammar)
    arrays, tablesize, defines, rules, names = read_byacc(tabc)
    ns = name[:1].upper() + name[1:]

    for a in ARRAYS:
        for v in arrays[a]:
            if not -32768 <= v <= 32767:
                fail("%s: table %s holds %d, beyond 16 bits" % (grammar, a, v))
    if len(arrays["yytable"]) != tablesize + 1 or len(arrays["yycheck"]) != tablesize + 1:
        fail("%s: table and check do not have YYTABLESIZE + 1 entries" % grammar)
    if len(arrays["yylhs"]) != len(rules) or len(arrays["yylen"]) != len(rules):
        fail("%s: %d rule texts for %d rules" % (grammar, len(rules), len(arrays["yylhs"])))

    seen = set()
    entries, consts, blocks = [], [], []
    for tname, tag, num in tokens:
        if tname in seen:
            fail("%s: token %s declared twice" % (grammar, tname))
        seen.add(tname)
        if tname not in defines:
            fail("%s: byacc gave no number to token %s" % (grammar, tname))
        number = defines[tname]
        if 0 < number < 256:
            if tag:
                fail("%s: entry token %s cannot carry a value" % (grammar, tname))
            entries.append((tname, number))
        elif tag:
            blocks.append((tname, tag, number))
        else:
            consts.append((tname, number))
    if sorted(n for _, n in entries) != list(range(1, len(entries) + 1)):
        fail("%s: entry tokens must be numbered 1, 2, 3 ..." % grammar)
    if not entries:
        fail("%s: no entry token (declare one as %%token ENTRY 1)" % grammar)
    # Every terminal byacc knows must be one of ours.
    maxtoken = defines.get("YYMAXTOKEN", 0)
    for i in range(257, min(maxtoken + 1, len(names))):
        if names[i] is not None and names[i] not in seen:
            fail("%s: token %s is not declared with %%token" % (grammar, names[i]))

    def ident(n):
        return n + "_" if n in C_MACROS else n

    nstates = len(arrays["yydefred"])
    cpp = []
    cpp.append("// Generated by scripts/yacc_tables.py from %s; do not edit." % grammar.split("/src/")[-1])
    cpp.append("// %d rules, %d states, table size %d." % (len(rules), nstates, tablesize))
    cpp.append('#include "%s_tokens.h"' % name)
    cpp.append("")
    cpp.append("namespace {")
    for a in ARRAYS:
        cpp.append("constexpr std::int16_t %s[] = {\n%s\n};" % (a[2:], int_list(arrays[a])))
    cpp.append("constexpr int transl_const[] = {\n%s\n};" % int_list([n for _, n in consts] + [0]))
    cpp.append("constexpr int transl_block[] = {\n%s\n};" % int_list([n for _, _, n in blocks] + [0]))
    cpp.append("constexpr char names_const[] = %s;" % cxx_string("".join(n + "\0" for n, _ in consts)))
    cpp.append("constexpr char names_block[] = %s;" % cxx_string("".join(n + "\0" for n, _, _ in blocks)))
    cpp.append("constexpr const char* rules[] = {")
    for r in rules:
        cpp.append("    %s," % cxx_string(r))
    cpp.append("};")
    cpp.append("}  // namespace")
    cpp.append("")
    cpp.append("namespace %s {" % ns)
    cpp.append("const Parsing::grammar_data grammar = {")
    cpp.append("    %s," % cxx_string(name))
    for a in ARRAYS[:7]:
        cpp.append("    %s," % a[2:])
    cpp.append("    %d," % tablesize)
    cpp.append("    table,")
    cpp.append("    check,")
    cpp.append("    transl_const,")
    cpp.append("    transl_block,")
    cpp.append("    std::string_view(names_const, sizeof names_const - 1),")
    cpp.append("    std::string_view(names_block, sizeof names_block - 1),")
    cpp.append("    rules,")
    cpp.append("    %d," % nstates)
    cpp.append("};")
    cpp.append("}  // namespace %s" % ns)
    open(out_cpp, "w").write("\n".join(cpp) + "\n")

    h = []
    h.append("// Generated by scripts/yacc_tables.py from %s; do not edit." % grammar.split("/src/")[-1])
    h.append("#pragma once")
    h.append("")
    h.append("#include <cstdint>")
    h.append("#include <string>")
    h.append("")
    h.append('#include "core/parsing.h"')
    if prologue.strip():
        h.append(prologue.strip("\n"))
    h.append("")
    h.append("namespace %s {" % ns)
    h.append("// The tables byacc built for the grammar.")
    h.append("extern const Parsing::grammar_data grammar;")
    h.append("// Entry points.")
    for tname, number in sorted(entries, key=lambda e: e[1]):
        h.append("inline constexpr int %s = %d;" % (ident(tname), number))
    h.append("// The tokens a lexer returns.")
    h.append("namespace Tok {")
    for i, (tname, _) in enumerate(consts):
        h.append("inline constexpr Parsing::const_token %s{%d};" % (ident(tname), i))
    for i, (tname, tag, _) in enumerate(blocks):
        h.append("inline constexpr Parsing::block_token<%s> %s{%d};" % (SHORT_TYPES.get(tag, tag), ident(tname), i))
    h.append("}  // namespace Tok")
    h.append("}  // namespace %s" % ns)
    open(out_h, "w").write("\n".join(h) + "\n")


if __name__ == "__main__":
    main()
