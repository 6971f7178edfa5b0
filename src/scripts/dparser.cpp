// The semantic actions of the D grammar (dparser.y), one per rule in its
// order, and the three entry points.
//
// Values on the parser's stack: texts are Dlg::tlk_string, states and
// transitions shared records of the dialogue model, lists std::vector, and
// the headers small records of their own (below). A header's action does
// the header's work (the current unit) before the body is read.

#include "scripts/dparser.h"

#include <algorithm>
#include <utility>

#include "core/util_parse.h"
#include "dparser_tokens.h"

namespace Dparser {

namespace {

using Parsing::env;
using Parsing::peek;
using Parsing::take;
using Parsing::value;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Values of the grammar's own symbols

struct Begin_header {
  // Kept as written, because begin_header also makes it the current unit; the action that builds
  // Create upper-cases it.
  std::string name;
  // 0 when BEGIN has no flags string. encode writes this number into the last word of the DLG
  // header.
  int flags;
};
// Shared by APPEND and APPEND_EARLY; which of the two was written is known from the rule that
// closes the block, not from this record.
struct Append_header {
  bool if_file_exists;
  std::string name;  // upper case
};
// Shared by EXTEND_TOP and EXTEND_BOTTOM. The labels stay words, and a missing position stays
// empty instead of becoming 0, so "no position" and "position 0" remain distinct.
struct Extend_header {
  std::string name;  // upper case
  Strings labels;
  std::optional<int> position;
};
// The IF part in front of a CHAIN3. The weight may be missing even when the trigger is present.
struct Chain_entry {
  std::optional<std::string> trigger;  // canonical
  std::optional<int> weight;
};
// What CHAIN3 says before its first line. The if_file_exists here belongs to the chain as a whole
// and ends up in chain3_spec; the lines carry a flag of their own, speaker_if_file_exists.
struct Chain3_header {
  std::optional<Chain_entry> entry;
  bool if_file_exists;
  std::string name;  // upper case
  std::string label;
};
// Used by INTERJECT and the INTERJECT_COPY_TRANS family. The two flags encode the number in the
// keyword: plain sets neither, 2 sets ict2, 3 sets ict3 and 4 sets both.
struct Interject_header {
  std::string name;  // upper case
  std::string label;
  std::string variable;
  bool ict2 = false;
  bool ict3 = false;
};

// The kind decides which field of Feature holds the value: Do and Flags use word, the others use
// text. apply is where each kind gets its effect.
enum class Feature_kind { Reply, Do, Journal, SolvedJournal, UnsolvedJournal, Flags };
struct Feature {
  Feature_kind kind;
  Dlg::tlk_string text;  // REPLY and the journals
  std::string word;      // DO (canonical) and FLAGS
};
using Features = std::vector<Feature>;

// A continuation of a chain: its lines, and whether they have their numbers
// already (those of a BRANCH got them from its inner list).
struct Chain_cont {
  std::vector<Dc::chain_line> lines;
  bool numbered;
};
using Lines = std::vector<Dc::chain_line>;
// The lines of a list of continuations: the list is built from its end, so
// each continuation's lines go in front.
using Cont_lines = std::deque<Dc::chain_line>;
using Chain2_texts = std::vector<std::pair<bool, Dlg::tlk_string>>;  // (after "==", text)
using Log_records = std::vector<log_record>;                         // last record first

// The state of the parse that is not on the stack: the units that APPENDI
// blocks replaced, innermost last.
std::vector<std::optional<std::string>>& saved_units() {
  // An entry may itself be empty, so that a block opened while no unit was set restores exactly
  // that. Used as a stack: appendi_header pushes and the end of its block pops, which lets APPENDI
  // blocks nest.
  static std::vector<std::optional<std::string>> s;
  return s;
}

std::string upper(const std::string& s) { return Util::uppercase(s); }

int integer(const std::string& s) { return Util::my_int_of_string(s); }

// Converts the second word list of the *_TRANS_ACTION and ALTER_TRANS actions; order and
// duplicates are kept. The first list, the state labels, stays text.
std::vector<int> integers(const Strings& words) {
  std::vector<int> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back(integer(w));
  return out;
}

// An empty trigger becomes "no trigger" and not an empty string. The difference reaches the file:
// encode sets has_trigger and writes a table entry for any transition_trigger that holds a value,
// even an empty one.
std::optional<std::string> canonical_trigger(const std::string& t) {
  if (t.empty()) return std::nullopt;
  return verify_trigger_list(t);
}

// Joins the grammar's "STRING string_list" pairs into one list. The grammar splits them so that at
// least one string is required, hence the result is never empty.
Strings cons(std::string first, Strings rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

// "You may only have one REPLY per transition.  Recovering." in modder
// mode: reported with the position, and the parse goes on.
void only_one(const char* what) {
  // Outside modder mode a duplicate passes without a word. In either mode the caller goes on and
  // decides what happens to the two values.
  if (!Util::modder_mode) return;
  try {
    Util::parse_error(Util::sprintf("You may only have one %s per transition.  Recovering.", what));
  } catch (const Parsing::Parse_error&) {
  }
}

// Applies one written feature to a transition under construction. Features come in source order,
// so for REPLY, the journals and FLAGS the last one written wins, while DO keeps both texts.
void apply(Dlg::trans& t, Feature& f) {
  switch (f.kind) {
    case Feature_kind::Reply:
      if (t.reply_text) only_one("REPLY");
      t.reply_text = std::move(f.text);
      break;
    case Feature_kind::Do:
      if (t.transition_action) {
        only_one("DO");
        // A later action goes in front of the earlier ones: DO ~A()~ DO ~B()~ gives B() followed
        // by A(). Nothing is put between the two texts.
        t.transition_action = f.word + *t.transition_action;
      } else {
        t.transition_action = std::move(f.word);
      }
      break;
    case Feature_kind::Journal:
    case Feature_kind::SolvedJournal:
    case Feature_kind::UnsolvedJournal: {
      // The three journal kinds share one slot, so a JOURNAL followed by a SOLVED_JOURNAL counts
      // as a duplicate and leaves just the solved one.
      if (t.journal_entry) only_one("JOURNAL");
      const Dlg::journal_kind k = f.kind == Feature_kind::Journal         ? Dlg::journal_kind::Journal
                                  : f.kind == Feature_kind::SolvedJournal ? Dlg::journal_kind::SolvedJournal
                                                                          : Dlg::journal_kind::UnsolvedJournal;
      t.journal_entry = std::pair{k, std::move(f.text)};
      break;
    }
    case Feature_kind::Flags:
      // Replaces the whole number without a duplicate report. encode later adds the bits for
      // reply, trigger, action, exit and journal to it, so those need not be written in FLAGS.
      t.transition_flags = integer(f.word);
      break;
  }
}

// The reply is stored before the features are applied, so a REPLY feature after the "+ text +"
// form is seen as a second reply: it is reported by only_one and then replaces the first.
Dlg::trans_ptr make_transition(std::optional<Dlg::tlk_string> reply, std::optional<std::string> trigger,
                               Features features, Dlg::trans_next target) {
  auto t = std::make_shared<Dlg::trans>();
  t->reply_text = std::move(reply);
  t->transition_trigger = std::move(trigger);
  t->next_target = std::move(target);
  for (auto& f : features) apply(*t, f);
  return t;
}

// A state with several texts t1 = t2 = ... = tk becomes a chain of k
// states joined by fresh labels; the last carries the written transitions.
Dc::state_list make_states(std::optional<int> weight, const std::string& trigger, std::string label,
                           std::vector<Dlg::tlk_string> says, Dc::trans_list transitions) {
  // The trigger is checked once, before any state is built. With texts t1 = t2 = t3 and label A,
  // the result is A saying t1, n1 saying t2 and n2 saying t3, where n1 and n2 come from
  // chain_label.
  std::string entry = trigger.empty() ? std::string() : verify_trigger_list(trigger);
  Dc::state_list out;
  // Builds the states before the last. The bound is written as i + 1 < size so that it cannot wrap
  // around; with a single text the loop does not run and the current unit is not asked for.
  for (std::size_t i = 0; i + 1 < says.size(); ++i) {
    std::string next = Dc::chain_label();
    Dlg::state_ptr s = Dlg::make_state(std::move(says[i]), label, get_current_unit(), next);
    // Trigger and weight go to the first state of the chain, the one that bears the written label.
    // The joined states after it are left without either, since they are entered from the state
    // before.
    if (i == 0) {
      s->entry_trigger = entry;
      s->trigger_weight = weight;
    }
    out.push_back(std::move(s));
    label = std::move(next);
  }
  // Needs at least one text, as says.back() of an empty vector is undefined. say_list guarantees
  // it, because its shortest form is one text.
  Dlg::state_ptr last = Dlg::make_state_trans(std::move(says.back()), std::move(label), std::move(transitions));
  // With one text the last state is also the first, and the loop above had no chance to give it
  // the trigger and weight.
  if (says.size() == 1) {
    last->entry_trigger = entry;
    last->trigger_weight = weight;
  }
  out.push_back(std::move(last));
  return out;
}

// ALTER_TRANS: each (key, value) pair checked by its key.
std::string altered_value(const std::string& key, const std::string& value) {
  // The key matches in any case, but the words inside an EPILOGUE value are compared exactly, so
  // "exit" in small letters is rejected. Throws when a value does not fit its key; alterations
  // decides which of these failures stop the parse.
  const std::string k = upper(key);
  if (k == "ACTION") return verify_action_list(value);
  if (k == "TRIGGER") return verify_trigger_list(value);
  if (k == "FLAGS") return std::to_string(integer(value));
  if (k == "EPILOGUE") {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at each single space, keeping empty parts. "EXTERN foo 3" gives three parts and
    // passes; "GOTO  3" with two spaces gives "GOTO", "" and "3", and fails because GOTO must have
    // exactly two parts.
    for (;;) {
      std::size_t sp = value.find(' ', from);
      parts.push_back(value.substr(from, sp == std::string::npos ? std::string::npos : sp - from));
      if (sp == std::string::npos) break;
      from = sp + 1;
    }
    // Accepted forms are EXIT alone, GOTO or + with one word, and EXTERN with two words. The words
    // after the keyword are not checked here; the value is returned unchanged.
    const bool ok = (parts.size() == 1 && parts[0] == "EXIT") ||
                    (parts.size() == 2 && (parts[0] == "GOTO" || parts[0] == "+")) ||
                    (parts.size() == 3 && parts[0] == "EXTERN");
    if (!ok) throw Failure("Wrong EPILOGUE for ALTER_TRANS");
    return value;
  }
  if (k == "JOURNAL" || k == "REPLY" || k == "SOLVED_JOURNAL" || k == "UNSOLVED_JOURNAL") {
    // A reference such as #12 or @12 has its number parsed and written back in plain decimal
    // behind the same sign. If the rest is not a number, the value passes through as ordinary
    // text.
    if (!value.empty() && (value[0] == '#' || value[0] == '@')) {
      if (auto n = Util::int_of_string_opt(std::string_view(value).substr(1)))
        return value.substr(0, 1) + std::to_string(*n);
    }
    return value;
  }
  // The DPUnknown prefix is not just wording: alterations looks for it at the start of the message
  // to tell an unknown key from a bad value. Changing it here alone would turn unknown keys into
  // warnings.
  throw Failure(Util::sprintf("DPUnknown ALTER_TRANS command: %s", key));
}

// Checks the pairs in place and in order. A bad value produces a warning and keeps the text as
// written, since the assignment is not reached when altered_value throws; the remaining pairs are
// still checked.
std::vector<std::pair<std::string, std::string>> alterations(std::vector<std::pair<std::string, std::string>> pairs) {
  for (auto& [key, val] : pairs) {
    auto cannot_verify = [&] {
      const Util::parse_context& c = Util::the_context();
      Util::log_and_print("WARNING: can not verify %s parameter for %s", key,
                          Util::sprintf("ALTER_TRANS stuff list near line %d, column %d of %s", c.line, c.column,
                                        c.file));
      Util::set_errors_here();
    };
    try {
      val = altered_value(key, val);
    } catch (const Failure& e) {
      // An unknown key is passed on to the caller, because there is no sensible way to keep such a
      // pair. Other failures concern just the value.
      if (e.message().rfind("DPUnknown", 0) == 0) throw;
      cannot_verify();
    } catch (const Parsing::Parse_error&) {
      cannot_verify();
    }
  }
  return pairs;
}

Lines lines_of(Cont_lines c) { return Lines(std::make_move_iterator(c.begin()), std::make_move_iterator(c.end())); }

// Gives each line the next counter value, in list order. Must run once per line: a second pass
// would replace numbers already given out.
void number(Lines& lines) {
  for (auto& l : lines) l.line_number = Dc::get_c3du_counter();
}

// Stamps one speaker on a whole group of lines. The flag says whether the line depends on the
// speaker's file being there, as written with IF_FILE_EXISTS after "==".
Lines spoken_by(Lines lines, const std::string& speaker, bool if_file_exists) {
  for (auto& l : lines) {
    l.speaker = speaker;
    l.speaker_if_file_exists = if_file_exists;
  }
  return lines;
}

Dc::trans_list one_transition(Dlg::trans_next next) { return {Dlg::make_trans_of_next(std::move(next))}; }

// Common end of CHAIN3, INTERJECT and the INTERJECT_COPY_TRANS family. The interjections pass no
// entry, which leaves chain_trigger and chain_weight at their defaults; CHAIN3 passes no variable.
Dc::d_action chain3(std::optional<Chain_entry> entry, bool if_file_exists, std::string name, std::string label,
                    Lines lines, Dc::trans_list epilogue, std::optional<std::string> variable, bool ict2, bool ict3) {
  Dc::chain3_spec s;
  if (entry) {
    s.chain_trigger = std::move(entry->trigger);
    s.chain_weight = entry->weight;
  }
  s.first_dlg = std::move(name);
  s.if_file_exists = if_file_exists;
  s.entry_label = std::move(label);
  s.chain_lines = std::move(lines);
  s.epilogue = std::move(epilogue);
  s.ict_variable = std::move(variable);
  s.ict2 = ict2;
  s.ict3 = ict3;
  return Dc::Chain3{std::move(s)};
}

// The way a text written out in the source enters the parse: it is registered with collect_string
// before being returned. References by number do not come through here.
Dlg::tlk_string literal(Tlk::lse s) {
  Dlg::tlk_string t = Dlg::LocalString{std::move(s)};
  Dlg::collect_string(t);
  return t;
}

// The numbers given to peek and take count back from the last symbol of the rule, so 0 is
// string_list, 1 the new text, 2 the text to look for and 3 the first dialogue name.
value replace_action_text(env& e, bool regexp, bool process) {
  Strings dlgs = cons(take<std::string>(e, 3), take<Strings>(e, 0));
  for (auto& d : dlgs) d = upper(d);
  std::string new_text = take<std::string>(e, 1);
  // Only the PROCESS forms run the new text through the action checker; for the others it is
  // stored as written.
  if (process) new_text = verify_action_list(new_text);
  return Dc::d_action(Dc::ReplaceActionText{std::move(dlgs), take<std::string>(e, 2), std::move(new_text), regexp});
}

value replace_trigger_text(env& e, bool regexp) {
  return Dc::d_action(
      Dc::ReplaceTriggerText{upper(take<std::string>(e, 2)), take<std::string>(e, 1), take<std::string>(e, 0), regexp});
}

value ict_header(env& e, bool ict2, bool ict3) {
  // The unit keeps the name as written, whereas the header gets it in upper case. The copy is made
  // by peek first, while the name is still on the stack.
  current_unit = peek<std::string>(e, 2);
  return Interject_header{upper(take<std::string>(e, 2)), take<std::string>(e, 1), take<std::string>(e, 0), ict2,
                          ict3};
}

value nothing(env&) { return value(); }

// ---------------------------------------------------------------------------

const Parsing::rule_action actions[] = {
    {"d_file : action_list EOF",
     [](env& e) -> value {
       // Actions queued by APPENDI and CHAIN2 follow the ordinary ones. They were pushed at the
       // front, so the last one queued comes first: for an APPENDI nested in another, the inner
       // block is finished and queued earlier, and the outer Append therefore precedes it in the
       // result.
       auto list = take<std::vector<Dc::d_action>>(e, 1);
       for (auto& a : queued_actions) list.push_back(std::move(a));
       queued_actions.clear();
       return list;
     }},
    {"action_list :", [](env&) -> value { return std::vector<Dc::d_action>{}; }},
    {"action_list : action_list action",
     [](env& e) -> value {
       auto list = take<std::vector<Dc::d_action>>(e, 1);
       list.push_back(take<Dc::d_action>(e, 0));
       return list;
     }},
    {"action : begin_header state_list",
     [](env& e) -> value {
       // BEGIN has no closing END, and the current unit is left set after its states. The blocks
       // that do end with END reset it instead.
       Begin_header h = take<Begin_header>(e, 1);
       return Dc::d_action(Dc::Create{Dlg::dlg{upper(h.name), take<Dc::state_list>(e, 0), h.flags}});
     }},
    {"action : append_header state_list END",
     [](env& e) -> value {
       Append_header h = take<Append_header>(e, 2);
       // Reset once the body is complete. The states inside have already read the unit for their
       // GOTO targets, and a later GOTO must not pick up this file by accident.
       current_unit.reset();
       return Dc::d_action(Dc::Append{std::move(h.name), h.if_file_exists, take<Dc::state_list>(e, 1)});
     }},
    {"action : append_early_header state_list END",
     [](env& e) -> value {
       Append_header h = take<Append_header>(e, 2);
       current_unit.reset();
       return Dc::d_action(Dc::AppendEarly{std::move(h.name), h.if_file_exists, take<Dc::state_list>(e, 1)});
     }},
    {"action : extend_top_header transition_list END",
     [](env& e) -> value {
       Extend_header h = take<Extend_header>(e, 2);
       current_unit.reset();
       return Dc::d_action(
           Dc::ExtendTop{std::move(h.name), std::move(h.labels), h.position, take<Dc::trans_list>(e, 1)});
     }},
    {"action : extend_bottom_header transition_list END",
     [](env& e) -> value {
       Extend_header h = take<Extend_header>(e, 2);
       current_unit.reset();
       return Dc::d_action(
           Dc::ExtendBottom{std::move(h.name), std::move(h.labels), h.position, take<Dc::trans_list>(e, 1)});
     }},
    {"action : replace_header state_list END",
     [](env& e) -> value {
       // replace_header leaves a plain string on the stack, the name in upper case, because the
       // unit is the only other thing it has to set.
       std::string name = take<std::string>(e, 2);
       current_unit.reset();
       return Dc::d_action(Dc::Replace{std::move(name), take<Dc::state_list>(e, 1)});
     }},
    {"action : REPLACE_SAY STRING STRING text",
     [](env& e) -> value {
       // Wrapped in d_action, like the results of the other action rules, because action_list
       // takes its items back under that type and not under the type of the single alternative.
       return Dc::d_action(
           Dc::ReplaceSay{take<std::string>(e, 2), take<std::string>(e, 1), take<Dlg::tlk_string>(e, 0)});
     }},
    {"action : REPLACE_STATE_TRIGGER STRING STRING STRING string_list",
     [](env& e) -> value {
       // The trigger sits between the first state label and the further ones: position 2 is the
       // first label, 1 the trigger and 0 the rest. cons puts the labels back together in source
       // order.
       std::string trigger = verify_trigger_list(take<std::string>(e, 1));
       current_unit.reset();
       return Dc::d_action(Dc::ReplaceStateTrigger{upper(take<std::string>(e, 3)),
                                                   cons(take<std::string>(e, 2), take<Strings>(e, 0)), trigger});
     }},
    {"action : ADD_STATE_TRIGGER STRING STRING STRING string_list",
     [](env& e) -> value {
       std::string trigger = verify_trigger_list(take<std::string>(e, 1));
       current_unit.reset();
       return Dc::d_action(Dc::AddStateTrigger{upper(take<std::string>(e, 3)),
                                               cons(take<std::string>(e, 2), take<Strings>(e, 0)), trigger});
     }},
    {"action : ADD_TRANS_TRIGGER STRING STRING STRING string_list do_list",
     [](env& e) -> value {
       // The optional DO list shifts the positions by one against the state-trigger actions. Its
       // strings are handed on as words, and the list is empty when DO is missing.
       std::string trigger = verify_trigger_list(take<std::string>(e, 2));
       current_unit.reset();
       return Dc::d_action(Dc::AddTransTrigger{upper(take<std::string>(e, 4)),
                                               cons(take<std::string>(e, 3), take<Strings>(e, 1)), trigger,
                                               take<Strings>(e, 0)});
     }},
    {"action : ADD_TRANS_ACTION STRING BEGIN string_list END BEGIN string_list END STRING",
     [](env& e) -> value {
       std::string name = upper(take<std::string>(e, 7));
       // The unit is this dialogue while its action text is checked, and is cleared right after.
       // If a check throws, the reset is not reached.
       current_unit = name;
       std::vector<int> numbers = integers(take<Strings>(e, 2));
       std::string act = verify_action_list(take<std::string>(e, 0));
       current_unit.reset();
       return Dc::d_action(Dc::AddTransAction{std::move(name), take<Strings>(e, 5), std::move(numbers), act});
     }},
    {"action : ALTER_TRANS STRING BEGIN string_list END BEGIN string_list END BEGIN alter_list END",
     [](env& e) -> value {
       // Position 4 holds the transition numbers and 7 the state labels. The numbers are converted
       // outside alterations, so a bad number is not softened into a warning as a bad value is.
       std::vector<int> numbers = integers(take<Strings>(e, 4));
       auto changes = alterations(take<std::vector<std::pair<std::string, std::string>>>(e, 1));
       return Dc::d_action(Dc::AlterTrans{upper(take<std::string>(e, 9)), take<Strings>(e, 7), std::move(numbers),
                                          std::move(changes)});
     }},
    {"action : REPLACE_TRANS_ACTION STRING BEGIN string_list END BEGIN string_list END STRING STRING",
     [](env& e) -> value {
       // Positions 1 and 0 are the old and the new text. Neither goes through the action checker,
       // unlike the text of ADD_TRANS_ACTION.
       std::vector<int> numbers = integers(take<Strings>(e, 3));
       current_unit.reset();
       return Dc::d_action(Dc::ReplaceTransAction{upper(take<std::string>(e, 8)), take<Strings>(e, 6),
                                                  std::move(numbers), take<std::string>(e, 1),
                                                  take<std::string>(e, 0)});
     }},
    {"action : SET_WEIGHT STRING STRING STRING_REF",
     [](env& e) -> value {
       return Dc::d_action(Dc::SetWeight{take<std::string>(e, 2), take<std::string>(e, 1), peek<int>(e, 0)});
     }},
    {"action : REPLACE_TRIGGER_TEXT STRING STRING STRING", [](env& e) { return replace_trigger_text(e, false); }},
    {"action : REPLACE_TRIGGER_TEXT_REGEXP STRING STRING STRING",
     [](env& e) { return replace_trigger_text(e, true); }},
    {"action : REPLACE_ACTION_TEXT STRING STRING STRING string_list",
     [](env& e) { return replace_action_text(e, false, false); }},
    {"action : REPLACE_ACTION_TEXT_REGEXP STRING STRING STRING string_list",
     [](env& e) { return replace_action_text(e, true, false); }},
    {"action : REPLACE_ACTION_TEXT_PROCESS STRING STRING STRING string_list",
     [](env& e) { return replace_action_text(e, false, true); }},
    {"action : REPLACE_ACTION_TEXT_PROCESS_REGEXP STRING STRING STRING string_list",
     [](env& e) { return replace_action_text(e, true, true); }},
    {"action : chain3_header chain_group chain_conts chain_epilogue",
     [](env& e) -> value {
       Chain3_header h = take<Chain3_header>(e, 3);
       // The first group is numbered last, after every continuation.
       Lines lines = spoken_by(take<Lines>(e, 2), h.name, false);
       // Must come before the continuations are joined on, as those have their numbers already and
       // would be given new ones. The same order keeps the speaker of the first group off the
       // other lines.
       number(lines);
       Cont_lines rest = take<Cont_lines>(e, 1);
       lines.insert(lines.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
       return chain3(std::move(h.entry), h.if_file_exists, std::move(h.name), std::move(h.label), std::move(lines),
                     take<Dc::trans_list>(e, 0), std::nullopt, false, false);
     }},
    {"action : interject_header chain_conts chain_epilogue",
     [](env& e) -> value {
       // An interjection has no opening group: its lines all come from "==" and BRANCH
       // continuations, which chain_conts has already numbered, so nothing is numbered here.
       Interject_header h = take<Interject_header>(e, 2);
       return chain3(std::nullopt, false, std::move(h.name), std::move(h.label), lines_of(take<Cont_lines>(e, 1)),
                     take<Dc::trans_list>(e, 0), std::move(h.variable), false, false);
     }},
    {"action : ict_header chain_conts END",
     [](env& e) -> value {
       Interject_header h = take<Interject_header>(e, 2);
       // There is no written epilogue in these forms; a COPY_TRANS of the very state that is
       // interjected into takes its place. The name and label are copied, since the chain needs
       // them as its starting point too.
       Dc::trans_list epilogue = one_transition(Dlg::CopyTrans{h.name, h.label});
       return chain3(std::nullopt, false, h.name, h.label, lines_of(take<Cont_lines>(e, 1)), std::move(epilogue),
                     std::move(h.variable), h.ict2, h.ict3);
     }},

    // Headers
    {"begin_header : BEGIN STRING opt_string",
     [](env& e) -> value {
       // The unit is set here, when the header is reduced, so that GOTO and multi-text states in
       // the body that follows can already read it.
       std::optional<std::string> flags = take<std::optional<std::string>>(e, 0);
       Begin_header h{take<std::string>(e, 1), flags ? integer(*flags) : 0};
       current_unit = h.name;
       return h;
     }},
    {"append_header : APPEND opt_if_file_exists STRING",
     [](env& e) -> value {
       // The name is read twice, once in upper case for the record and once as written for the
       // unit, hence peek instead of take.
       Append_header h{peek<bool>(e, 1), upper(peek<std::string>(e, 0))};
       current_unit = peek<std::string>(e, 0);
       return h;
     }},
    {"append_early_header : APPEND_EARLY opt_if_file_exists STRING",
     [](env& e) -> value {
       Append_header h{peek<bool>(e, 1), upper(peek<std::string>(e, 0))};
       current_unit = peek<std::string>(e, 0);
       return h;
     }},
    {"extend_top_header : EXTEND_TOP STRING string_list opt_position",
     [](env& e) -> value {
       current_unit = peek<std::string>(e, 2);
       return Extend_header{upper(take<std::string>(e, 2)), take<Strings>(e, 1), take<std::optional<int>>(e, 0)};
     }},
    {"extend_bottom_header : EXTEND_BOTTOM STRING string_list opt_position",
     [](env& e) -> value {
       current_unit = peek<std::string>(e, 2);
       return Extend_header{upper(take<std::string>(e, 2)), take<Strings>(e, 1), take<std::optional<int>>(e, 0)};
     }},
    {"replace_header : REPLACE STRING",
     [](env& e) -> value {
       current_unit = peek<std::string>(e, 0);
       return upper(take<std::string>(e, 0));
     }},
    {"chain3_header : CHAIN3 opt_chain_entry opt_if_file_exists STRING STRING",
     [](env& e) -> value {
       // Sets the unit for the whole chain, so a transition list after END may use GOTO to return
       // to the first speaker's file. The action that finishes the chain does not clear it.
       current_unit = peek<std::string>(e, 1);
       return Chain3_header{take<std::optional<Chain_entry>>(e, 3), peek<bool>(e, 2), upper(take<std::string>(e, 1)),
                            take<std::string>(e, 0)};
     }},
    {"interject_header : INTERJECT STRING STRING STRING", [](env& e) { return ict_header(e, false, false); }},
    {"ict_header : INTERJECT_COPY_TRANS STRING STRING STRING", [](env& e) { return ict_header(e, false, false); }},
    {"ict_header : INTERJECT_COPY_TRANS2 STRING STRING STRING", [](env& e) { return ict_header(e, true, false); }},
    {"ict_header : INTERJECT_COPY_TRANS3 STRING STRING STRING", [](env& e) { return ict_header(e, false, true); }},
    {"ict_header : INTERJECT_COPY_TRANS4 STRING STRING STRING", [](env& e) { return ict_header(e, true, true); }},

    // Small pieces
    {"opt_string :", [](env&) -> value { return std::optional<std::string>(); }},
    {"opt_string : STRING", [](env& e) -> value { return std::optional<std::string>(take<std::string>(e, 0)); }},
    {"opt_if_file_exists :", [](env&) -> value { return false; }},
    {"opt_if_file_exists : IF_FILE_EXISTS", [](env&) -> value { return true; }},
    {"opt_position :", [](env&) -> value { return std::optional<int>(); }},
    {"opt_position : STRING_REF", [](env& e) -> value { return std::optional<int>(peek<int>(e, 0)); }},
    {"opt_then :", nothing},
    {"opt_then : THEN", nothing},
    {"opt_begin :", nothing},
    {"opt_begin : BEGIN", nothing},
    {"opt_weight :", [](env&) -> value { return std::optional<int>(); }},
    {"opt_weight : WEIGHT STRING_REF", [](env& e) -> value { return std::optional<int>(peek<int>(e, 0)); }},
    {"opt_chain_entry :", [](env&) -> value { return std::optional<Chain_entry>(); }},
    {"opt_chain_entry : IF opt_weight STRING THEN",
     [](env& e) -> value {
       // The trigger goes through verify_trigger_list even when it is empty, unlike the trigger of
       // a transition, which canonical_trigger would drop.
       return std::optional<Chain_entry>(
           Chain_entry{verify_trigger_list(take<std::string>(e, 1)), take<std::optional<int>>(e, 2)});
     }},
    {"string_list :", [](env&) -> value { return Strings{}; }},
    {"string_list : string_list STRING",
     [](env& e) -> value {
       Strings l = take<Strings>(e, 1);
       l.push_back(take<std::string>(e, 0));
       return l;
     }},
    {"do_list :", [](env&) -> value { return Strings{}; }},
    {"do_list : DO string_list", [](env& e) -> value { return take<Strings>(e, 0); }},
    {"alter_list :", [](env&) -> value { return std::vector<std::pair<std::string, std::string>>{}; }},
    {"alter_list : alter_list STRING STRING",
     [](env& e) -> value {
       auto l = take<std::vector<std::pair<std::string, std::string>>>(e, 2);
       l.emplace_back(take<std::string>(e, 1), take<std::string>(e, 0));
       return l;
     }},

    // States
    {"state_list :", [](env&) -> value { return Dc::state_list{}; }},
    {"state_list : state_list state_item",
     [](env& e) -> value {
       Dc::state_list l = take<Dc::state_list>(e, 1);
       // An item yields a list and not a single state: several for a SAY with joined texts, none
       // for APPENDI and CHAIN2, which put their result in queued_actions.
       for (auto& s : take<Dc::state_list>(e, 0)) l.push_back(std::move(s));
       return l;
     }},
    {"state_item : IF opt_weight STRING opt_then opt_begin STRING SAY say_list transition_list END",
     [](env& e) -> value {
       return make_states(peek<std::optional<int>>(e, 8), peek<std::string>(e, 7), take<std::string>(e, 4),
                          take<std::vector<Dlg::tlk_string>>(e, 2), take<Dc::trans_list>(e, 1));
     }},
    {"state_item : appendi_header state_list END",
     [](env& e) -> value {
       // The states of the inner block leave the enclosing one as a separate Append, and the empty
       // list returned below adds nothing to the outer block. The if_file_exists flag is always
       // false, as APPENDI has no such option.
       queued_actions.push_front(Dc::Append{take<std::string>(e, 2), false, take<Dc::state_list>(e, 1)});
       if (!saved_units().empty()) {
         // Gives the enclosing block its own unit back, so a GOTO after the APPENDI again points
         // into the outer file.
         current_unit = std::move(saved_units().back());
         saved_units().pop_back();
       }
       return Dc::state_list{};
     }},
    {"state_item : CHAIN2 STRING STRING text chain2_list END STRING STRING",
     [](env& e) -> value {
       // A reference into the parser's stack, which is why this position is read with peek here
       // and is not taken before the end of the action.
       const std::string& speaker = peek<std::string>(e, 6);
       std::vector<std::pair<std::string, Dlg::tlk_string>> lines;
       lines.emplace_back(speaker, take<Dlg::tlk_string>(e, 4));
       // "==" flips between two speakers: the one named after CHAIN2 and the current unit. With X
       // named, t1 = t2 == t3 == t4 gives t1 and t2 to X, t3 to the current unit and t4 to X
       // again.
       bool first_speaker = true;
       for (auto& [switched, text] : take<Chain2_texts>(e, 3)) {
         if (switched) first_speaker = !first_speaker;
         lines.emplace_back(first_speaker ? speaker : get_current_unit(), std::move(text));
       }
       // Queued like an APPENDI block, since a chain touches more than the block it is written in.
       // The two strings after END give the dialogue and label where the chain leads.
       queued_actions.push_front(Dc::Chain{Dc::chain2_spec{upper(speaker), take<std::string>(e, 5), std::move(lines),
                                                           upper(take<std::string>(e, 1)), take<std::string>(e, 0)}});
       return Dc::state_list{};
     }},
    {"appendi_header : APPENDI STRING",
     [](env& e) -> value {
       // The old unit has to be saved before the next line overwrites it; state_item restores it
       // at the matching END.
       saved_units().push_back(current_unit);
       current_unit = peek<std::string>(e, 0);
       return upper(take<std::string>(e, 0));
     }},
    {"say_list : text", [](env& e) -> value { return std::vector<Dlg::tlk_string>{take<Dlg::tlk_string>(e, 0)}; }},
    {"say_list : say_list EQUALS text",
     [](env& e) -> value {
       auto l = take<std::vector<Dlg::tlk_string>>(e, 2);
       l.push_back(take<Dlg::tlk_string>(e, 0));
       return l;
     }},
    {"chain2_list :", [](env&) -> value { return Chain2_texts{}; }},
    {"chain2_list : chain2_list EQUALS text",
     [](env& e) -> value {
       auto l = take<Chain2_texts>(e, 2);
       l.emplace_back(false, take<Dlg::tlk_string>(e, 0));
       return l;
     }},
    {"chain2_list : chain2_list EQUALSEQUALS text",
     [](env& e) -> value {
       // The flag marks a change of speaker and does not name one; the CHAIN2 action turns the
       // sequence of flags into names.
       auto l = take<Chain2_texts>(e, 2);
       // A text after "==" is spoken by the other speaker.
       l.emplace_back(true, take<Dlg::tlk_string>(e, 0));
       return l;
     }},

    // Transitions
    {"transition_list :", [](env&) -> value { return Dc::trans_list{}; }},
    {"transition_list : transition_list transition",
     [](env& e) -> value {
       Dc::trans_list l = take<Dc::trans_list>(e, 1);
       l.push_back(take<Dlg::trans_ptr>(e, 0));
       return l;
     }},
    {"transition : IF STRING opt_then feature_list target",
     [](env& e) -> value {
       // This form starts without a reply; one can still come from a REPLY feature. An empty
       // trigger, as in IF ~~ THEN, gives a transition without a trigger.
       return make_transition(std::nullopt, canonical_trigger(peek<std::string>(e, 3)), take<Features>(e, 1),
                              take<Dlg::trans_next>(e, 0));
     }},
    {"transition : PLUS opt_string PLUS text feature_list target",
     [](env& e) -> value {
       // Both a missing string between the plus signs and an empty one end as "no trigger".
       std::optional<std::string> t = take<std::optional<std::string>>(e, 4);
       return make_transition(take<Dlg::tlk_string>(e, 2), t ? canonical_trigger(*t) : std::nullopt,
                              take<Features>(e, 1), take<Dlg::trans_next>(e, 0));
     }},
    {"transition : COPY_TRANS STRING STRING",
     [](env& e) -> value {
       // Stands in the list as a transition whose target is CopyTrans. It has to be resolved
       // before the dialogue is saved, because add_target throws on it.
       return Dlg::make_trans_of_next(Dlg::CopyTrans{upper(take<std::string>(e, 1)), take<std::string>(e, 0)});
     }},
    {"transition : COPY_TRANS_LATE STRING STRING",
     [](env& e) -> value {
       return Dlg::make_trans_of_next(Dlg::CopyTransLate{upper(take<std::string>(e, 1)), take<std::string>(e, 0)});
     }},
    {"feature_list :", [](env&) -> value { return Features{}; }},
    {"feature_list : feature_list feature",
     [](env& e) -> value {
       Features l = take<Features>(e, 1);
       l.push_back(take<Feature>(e, 0));
       return l;
     }},
    {"feature : REPLY text",
     [](env& e) -> value { return Feature{Feature_kind::Reply, take<Dlg::tlk_string>(e, 0), {}}; }},
    {"feature : DO STRING",
     [](env& e) -> value {
       // The text field is not read for this kind; the index merely fills it. The action is
       // checked here, so apply can join already checked texts.
       return Feature{Feature_kind::Do, Dlg::TlkIndex{0}, verify_action_list(take<std::string>(e, 0))};
     }},
    {"feature : JOURNAL text",
     [](env& e) -> value { return Feature{Feature_kind::Journal, take<Dlg::tlk_string>(e, 0), {}}; }},
    {"feature : SOLVED_JOURNAL text",
     [](env& e) -> value { return Feature{Feature_kind::SolvedJournal, take<Dlg::tlk_string>(e, 0), {}}; }},
    {"feature : UNSOLVED_JOURNAL text",
     [](env& e) -> value { return Feature{Feature_kind::UnsolvedJournal, take<Dlg::tlk_string>(e, 0), {}}; }},
    {"feature : FLAGS STRING",
     [](env& e) -> value { return Feature{Feature_kind::Flags, Dlg::TlkIndex{0}, take<std::string>(e, 0)}; }},
    {"target : GOTO STRING",
     [](env& e) -> value { return Dlg::trans_next(Dlg::Symbolic{get_current_unit(), take<std::string>(e, 0), false}); }},
    {"target : PLUS STRING",
     [](env& e) -> value { return Dlg::trans_next(Dlg::Symbolic{get_current_unit(), take<std::string>(e, 0), false}); }},
    {"target : EXTERN STRING STRING",
     [](env& e) -> value {
       // The dialogue is named in the source, so the current unit is not needed, unlike for GOTO
       // and "+". A Symbolic target must become Absolute before encode writes it.
       return Dlg::trans_next(Dlg::Symbolic{upper(take<std::string>(e, 1)), take<std::string>(e, 0), false});
     }},
    {"target : EXTERN IF_FILE_EXISTS STRING STRING",
     [](env& e) -> value {
       return Dlg::trans_next(Dlg::Symbolic{upper(take<std::string>(e, 1)), take<std::string>(e, 0), true});
     }},
    {"target : EXIT", [](env&) -> value { return Dlg::trans_next(Dlg::Exit{}); }},

    // Chains
    {"chain_group : chain_line", [](env& e) -> value { return Lines{take<Dc::chain_line>(e, 0)}; }},
    {"chain_group : chain_group EQUALS chain_line",
     [](env& e) -> value {
       Lines l = take<Lines>(e, 2);
       Dc::chain_line line = take<Dc::chain_line>(e, 0);
       // A line is spoken under its own condition and those of the lines
       // before it in the group.
       const std::optional<std::string>& before = l.back().line_condition;
       // The condition of the previous line is already the sum of those before it, so looking at
       // one line is enough. Conditions A, none, B give A, A and "A\nB". The reference into the
       // list has to be used before the push_back, which may move the elements.
       if (before) line.line_condition = line.line_condition ? *before + "\n" + *line.line_condition : *before;
       l.push_back(std::move(line));
       return l;
     }},
    {"chain_line : opt_condition text opt_do",
     [](env& e) -> value {
       Dc::chain_line l;
       l.line_condition = take<std::optional<std::string>>(e, 2);
       l.line_text = take<Dlg::tlk_string>(e, 1);
       l.line_action = take<std::optional<std::string>>(e, 0);
       return l;
     }},
    {"opt_condition :", [](env&) -> value { return std::optional<std::string>(); }},
    {"opt_condition : IF STRING opt_then",
     [](env& e) -> value { return std::optional<std::string>(verify_trigger_list(take<std::string>(e, 1))); }},
    {"opt_do :", [](env&) -> value { return std::optional<std::string>(); }},
    {"opt_do : DO STRING",
     [](env& e) -> value { return std::optional<std::string>(verify_action_list(take<std::string>(e, 0))); }},
    {"chain_conts :", [](env&) -> value { return Cont_lines{}; }},
    {"chain_conts : chain_cont chain_conts",
     [](env& e) -> value {
       // chain_conts recurses to the right, so the last continuation is handled first and gets the
       // lowest numbers. For == a = b followed by == c, c is numbered first, then a, then b,
       // although the list reads a, b, c.
       Chain_cont c = take<Chain_cont>(e, 1);
       // Lines of a BRANCH were numbered when its inner list was reduced. Numbering them again
       // would change those numbers and use up further counter values.
       if (!c.numbered) number(c.lines);
       Cont_lines rest = take<Cont_lines>(e, 0);
       // Walks the lines backwards because each goes to the front: pushing b and then a before c
       // gives a, b, c.
       for (auto l = c.lines.rbegin(); l != c.lines.rend(); ++l) rest.push_front(std::move(*l));
       return rest;
     }},
    {"chain_cont : EQUALSEQUALS opt_if_file_exists STRING chain_group",
     [](env& e) -> value {
       // The condition chain built by chain_group stays inside this group; a new "==" starts
       // without the conditions of the group before it.
       return Chain_cont{spoken_by(take<Lines>(e, 0), upper(take<std::string>(e, 1)), peek<bool>(e, 2)), false};
     }},
    {"chain_cont : BRANCH STRING BEGIN chain_conts END",
     [](env& e) -> value {
       const std::string& cond = peek<std::string>(e, 3);
       Lines lines = lines_of(take<Cont_lines>(e, 1));
       // Puts the branch condition in front of each line's own: cond A with line condition B gives
       // "A B", and a line without one gets just A. For nested branches the inner one is finished
       // first, so the outer condition ends up leftmost.
       for (auto& l : lines) l.line_condition = l.line_condition ? cond + " " + *l.line_condition : cond;
       return Chain_cont{std::move(lines), true};
     }},
    {"chain_epilogue : END STRING STRING",
     [](env& e) -> value {
       // END with two strings leads to the named dialogue and label, exactly as EXTERN does; END
       // followed by a transition list is a separate rule.
       return one_transition(Dlg::Symbolic{upper(take<std::string>(e, 1)), take<std::string>(e, 0), false});
     }},
    {"chain_epilogue : EXTERN STRING STRING",
     [](env& e) -> value {
       return one_transition(Dlg::Symbolic{upper(take<std::string>(e, 1)), take<std::string>(e, 0), false});
     }},
    {"chain_epilogue : COPY_TRANS STRING STRING",
     [](env& e) -> value { return one_transition(Dlg::CopyTrans{upper(take<std::string>(e, 1)), take<std::string>(e, 0)}); }},
    {"chain_epilogue : COPY_TRANS_LATE STRING STRING",
     [](env& e) -> value {
       return one_transition(Dlg::CopyTransLate{upper(take<std::string>(e, 1)), take<std::string>(e, 0)});
     }},
    {"chain_epilogue : EXIT", [](env&) -> value { return one_transition(Dlg::Exit{}); }},
    {"chain_epilogue : END transition_list", [](env& e) -> value { return take<Dc::trans_list>(e, 0); }},

    // Texts
    {"text : words opt_sound",
     [](env& e) -> value {
       // With a single text, both halves of the record get the same words and sound. The two-text
       // form below fills the halves separately, in source order.
       std::string w = take<std::string>(e, 1);
       std::string s = take<std::string>(e, 0);
       return literal(Tlk::lse{w, s, w, s});
     }},
    {"text : words opt_sound words opt_sound",
     [](env& e) -> value {
       return literal(
           Tlk::lse{take<std::string>(e, 3), take<std::string>(e, 2), take<std::string>(e, 1), take<std::string>(e, 0)});
     }},
    {"text : STRING_REF", [](env& e) -> value { return Dlg::tlk_string(Dlg::TlkIndex{peek<int>(e, 0)}); }},
    {"text : TRANS_REF",
     [](env& e) -> value { return Dc::resolve_string_while_loading(Dlg::TransRef{peek<int>(e, 0)}); }},
    {"text : FORCED_STRING_REF text",
     [](env& e) -> value {
       // Stores the text under the given number and then returns only that number, so the user of
       // the text sees a plain index. The text is peeked, having already been built by its own
       // rule.
       const int n = peek<int>(e, 1);
       Dc::set_string_while_loading(n, peek<Dlg::tlk_string>(e, 0));
       return Dlg::tlk_string(Dlg::TlkIndex{n});
     }},
    {"words : STRING", [](env& e) -> value { return take<std::string>(e, 0); }},
    {"words : words STRING_CONCAT STRING",
     [](env& e) -> value {
       // Joins the pieces directly; any space between them has to be written inside one of the
       // strings.
       std::string w = take<std::string>(e, 2);
       w += peek<std::string>(e, 0);
       return w;
     }},
    {"opt_sound :", [](env&) -> value { return std::string(); }},
    {"opt_sound : SOUND", [](env& e) -> value { return take<std::string>(e, 0); }},

    // TRA files
    {"tra_file : tra_list EOF", [](env& e) -> value { return take<std::vector<tra_entry>>(e, 1); }},
    {"tra_list :", [](env&) -> value { return std::vector<tra_entry>{}; }},
    {"tra_list : tra_list TRANS_REF EQUALS text",
     [](env& e) -> value {
       // Entries keep the order of the file, and a number that appears twice yields two entries;
       // it is left to the caller which of them counts.
       auto l = take<std::vector<tra_entry>>(e, 3);
       l.push_back(tra_entry{peek<int>(e, 2), take<Dlg::tlk_string>(e, 0)});
       return l;
     }},

    // The installed-components log
    {"log_file : log_list EOF",
     [](env& e) -> value {
       // The list rule recurses to the right, so its records arrive from last to first. One
       // reversal here restores file order and saves inserting each record at the front.
       Log_records l = take<Log_records>(e, 1);
       std::reverse(l.begin(), l.end());
       return l;
     }},
    {"log_list :", [](env&) -> value { return Log_records{}; }},
    {"log_list : STRING STRING_REF STRING_REF log_list",
     [](env& e) -> value {
       Log_records l = take<Log_records>(e, 0);
       // The fourth field is empty for a record without a trailing string, which keeps it distinct
       // from one whose string is empty.
       l.push_back(log_record{take<std::string>(e, 3), peek<int>(e, 2), peek<int>(e, 1), std::nullopt});
       return l;
     }},
    {"log_list : STRING STRING_REF STRING_REF STRING log_list",
     [](env& e) -> value {
       Log_records l = take<Log_records>(e, 0);
       l.push_back(log_record{take<std::string>(e, 4), peek<int>(e, 3), peek<int>(e, 2), take<std::string>(e, 1)});
       return l;
     }},

    {"entry_point : ENTRY_D d_file", Parsing::accept},
    {"entry_point : ENTRY_TRA tra_file", Parsing::accept},
    {"entry_point : ENTRY_LOG log_file", Parsing::accept},
};

}  // namespace

// Built on the first call and then kept for the life of the program. D, TRA and log files share
// the one set of tables; the ENTRY token given to the parser selects which part of the grammar
// applies.
const Parsing::tables& parse_tables() {
  static const Parsing::tables t = Parsing::make_tables(grammar, actions, Util::parse_error_fn);
  return t;
}

int d_entry() { return ENTRY_D; }
int tra_entry_point() { return ENTRY_TRA; }
int log_entry() { return ENTRY_LOG; }

// Parses one D file into its actions, with the queued ones at the end. The queue and the saved
// units live outside the parser's stack, so a call made while another is running would wipe the
// outer one's entries. current_unit is not reset here.
std::vector<Dc::d_action> d_file(const Parsing::lexer& lex, Lexbuf& lb) {
  queued_actions.clear();
  saved_units().clear();
  try {
    return Parsing::parse<std::vector<Dc::d_action>>(parse_tables(), ENTRY_D, lex, lb);
  } catch (...) {
    // A failed parse can stop in the middle of an APPENDI block, before the d_file rule empties
    // the queue. Clearing both here leaves nothing behind, and the exception goes on to the caller
    // unchanged.
    queued_actions.clear();
    saved_units().clear();
    throw;
  }
}

std::vector<tra_entry> tra_file(const Parsing::lexer& lex, Lexbuf& lb) {
  return Parsing::parse<std::vector<tra_entry>>(parse_tables(), ENTRY_TRA, lex, lb);
}

std::vector<log_record> log_file(const Parsing::lexer& lex, Lexbuf& lb) {
  return Parsing::parse<std::vector<log_record>>(parse_tables(), ENTRY_LOG, lex, lb);
}

// The returned reference points at current_unit itself, so it holds only until the next header or
// reset changes the unit; the callers here copy it at once.
const std::string& get_current_unit() {
  // Relies on parse_error leaving by an exception: if it returned, the next line would read an
  // empty optional.
  if (!current_unit) Util::parse_error("No current unit (use BEGIN)");
  return *current_unit;
}

}  // namespace Dparser
