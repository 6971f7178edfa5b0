// The script model's helpers and the writer of BCS text.

#include "scripts/bcs.h"

#include <charconv>

#include "core/stats.h"

namespace Bcs {

bool non_empty_object(const object_param& o) {
  return o.ea != 0 || o.faction != 0 || o.team != 0 || o.general != 0 || o.race != 0 || o.char_class != 0 ||
         o.specific != 0 || o.gender != 0 || o.alignment != 0 || o.id1 != 0 || o.id2 != 0 || o.id3 != 0 ||
         o.id4 != 0 || o.id5 != 0 || !o.object_name.empty();
}

// ---------------------------------------------------------------------------
// Strings that a text cannot hold

namespace {

// The name may be empty, as it is by default in save_bcs; the message then leaves the script out.
[[noreturn]] void refuse(std::string_view s, std::string_view name) {
  if (name.empty())
    throw Failure(Util::sprintf("cannot write the string [%s] into a script: it holds a double quote", s));
  throw Failure(Util::sprintf("cannot write the string [%s] into script [%s]: it holds a double quote", s, name));
}

void check(std::string_view s, std::string_view name) {
  // add_quoted copies the characters as they are, with no escape, so a quote inside the string
  // would end it early when the text is read back.
  if (s.find('"') != std::string_view::npos) refuse(s, name);
}

void check(const object_param& o, std::string_view name) { check(o.object_name, name); }

void check(const trigger& t, std::string_view name) {
  check(t.trigger_string1, name);
  check(t.trigger_string2, name);
  check(t.trigger_object, name);
}

void check(const action& a, std::string_view name) {
  check(a.actor, name);
  check(a.action_object2, name);
  check(a.action_object3, name);
  check(a.action_string1, name);
  check(a.action_string2, name);
}

}  // namespace

// Walks the blocks in order, triggers before responses, and the overloads of check take the
// strings in the order add_trigger and add_action write them. The first string with a double quote
// throws, so it is the one reported.
void check_strings_writable(const script_text& text, std::string_view name) {
  struct Visit {
    std::string_view name;
    void operator()(const Script& s) const {
      for (const auto& cr : s.blocks) {
        for (const auto& t : cr.triggers) check(t, name);
        for (const auto& r : cr.responses)
          for (const auto& a : r.actions) check(a, name);
      }
    }
    void operator()(const Actions& l) const {
      for (const auto& a : l.list) check(a, name);
    }
    void operator()(const Triggers& l) const {
      for (const auto& t : l.list) check(t, name);
    }
  };
  std::visit(Visit{name}, text);
}

// ---------------------------------------------------------------------------
// The writer

namespace {

void add_num(std::string& out, std::int64_t n) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are enough and the
  // error code of to_chars needs no test. No terminator is written; the length comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// A number followed by one blank.
void add_num_blank(std::string& out, std::int64_t n) {
  add_num(out, n);
  out += ' ';
}

void add_quoted(std::string& out, std::string_view s) {
  out += '"';
  out += s;
  out += '"';
}

[[noreturn]] void no_style() { throw Failure("No scripting style specified."); }

void add_region(std::string& out, const rect& r) {
  out += '[';
  add_num(out, r.a);
  out += '.';
  add_num(out, r.b);
  out += '.';
  add_num(out, r.c);
  out += '.';
  add_num(out, r.d);
  out += ']';
}

// Writes one object record. A number is written even when it is 0, since the reader tells the
// layouts apart by how many there are: 12 for BG and IWD1, 15 for IWD2 and 14 for PST, the region
// not counted. An empty BG object becomes OB, twelve zeros, an empty pair of quotes and OB.
void add_object(std::string& out, Load::script_style style, const object_param& o) {
  using S = Load::script_style;
  out += "OB\n";
  switch (style) {
    case S::BG:
    case S::IWD1:
      for (std::int32_t n : {o.ea, o.general, o.race, o.char_class, o.specific, o.gender, o.alignment, o.id1, o.id2,
                             o.id3, o.id4, o.id5})
        add_num_blank(out, n);
      add_quoted(out, o.object_name);
      out += "OB\n";
      return;
    case S::IWD2:
      // Here the class comes after the alignment, not after the race as in the other layouts, and
      // two more numbers follow the name.
      for (std::int32_t n : {o.ea, o.general, o.race, o.subrace, o.specific, o.gender, o.alignment, o.char_class,
                             o.id1, o.id2, o.id3, o.id4, o.id5})
        add_num_blank(out, n);
      add_region(out, o.region);
      out += ' ';
      add_quoted(out, o.object_name);
      out += ' ';
      add_num_blank(out, o.avclass);
      add_num_blank(out, o.classmsk);
      out += "OB\n";
      return;
    case S::PST:
      for (std::int32_t n : {o.ea, o.faction, o.team, o.general, o.race, o.char_class, o.specific, o.gender,
                             o.alignment, o.id1, o.id2, o.id3, o.id4, o.id5})
        add_num_blank(out, n);
      add_region(out, o.region);
      out += ' ';
      add_quoted(out, o.object_name);
      out += "OB\n";
      return;
    case S::NoStyle: break;
  }
  no_style();
}

void add_trigger(std::string& out, Load::game& g, const trigger& t) {
  check_file_presence_trigger(t.trigger_string1, t.trigger_id, g);
  check_file_presence_trigger(t.trigger_string2, t.trigger_id, g);
  // Fails before the record is begun; add_object would refuse the style too, but only after the
  // numbers and strings.
  if (g.script_style == Load::script_style::NoStyle) no_style();
  out += "TR\n";
  add_num_blank(out, t.trigger_id);
  add_num_blank(out, t.trigger_int1);
  // The negation flag stands third, between the first and the second integer; the order is that of
  // the text, not of the struct.
  add_num_blank(out, t.negated ? 1 : 0);
  add_num_blank(out, t.trigger_int2);
  add_num_blank(out, t.trigger_int3);
  // Only PST text has the point; for the other styles trigger_point is not written.
  if (g.script_style == Load::script_style::PST) {
    out += '[';
    add_num(out, t.trigger_point.x);
    out += ',';
    add_num(out, t.trigger_point.y);
    out += "] ";
  }
  add_quoted(out, t.trigger_string1);
  out += ' ';
  add_quoted(out, t.trigger_string2);
  out += ' ';
  add_object(out, g.script_style, t.trigger_object);
  out += "TR\n";
}

void add_action(std::string& out, Load::game& g, const action& a) {
  // The last argument picks the table of resource types: an action may name one type in its first
  // string and another in its second.
  check_file_presence_action(a.action_string1, a.action_id, g, false);
  check_file_presence_action(a.action_string2, a.action_id, g, true);
  out += "AC\n";
  // No blank follows the number: the OB of the actor comes right after it, as in 7OB. In the same
  // way action_int3 below runs up to the opening quote of the first string.
  add_num(out, a.action_id);
  add_object(out, g.script_style, a.actor);
  add_object(out, g.script_style, a.action_object2);
  add_object(out, g.script_style, a.action_object3);
  add_num_blank(out, a.action_int1);
  add_num_blank(out, a.action_point.x);
  add_num_blank(out, a.action_point.y);
  add_num_blank(out, a.action_int2);
  add_num(out, a.action_int3);
  add_quoted(out, a.action_string1);
  out += ' ';
  add_quoted(out, a.action_string2);
  out += " AC\n";
}

}  // namespace

void save_bcs(Load::game& g, output_target out, const script& s, std::string_view name) {
  Stats::time("marshal BCS", [&] {
    check_strings_writable(Script{s}, name);
    // Each record is formatted whole, then written.
    std::string piece;
    out.write("SC\n");
    for (const condition_response& cr : s) {
      // Each tag both opens and closes its section, so a block without triggers gives CO directly
      // followed by CO.
      out.write("CR\nCO\n");
      for (const trigger& t : cr.triggers) {
        // A failure in add_trigger loses only this piece; the records before it are already in the
        // output.
        piece.clear();
        add_trigger(piece, g, t);
        out.write(piece);
      }
      out.write("CO\nRS\n");
      for (const response& r : cr.responses) {
        piece.assign("RE\n");
        // Nothing separates the weight from what follows: with weight 100 and at least one action,
        // the line after RE reads 100AC.
        add_num(piece, r.weight);
        out.write(piece);
        for (const action& a : r.actions) {
          piece.clear();
          add_action(piece, g, a);
          out.write(piece);
        }
        out.write("RE\n");
      }
      out.write("RS\nCR\n");
    }
    out.write("SC\n");
  });
}

}  // namespace Bcs
