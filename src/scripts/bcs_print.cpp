// The BAF printer: compiled scripts back into source text. Numbers become
// IDS symbols, each trigger's and action's prototype decides how its fields
// spread over the arguments, and on request comments show the string-table
// texts and resources a line refers to.

#include <charconv>

#include "core/util_parse.h"
#include "scripts/bcs.h"

namespace Bcs {

namespace {

// Twenty characters hold the longest 64-bit number with its sign, so the 24-byte buffer cannot run
// out and the result's error code needs no check.
void add_num(std::string& out, std::int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// One position of an object's bracketed specifier list: the number and the IDS file that names it.
// A value of 0 means the position is not given.
struct spec {
  std::int32_t value;
  const char* ids;
};

// One call of the printer: its game, target and settings.
class Printer {
 public:
  // The game and the strref printer are kept by reference and pointer, so both must outlive the
  // printer. A null strref means that string references print as plain numbers.
  Printer(Load::game& g, output_target out, bool comments, const strref_printer* strref)
      : g_(g), out_(out), comments_(comments), strref_(strref) {}

  void script(const Bcs::script& s) {
    for (const condition_response& cr : s) print_cr(cr);
  }
  void actions(const std::vector<action>& list) {
    for (const action& a : list) print_action(a);
  }
  void triggers(const std::vector<trigger>& list) {
    for (const trigger& t : list) print_trigger(t);
  }

 private:
  void print_cr(const condition_response& cr) {
    out_.write("IF\n");
    // Wide enough that counts read from a damaged script cannot overflow it.
    std::int64_t or_count = 0;
    for (const trigger& t : cr.triggers) {
      // An OR indents the lines it joins by two more blanks. After OR(3) the count is 3, so the
      // next three triggers get four blanks each and the fourth is back at two.
      if (or_count > 0) {
        out_.write("    ");
        --or_count;
      } else {
        out_.write("  ");
      }
      // Added rather than assigned, so an OR among the joined triggers extends the count: with one
      // still to come, an OR(2) makes it three.
      or_count += print_trigger(t);
    }
    out_.write("THEN\n");
    for (const response& r : cr.responses) {
      line_.assign("  RESPONSE #");
      add_num(line_, r.weight);
      line_ += '\n';
      // The heading must go out before the actions, because print_action starts by clearing the
      // same line_ buffer.
      out_.write(line_);
      for (const action& a : r.actions) {
        // Written straight to the output, since a blank put in line_ would be lost when
        // print_action clears it.
        out_.write("    ");
        print_action(a);
      }
    }
    out_.write("END\n\n");
  }

  // The trigger's line; the number of the triggers an OR joins (0 for any
  // other trigger).
  std::int32_t print_trigger(const trigger& t) {
    line_.clear();
    if (t.negated) line_ += '!';
    // The chosen entry gives both the symbol and the list of formals, so the arguments must be
    // extracted and printed with this same entry.
    const Ids::ids_entry& e = best_ids_of_trigger(g_, t);
    line_ += e.symbol;
    line_ += '(';
    arg_list args = trigger_to_arg_list(g_.script_style, t, e);
    print_arg_list(args, e);
    line_ += ')';
    if (comments_) {
      if (e.symbol == "Dead")
        comment(name_of_res(t.trigger_string1, "CRE", 12));
      else if (e.symbol == "HasItem" || e.symbol == "PartyHasItem")
        comment(name_of_res(t.trigger_string1, "ITM", 12));
      else if (!t.trigger_object.object_name.empty())
        comment(name_of_res(t.trigger_object.object_name, "CRE", 12));
    }
    line_ += '\n';
    out_.write(line_);
    // print_cr uses this number for indentation; triggers() ignores it, so a bare trigger list is
    // printed flush left. The symbol is compared without regard to case.
    return Util::uppercase(e.symbol) == "OR" ? t.trigger_int1 : 0;
  }

  void print_action(const action& a) {
    line_.clear();
    // A non-empty actor wraps the whole call, as in ActionOverride(actor,Action(...)). The same
    // flag adds the second closing parenthesis below, so the two must stay paired.
    const bool override = non_empty_object(a.actor);
    if (override) {
      line_ += "ActionOverride(";
      print_obj(a.actor);
      line_ += ',';
    }
    const Ids::ids_entry& e = best_ids_of_action(g_, a);
    line_ += e.symbol;
    line_ += '(';
    arg_list args = action_to_arg_list(g_.script_style, a, e);
    print_arg_list(args, e);
    line_ += ')';
    if (override) line_ += ')';
    if (comments_) action_comments(a, e);
    line_ += '\n';
    out_.write(line_);
  }

  void action_comments(const action& a, const Ids::ids_entry& e) {
    for (const Ids::formal_arg& f : e.formals)
      if (formal_arg_is_strref(f)) {
        // The break limits this to one text comment, even when several formals are string
        // references.
        comment(Tlk::one_line_pretty_print(g_.dialog, a.action_int1));
        break;
      }
    // The resource type to load for each action's first string, and the byte offset in that
    // resource of the string reference to show.
    static const struct {
      const char* symbol;
      const char* type;
      int offset;
    } named[] = {
        {"AddSpecialAbility", "SPL", 8},
        {"ApplySpellRES", "SPL", 8},
        {"ForceSpellRES", "SPL", 8},
        {"ReallyForceSpellRES", "SPL", 8},
        {"SpellRES", "SPL", 8},
        {"CreateCreature", "CRE", 12},
        {"CreateCreatureObject", "CRE", 12},
        {"CreateCreatureObjectDoor", "CRE", 12},
        {"CreateCreatureObjectOffScreen", "CRE", 12},
        {"CreateCreatureOffScreen", "CRE", 12},
        {"CutSceneId", "CRE", 12},
        {"CreateItem", "ITM", 12},
        {"DestroyItem", "ITM", 12},
        {"GiveItem", "ITM", 12},
        {"GiveItemCreate", "ITM", 12},
        {"UseItem", "ITM", 12},
    };
    for (const auto& n : named)
      if (e.symbol == n.symbol) {
        comment(name_of_res(a.action_string1, n.type, n.offset));
        break;
      }
    if (e.symbol == "MarkSpellAndObject") {
      const std::string& s = a.action_string1;
      // Each full group of four characters gets a comment line of its own below the action. A
      // string of ten characters gives two groups, and the last two characters are left out.
      for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
        line_ += "\n      // ";
        line_ += spell_name(std::string_view(s).substr(i, 4));
      }
    }
  }

  std::string spell_name(std::string_view group) {
    try {
      if (auto n = Util::int_of_string_opt(group)) return ids_of_int(g_, "SPELL", *n).symbol;
    } catch (const std::exception&) {
    }
    return "???";
  }

  void comment(const std::string& text) {
    line_ += "  // ";
    line_ += text;
  }

  // One "," after every argument but the last, and no blanks.
  void print_arg_list(arg_list& args, const Ids::ids_entry& e) {
    // The prototype drives the loop: each formal asks for a value of its own kind, so the output
    // follows the order of the formals and not that of the stored fields.
    const std::size_t n = e.formals.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Ids::formal_arg& f = e.formals[i];
      arg_value v = get_first_of_type(args, f.kind);
      if (auto* k = std::get_if<std::int32_t>(&v)) {
        // The order of these tests matters: an IDS file named by the formal wins over the strref
        // printer, and a plain number is the last resort.
        if (!f.ids_file.empty())
          line_ += sym_of_int(g_, f.ids_file, *k);
        else if (strref_ && formal_arg_is_strref(f))
          line_ += (*strref_)(*k);
        else
          add_num(line_, *k);
      } else if (auto* s = std::get_if<std::string>(&v)) {
        line_ += '"';
        line_ += *s;
        line_ += '"';
      } else if (auto* o = std::get_if<object_param>(&v)) {
        print_obj(*o);
      } else if (auto* p = std::get_if<point>(&v)) {
        line_ += '[';
        add_num(line_, p->x);
        line_ += '.';
        add_num(line_, p->y);
        line_ += ']';
      }
      if (i + 1 < n) line_ += ',';
    }
  }

  void print_obj(const object_param& o) {
    using S = Load::script_style;
    // The order of each list is the order in which the specifiers are written, and a specifier is
    // known only by its position. Moving a row changes the meaning of the printed text.
    switch (g_.script_style) {
      case S::BG:
      case S::IWD1:
        specs_.assign({{o.ea, "EA"},
                       {o.general, "GENERAL"},
                       {o.race, "RACE"},
                       {o.char_class, "CLASS"},
                       {o.specific, "SPECIFIC"},
                       {o.gender, "GENDER"},
                       {o.alignment, "ALIGN"}});
        break;
      case S::IWD2:
        specs_.assign({{o.ea, "EA"},
                       {o.general, "GENERAL"},
                       {o.race, "RACE"},
                       {o.subrace, "SUBRACE"},
                       {o.specific, "SPECIFIC"},
                       {o.gender, "GENDER"},
                       {o.alignment, "ALIGNMNT"},
                       {o.char_class, "CLASS"},
                       {o.avclass, "AVCLASS"},
                       {o.classmsk, "CLASSMSK"}});
        break;
      case S::PST:
        specs_.assign({{o.ea, "EA"},
                       {o.faction, "FACTION"},
                       {o.team, "TEAM"},
                       {o.general, "GENERAL"},
                       {o.race, "RACE"},
                       {o.char_class, "CLASS"},
                       {o.specific, "SPECIFIC"},
                       {o.gender, "GENDER"},
                       {o.alignment, "ALIGN"}});
        break;
      case S::NoStyle: throw Failure("No scripting style specified.");
    }
    // Reversed, because id1 is the innermost function. With only id1 = X and id2 = Y set, the
    // result is Y(X), or Y(X("name")) when the object has a name.
    const std::int32_t ids[] = {o.id5, o.id4, o.id3, o.id2, o.id1};
    proc(o, ids, 0, "", "", false);
  }

  // The identifiers from `i` on, outermost first, each an object function
  // around the rest; then the specifiers or the name.
  void proc(const object_param& o, const std::int32_t (&ids)[5], int i, const char* before, const char* after,
            bool nested) {
    while (i < 5 && ids[i] == 0) ++i;
    if (i < 5) {
      line_ += before;
      line_ += sym_of_int(g_, "OBJECT", ids[i]);
      // The parentheses are handed down instead of being written here, so that the inner call adds
      // them only if it has something to enclose. A function around nothing prints as its bare
      // symbol, without "()".
      proc(o, ids, i + 1, "(", ")", true);
      line_ += after;
      return;
    }
    bool all_zeros = true;
    for (const spec& s : specs_)
      if (s.value != 0) all_zeros = false;
    if (all_zeros) {
      // Only an object with no function, specifier or name becomes [ANYONE]; inside a function the
      // same emptiness prints nothing but a possible region.
      if (!nested && o.object_name.empty()) {
        line_ += "[ANYONE]";
        add_rect(o.region);
      } else if (!o.object_name.empty()) {
        line_ += before;
        line_ += '"';
        line_ += o.object_name;
        line_ += '"';
        add_rect(o.region);
        line_ += after;
      } else {
        add_rect(o.region);
      }
      return;
    }
    line_ += before;
    line_ += '[';
    // Trailing zeros are dropped, but zeros before the last given value must stay to hold their
    // positions: 5, 0, 7, 0, 0 gives last = 2 and prints three fields with 0 in the middle. At
    // least one value is non-zero here.
    std::size_t last = 0;
    for (std::size_t k = 0; k < specs_.size(); ++k)
      if (specs_[k].value != 0) last = k;
    for (std::size_t k = 0; k <= last; ++k) {
      if (k > 0) line_ += '.';
      if (specs_[k].value == 0)
        line_ += '0';
      else
        line_ += sym_of_int(g_, specs_[k].ids, specs_[k].value);
    }
    line_ += ']';
    add_rect(o.region);
    line_ += after;
  }

  void add_rect(const rect& r) {
    // Regions are written for IWD2 alone, and an empty one is left out there too.
    if (g_.script_style != Load::script_style::IWD2 || r == empty_rect()) return;
    line_ += '[';
    add_num(line_, r.a);
    line_ += '.';
    add_num(line_, r.b);
    line_ += '.';
    add_num(line_, r.c);
    line_ += '.';
    add_num(line_, r.d);
    line_ += ']';
  }

  // The text of the string-table entry that the resource holds at
  // `offset`; the name itself when it cannot be read.
  std::string name_of_res(const std::string& name, const char* type, int offset) {
    try {
      // This flag is shared by the whole program, so it is reset on the success path as well as in
      // the handler; left set, it would carry over to a later, unrelated load.
      Load::skip_next_load_error = true;
      std::string text = Load::load_resource("printing BAF", g_, true, name, type).first;
      Load::skip_next_load_error = false;
      // The four bytes of the reference must lie inside the resource: offset 12 needs at least 16
      // bytes. A shorter resource falls through to the plain name.
      if (static_cast<std::int64_t>(text.size()) >= offset + 4)
        return Tlk::one_line_pretty_print(g_.dialog, Util::int32_of_str_off(text, offset));
    } catch (const std::exception&) {
      Load::skip_next_load_error = false;
    }
    return name;
  }

  Load::game& g_;
  output_target out_;
  bool comments_;
  const strref_printer* strref_;
  std::string line_;  // the line being formatted
  // Refilled by each print_obj call and read by proc at the innermost level, so it must not change
  // while proc recurses.
  std::vector<spec> specs_;
};

}  // namespace

void print_script_text(Load::game& g, output_target out, const script_text& text, bool comments,
                       const strref_printer* strref, std::string_view name) {
  // Runs before anything is written, so a text refused here leaves no partial output.
  check_strings_writable(text, name);
  Printer p(g, out, comments, strref);
  // Whole scripts print with IF, THEN and END around their blocks, while lone action or trigger
  // lists print as bare lines.
  struct Visit {
    Printer& p;
    void operator()(const Script& s) const { p.script(s.blocks); }
    void operator()(const Actions& a) const { p.actions(a.list); }
    void operator()(const Triggers& t) const { p.triggers(t.list); }
  };
  std::visit(Visit{p}, text);
}

}  // namespace Bcs
