#!/usr/bin/env python3
"""Reads the TP2 grammar (src/tp2/tp2.grammar) and writes what the two TP2
parsers are built from.

usage: tp2_grammar.py GRAMMAR COMMAND OUTPUT...

commands:
  byacc OUT.y [REPORT]    the LALR grammar for byacc (and scripts/yacc_tables.py);
                          with REPORT (byacc's -v report on a first version of
                          it), the tokens are numbered by how many states act
                          on them, most first, which keeps byacc's packed
                          tables within the runtime's 16 bits
  lalr-actions OUT.cpp    the LALR grammar's semantic actions, in byacc's rule order
  glr OUT.txt             the GLR grammar for our table generator
  glr-actions OUT.cpp     the GLR grammar's semantic actions, by production
  bison OUT.y             the GLR productions for bison (an independent count of
                          the GLR automaton's states and conflicts in tests)
  census                  prints the rule and symbol counts of both grammars

The grammar file's syntax is described at its top. Everything is checked
before anything is written: production numbers in order, each nonterminal's
productions together, every symbol declared, every $n naming a symbol that
carries a value, the LALR grammar using only LALR symbols.
"""

import re
import sys


def fail(msg):
    sys.stderr.write("tp2_grammar.py: %s\n" % msg)
    sys.exit(1)


class Production:
    def __init__(self, number, lhs, rhs, action, line):
        self.number = number
        self.lhs = lhs
        self.rhs = rhs
        self.action = action
        self.line = line
        self.glr_only = False
        self.lalr = None  # (rhs, action) of a different LALR rule


class Grammar:
    def __init__(self, path):
        self.path = path
        self.terminals = []  # (number or None, name, type, tag)
        self.term = {}  # name -> (number, type, tag)
        self.nonterminals = []  # (number, name, type, tag)
        self.nonterm = {}  # name -> (number, type, tag)
        self.order = []
        self.prec = []  # (assoc, [tokens]) loosest first
        self.folds = []  # (element nonterminal, list nonterminal)
        self.entries = []  # (number, nonterminal)
        self.expect_cells = -1  # the GLR tables' ambiguous cells
        self.lalr_expect = 0  # byacc's shift/reduce conflicts
        self.prods = []
        self.read()
        self.check()

    def err(self, line, msg):
        fail("%s:%d: %s" % (self.path, line, msg))

    def read(self):
        text = open(self.path, encoding="latin-1").read()
        cur = None
        for n, raw in enumerate(text.split("\n"), 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            if line[0] in " \t":
                if cur is None:
                    self.err(n, "continuation line without a production")
                self.continuation(cur, line.strip(), n)
                continue
            cur = None
            words = line.split()
            d = words[0]
            if d == "%terminal":
                m = re.fullmatch(r"%terminal\s+(\d+|-)\s+(\w+)(?:\s*:\s*(.*?))?(?:\s+(glr-only|lalr-only))?\s*", line)
                if not m:
                    self.err(n, "bad terminal")
                num = None if m.group(1) == "-" else int(m.group(1))
                name, typ, tag = m.group(2), m.group(3), m.group(4)
                if name in self.term:
                    self.err(n, "terminal %s declared twice" % name)
                self.term[name] = (num, typ, tag)
                self.terminals.append((num, name, typ, tag))
            elif d == "%nonterminal":
                m = re.fullmatch(r"%nonterminal\s+(\d+)\s+(\w+)\s*:\s*(.*?)(?:\s+(glr-only))?\s*", line)
                if not m:
                    self.err(n, "bad nonterminal")
                num, name, typ, tag = int(m.group(1)), m.group(2), m.group(3), m.group(4)
                if typ == "-":
                    typ = None
                if name in self.nonterm or name in self.term:
                    self.err(n, "symbol %s declared twice" % name)
                self.nonterm[name] = (num, typ, tag)
                self.nonterminals.append((num, name, typ, tag))
            elif d == "%expect-cells":
                self.expect_cells = int(words[1])
            elif d == "%expect-lalr":
                self.lalr_expect = int(words[1])
            elif d == "%order":
                self.order += words[1:]
            elif d in ("%left", "%right", "%nonassoc"):
                self.prec.append((d[1:], words[1:]))
            elif d == "%fold":
                if len(words) != 4 or words[2] != "into":
                    self.err(n, "bad %fold")
                self.folds.append((words[1], words[3]))
            elif d == "%entry":
                if len(words) != 3:
                    self.err(n, "bad %entry")
                self.entries.append((int(words[1]), words[2]))
            elif re.fullmatch(r"\d+", d):
                m = re.fullmatch(r"(\d+)\s+(\w+)\s*:(.*?)(?:=(.*))?", line)
                if not m:
                    self.err(n, "bad production")
                rhs = m.group(3).split()
                action = m.group(4).strip() if m.group(4) is not None else None
                cur = Production(int(m.group(1)), m.group(2), rhs, action, n)
                self.prods.append(cur)
            else:
                self.err(n, "unknown line")

    def continuation(self, p, text, n):
        if text.startswith("="):
            if p.lalr is not None:
                if p.lalr[1] is not None:
                    self.err(n, "second LALR action")
                p.lalr = (p.lalr[0], text[1:].strip())
            elif p.action is not None:
                self.err(n, "second action")
            else:
                p.action = text[1:].strip()
        elif text == "glr-only":
            p.glr_only = True
        elif text.startswith("lalr:"):
            body = text[5:]
            if "=" in body:
                rhs, act = body.split("=", 1)
                p.lalr = (rhs.split(), act.strip())
            else:
                p.lalr = (body.split(), None)
        else:
            self.err(n, "unknown continuation")

    # -- checks --------------------------------------------------------------

    def is_term(self, s):
        return s in self.term

    def typ(self, s):
        return self.term[s][1] if s in self.term else self.nonterm[s][1]

    def lalr_symbol(self, s):
        tag = self.term[s][2] if s in self.term else self.nonterm[s][2]
        return tag != "glr-only"

    def check_action(self, p, rhs, action, what):
        if action is None:
            self.err(p.line, "%s has no action" % what)
        if action == "-":
            return
        for m in re.finditer(r"\$(\d+)", action):
            i = int(m.group(1))
            if not 1 <= i <= len(rhs):
                self.err(p.line, "%s: $%d beyond the right-hand side" % (what, i))
            if self.typ(rhs[i - 1]) is None:
                self.err(p.line, "%s: $%d (%s) carries no value" % (what, i, rhs[i - 1]))

    def check(self):
        glr_terms = sorted(t[0] for t in self.terminals if t[0] is not None)
        if glr_terms != list(range(len(glr_terms))):
            fail("terminal numbers are not 0, 1, 2 ...")
        nts = [t[0] for t in self.nonterminals]
        if nts != list(range(len(nts))):
            fail("nonterminal numbers are not 0, 1, 2 ... in order")
        if sorted(self.order) != sorted(self.nonterm):
            fail("%order must name every nonterminal once")
        for _, toks in self.prec:
            for t in toks:
                if t not in self.term:
                    fail("precedence of undeclared terminal %s" % t)
        last = {}
        for i, p in enumerate(self.prods):
            if p.number != i:
                self.err(p.line, "production %d where %d was expected" % (p.number, i))
            if p.lhs not in self.nonterm:
                self.err(p.line, "undeclared nonterminal %s" % p.lhs)
            if p.lhs in last and last[p.lhs] != i - 1:
                self.err(p.line, "the productions of %s are not together" % p.lhs)
            last[p.lhs] = i
            for s in p.rhs:
                if s not in self.term and s not in self.nonterm:
                    self.err(p.line, "undeclared symbol %s" % s)
                if s in self.term and self.term[s][0] is None:
                    self.err(p.line, "%s is no GLR terminal" % s)
            self.check_action(p, p.rhs, p.action, "production %d" % i)
            if p.lalr is not None:
                if p.glr_only:
                    self.err(p.line, "both glr-only and an LALR form")
                for s in p.lalr[0]:
                    if s not in self.term and s not in self.nonterm:
                        self.err(p.line, "undeclared symbol %s" % s)
                self.check_action(p, p.lalr[0], p.lalr[1], "the LALR form of %d" % i)
        for num, name, _, _ in self.nonterminals:
            if name != "empty" and name not in last:
                fail("nonterminal %s has no production" % name)

    # -- the two grammars ----------------------------------------------------

    def glr_terminals(self):
        return sorted((t for t in self.terminals if t[0] is not None), key=lambda t: t[0])

    def lalr_rules(self):
        """The LALR grammar's rules 1 .. n as (lhs, rhs, action, production)."""
        fold_of = {e: l for e, l in self.folds}
        cons_of = {}
        for e, l in self.folds:
            cons = [p for p in self.prods if p.lhs == l and p.rhs == [e, l]]
            if len(cons) != 1:
                fail("%%fold %s into %s: no production %s : %s %s" % (e, l, l, e, l))
            cons_of[e] = cons[0]
        rules = []
        for p in self.prods:
            if p.glr_only or not self.lalr_symbol(p.lhs):
                if p.lhs not in fold_of:
                    continue
            rhs, action = p.lalr if p.lalr is not None else (p.rhs, p.action)
            if any(c is p for c in cons_of.values()):
                continue  # the list's cons of a folded element
            if p.lhs in fold_of:
                if p.glr_only:
                    continue
                lst = fold_of[p.lhs]
                cons = cons_of[p.lhs]
                k = len(rhs)
                inner = "(%s)" % action
                outer = cons.action.replace("$1", "\x00").replace("$2", "$%d" % (k + 1))
                action = outer.replace("\x00", inner)
                rules.append((lst, rhs + [lst], action, p))
                continue
            rules.append((p.lhs, rhs, action, p))
        # each nonterminal's rules together, in the order of their first rule
        by_lhs = {}
        order = []
        for r in rules:
            if r[0] not in by_lhs:
                by_lhs[r[0]] = []
                order.append(r[0])
            by_lhs[r[0]].append(r)
        out = []
        for lhs in order:
            out += by_lhs[lhs]
        # drop the GLR start productions: the LALR grammar has its entry rules
        out = [r for r in out if self.lalr_symbol(r[0])]
        for lhs, rhs, _, p in out:
            for s in rhs:
                if not self.lalr_symbol(s):
                    self.err(p.line, "the LALR rule %s uses the GLR-only symbol %s" % (lhs, s))
        return out

    def lalr_tokens(self):
        return [t for t in self.terminals if t[3] != "glr-only"]


# -- writers -----------------------------------------------------------------

ENTRY_NAMES = {1: "ENTRY_TP_FILE", 2: "ENTRY_TPA_FILE", 3: "ENTRY_TPP_FILE"}
LALR_ENTRY = "Entry"


def prec_lines(g, lalr=False):
    keep = (lambda t: g.lalr_symbol(t)) if lalr else (lambda t: True)
    return ["%%%s %s" % (a, " ".join(t for t in toks if keep(t))) for a, toks in g.prec]


def state_counts(report):
    """How many states of a byacc report act on each token explicitly."""
    counts = {}
    for m in re.finditer(r"^\t(\S+)  (?:shift|reduce)", open(report).read(), re.M):
        counts[m.group(1)] = counts.get(m.group(1), 0) + 1
    return counts


def write_byacc(g, out, report=None):
    rules = g.lalr_rules()
    tokens = [t for t in g.lalr_tokens() if t[1] != "EOF"]
    if report is not None:
        counts = state_counts(report)
        tokens.sort(key=lambda t: -counts.get(t[1], 0))  # stable: ties keep the GLR order
    lines = ["/* Generated by scripts/tp2_grammar.py from src/tp2/tp2.grammar; do not edit. */"]
    lines.append("/* The LALR grammar of TP2 files; its actions are in tp2_lalr_actions.cpp. */")
    lines.append("%{")
    lines.append("#include <utility>")
    lines.append("using tp2_inlined_file = std::pair<std::string, std::string>;")
    lines.append("%}")
    for num, nt in g.entries:
        lines.append("%%token %s %d" % (ENTRY_NAMES[num], num))
    shorts = {"std::string": "string", "int": "int",
              "std::pair<std::string, std::string>": "tp2_inlined_file"}
    for num, name, typ, tag in tokens:
        if typ:
            lines.append("%%token <%s> %s" % (shorts[typ], name))
        else:
            lines.append("%%token %s" % name)
    lines.append("%token EOF 0")
    lines += prec_lines(g, lalr=True)
    lines.append("%%expect %d" % g.lalr_expect)
    lines.append("%%start %s" % LALR_ENTRY)
    lines.append("%%")
    for lhs, rhs, _, _ in rules:
        lines.append("%s : %s ;" % (lhs, " ".join(rhs)))
    for num, nt in g.entries:
        lines.append("%s : %s %s ;" % (LALR_ENTRY, ENTRY_NAMES[num], nt))
    lines.append("%%")
    open(out, "w").write("\n".join(lines) + "\n")


def write_bison(g, out):
    lines = ["/* Generated by scripts/tp2_grammar.py from src/tp2/tp2.grammar; do not edit. */"]
    lines.append("%token EOF 0")
    for num, name, typ, tag in g.glr_terminals():
        if name != "EOF":
            lines.append("%%token %s %d" % (name, num + 256))
    lines += prec_lines(g)
    lines.append("%start Start")
    lines.append("%%")
    for p in g.prods:
        if p.number == 0:
            continue  # bison's own $accept : Start $end
        lines.append("%s : %s ;" % (p.lhs, " ".join(p.rhs) if p.rhs else "%empty"))
    lines.append("%%")
    open(out, "w").write("\n".join(lines) + "\n")


def write_glr(g, out):
    """The input of our GLR table generator (tools/glrgen): terminals and
    nonterminals with their numbers, precedence, the reduction order, the
    number of ambiguous cells the tables must have, and the productions in
    their numbered order, each with its action (defined in the generated
    GLR actions)."""
    lines = ["# Generated by scripts/tp2_grammar.py from src/tp2/tp2.grammar; do not edit."]
    lines.append("grammar Trealparser")
    for num, name, typ, tag in g.glr_terminals():
        lines.append("terminal %d %s" % (num, name))
    for num, name, typ, tag in g.nonterminals:
        lines.append("nonterminal %d %s" % (num, name))
    for assoc, toks in g.prec:
        lines.append("%s %s" % (assoc, " ".join(toks)))
    lines.append("order " + " ".join(g.order))
    lines.append("expect %d" % g.expect_cells)
    for p in g.prods:
        if p.action == "$1":  # the generator's own action passes the first value on
            lines.append("rule %s -> %s" % (p.lhs, " ".join(p.rhs)))
        else:
            lines.append("rule %s -> %s = prod_%d" % (p.lhs, " ".join(p.rhs), p.number))
    open(out, "w").write("\n".join(lines) + "\n")


def expand(g, rhs, action, access):
    """The C++ expression of an action with $n replaced by access(i, type)."""
    return re.sub(r"\$(\d+)", lambda m: access(int(m.group(1)) - 1, g.typ(rhs[int(m.group(1)) - 1])), action)


PROLOGUE = """\
// Generated by scripts/tp2_grammar.py from src/tp2/tp2.grammar; do not edit.
#include "tp2/tp2_actions.h"
"""


def write_glr_actions(g, out):
    lines = [PROLOGUE]
    lines.append('#include "tp2_glr.h"')
    lines.append("")
    lines.append("namespace Trealparser {")
    lines.append("")
    lines.append("using namespace Tp;")
    lines.append("using namespace Tp::build;")
    lines.append("using Tp2_actions::arg;")
    lines.append("using Tp2_actions::glr_value;")
    lines.append("using V = std::span<const Semval::value>;")
    lines.append("")
    for p in g.prods:
        lines.append("// %d %s : %s" % (p.number, p.lhs, " ".join(p.rhs)))
        if p.action == "$1":
            continue
        if p.action == "-":
            lines.append("Semval::value prod_%d(V) { return Semval::value(); }" % p.number)
        elif re.fullmatch(r"\$\d+", p.action):
            lines.append("Semval::value prod_%d(V v) { return v[%d]; }" % (p.number, int(p.action[1:]) - 1))
        else:
            body = expand(g, p.rhs, p.action, lambda i, t: "arg<%s>(v[%d])" % (t, i))
            used = " v" if "$" in p.action else ""
            lines.append("Semval::value prod_%d(V%s) { return glr_value(%s); }" % (p.number, used, body))
    lines.append("")
    lines.append("}  // namespace Trealparser")
    open(out, "w").write("\n".join(lines) + "\n")


def write_lalr_actions(g, out):
    rules = g.lalr_rules()
    lines = [PROLOGUE]
    lines.append('#include "toldparser_tokens.h"')
    lines.append("")
    lines.append("namespace Toldparser {")
    lines.append("namespace {")
    lines.append("using namespace Tp;")
    lines.append("using namespace Tp::build;")
    lines.append("using Parsing::env;")
    lines.append("using Parsing::peek;")
    lines.append("using Parsing::value;")
    for i, (lhs, rhs, action, p) in enumerate(rules, 1):
        n = len(rhs)
        lines.append("// %d (from production %d) %s : %s" % (i, p.number, lhs, " ".join(rhs)))
        if action == "-":
            lines.append("value r%d(env&) { return value(); }" % i)
        else:
            body = expand(g, rhs, action, lambda k, t: "peek<%s>(e, %d)" % (t, n - 1 - k))
            used = "e" if "$" in action else ""
            lines.append("value r%d(env& %s) { return value(%s); }" % (i, used, body))
    lines.append("}  // namespace")
    lines.append("")
    lines.append("// The actions of rules 1, 2, ... with the rule text byacc numbered.")
    lines.append("extern const Parsing::rule_action actions[] = {")
    for i, (lhs, rhs, action, p) in enumerate(rules, 1):
        text = "%s :%s" % (lhs, "".join(" " + s for s in rhs))
        lines.append('    {"%s", r%d},' % (text, i))
    for num, nt in g.entries:
        lines.append('    {"%s : %s %s", Parsing::accept},' % (LALR_ENTRY, ENTRY_NAMES[num], nt))
    lines.append("};")
    lines.append("extern const std::size_t action_count = %d;" % (len(rules) + len(g.entries)))
    lines.append("}  // namespace Toldparser")
    open(out, "w").write("\n".join(lines) + "\n")


def census(g):
    rules = g.lalr_rules()
    lalr_nts = {r[0] for r in rules} | {LALR_ENTRY}
    print("GLR: %d terminals, %d nonterminals, %d productions"
          % (len(g.glr_terminals()), len(g.nonterminals), len(g.prods)))
    print("LALR: %d tokens, %d nonterminals, %d rules (rule 0 and %d entry rules included)"
          % (len(g.lalr_tokens()), len(lalr_nts), len(rules) + 1 + len(g.entries), len(g.entries)))
    print("longest production: %d symbols" % max(len(p.rhs) for p in g.prods))


def main():
    if len(sys.argv) < 3:
        fail("usage: tp2_grammar.py GRAMMAR COMMAND OUTPUT...")
    g = Grammar(sys.argv[1])
    cmd, args = sys.argv[2], sys.argv[3:]
    writers = {"byacc": write_byacc, "bison": write_bison, "glr": write_glr,
               "glr-actions": write_glr_actions, "lalr-actions": write_lalr_actions}
    if cmd == "census":
        census(g)
    elif cmd == "byacc" and len(args) in (1, 2):
        write_byacc(g, *args)
    elif cmd in writers and len(args) == 1:
        writers[cmd](g, args[0])
    else:
        fail("unknown command or wrong arguments: %s" % " ".join(sys.argv[2:]))


if __name__ == "__main__":
    main()
