// DLG files: written and read back byte for byte, the header variants, the
// flag bits, and damaged files that must never be decoded into a dialogue
// that would then be written back.

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "../core/log_capture.h"
#include "dc_fixture.h"
#include "test_support.h"

using Dlg::TlkIndex;

namespace {

// A nullopt leaves that field unset. The writer sets the flag bits for reply, journal, trigger,
// action and exit by itself, so callers pass just the transition's other bits.
Dlg::trans_ptr transition(int flags, std::optional<int> reply, std::optional<std::pair<Dlg::journal_kind, int>> journal,
                          std::optional<std::string> trigger, std::optional<std::string> action, Dlg::trans_next next) {
  auto t = std::make_shared<Dlg::trans>();
  t->transition_flags = flags;
  if (reply) t->reply_text = TlkIndex{*reply};
  if (journal) t->journal_entry = std::pair{journal->first, Dlg::tlk_string(TlkIndex{journal->second})};
  t->transition_trigger = std::move(trigger);
  t->transition_action = std::move(action);
  t->next_target = std::move(next);
  return t;
}

// The label is a dummy, as the sample's targets are numbers and the writer relabels each state
// with its index. An empty trigger gets no entry in the file.
Dlg::state_ptr state(int say, std::string trigger, std::optional<int> weight, std::vector<Dlg::trans_ptr> ts) {
  auto s = Dlg::make_state_trans(TlkIndex{say}, "label", std::move(ts));
  s->entry_trigger = std::move(trigger);
  s->trigger_weight = weight;
  return s;
}

// A dialogue using every field: weighted and unweighted state triggers,
// replies, the three journal kinds, triggers, actions, exits and targets in other dialogues, and flag bits of their own.
Dlg::dlg sample() {
  using J = Dlg::journal_kind;
  Dlg::dlg d;
  d.dialogue_name = "SAMPLE";
  d.dialogue_flags = 3;
  // The states have 2, 2, 0 and 1 transitions, and just state 2 has a weight. Tests below patch
  // the written bytes by these positions, so a state added or moved here shifts what they hit.
  d.dialogue_states = {
      state(10, "NumTimesTalkedTo(0)\r\n", std::nullopt,
            {transition(0, 11, std::nullopt, std::nullopt, std::nullopt, Dlg::Absolute{"SAMPLE", 1}),
             transition(512, 12, std::pair{J::Journal, 13}, "Global(\"X\",\"GLOBAL\",1)\r\n",
                        "SetGlobal(\"X\",\"GLOBAL\",2)\r\nEscapeArea()\r\n", Dlg::Exit{})}),
      state(20, "", std::nullopt,
            {transition(32, std::nullopt, std::pair{J::SolvedJournal, 21}, std::nullopt, std::string("Wait(2)"),
                        Dlg::Absolute{"OTHER", 7}),
             transition(0, 22, std::pair{J::UnsolvedJournal, 23}, "True()", std::nullopt, Dlg::Exit{})}),
      state(30, "Global(\"Y\",\"LOCALS\",0)\r\n", 0, {}),
      state(40, "Global(\"Y\",\"LOCALS\",0)\r\n", std::nullopt,
            {transition(0, 41, std::nullopt, "True()\r\n", "X()\r\n", Dlg::Absolute{"SAMPLE", 0})}),
  };
  return d;
}

// The dialogue is copied but its states are held by pointer, so the relabelling done by save_dlg
// shows in the caller's states too.
std::string bytes_of(Dlg::dlg d) {
  std::string out;
  Dlg::save_dlg(d, out);
  return out;
}

// Declared before the first save or load of a test, since both write a line to the log.
struct Quiet {
  Log_capture log;
};

}  // namespace

TEST(DlgFile, WrittenAndReadBackByteIdentical) {
  Quiet q;
  const std::string first = bytes_of(sample());
  Dlg::dlg loaded = Dlg::load_dlg("sample", first);
  // The bytes are compared, not the models, because loading fills in what the sample left open:
  // state 0 goes in without a weight and comes back with weight 1.
  EXPECT_EQ(bytes_of(loaded), first);

  ASSERT_EQ(loaded.dialogue_states.size(), 4u);
  EXPECT_EQ(loaded.dialogue_name, "SAMPLE");
  EXPECT_EQ(loaded.dialogue_flags, 3);
  const Dlg::state& s0 = *loaded.dialogue_states[0];
  // A state record in the file holds no label, so the loader uses the state's position.
  EXPECT_EQ(s0.state_label, "0");
  EXPECT_EQ(s0.say_text, Dlg::tlk_string(TlkIndex{10}));
  EXPECT_EQ(s0.entry_trigger, "NumTimesTalkedTo(0)\r\n");
  // The weighted state's trigger comes first in the file.
  EXPECT_EQ(s0.trigger_weight, 1);
  // A weight is the trigger's place in the table. State 2's explicit 0 goes first, then states 0
  // and 3 in state order, giving 1 and 2. State 1 has no trigger and so no place.
  EXPECT_EQ(loaded.dialogue_states[2]->trigger_weight, 0);
  EXPECT_EQ(loaded.dialogue_states[3]->trigger_weight, 2);
  EXPECT_EQ(loaded.dialogue_states[1]->trigger_weight, std::nullopt);

  const Dlg::trans& t1 = *s0.state_transitions[1];
  // The loader takes off the bits that the writer added for the fields present, which leaves the
  // 512 the sample asked for.
  EXPECT_EQ(t1.transition_flags, 512);
  EXPECT_EQ(t1.reply_text, Dlg::tlk_string(TlkIndex{12}));
  ASSERT_TRUE(t1.journal_entry);
  EXPECT_EQ(t1.journal_entry->first, Dlg::journal_kind::Journal);
  EXPECT_EQ(t1.transition_trigger, "Global(\"X\",\"GLOBAL\",1)\r\n");
  EXPECT_EQ(t1.transition_action, "SetGlobal(\"X\",\"GLOBAL\",2)\r\nEscapeArea()\r\n");
  EXPECT_EQ(t1.next_target, Dlg::trans_next(Dlg::Exit{}));

  const Dlg::trans& t2 = *loaded.dialogue_states[1]->state_transitions[0];
  EXPECT_EQ(t2.transition_flags, 32);
  EXPECT_FALSE(t2.reply_text);
  EXPECT_EQ(t2.journal_entry->first, Dlg::journal_kind::SolvedJournal);
  EXPECT_EQ(t2.transition_action, "Wait(2)");
  EXPECT_EQ(t2.next_target, Dlg::trans_next(Dlg::Absolute{"OTHER", 7}));
  EXPECT_EQ(loaded.dialogue_states[1]->state_transitions[1]->journal_entry->first,
            Dlg::journal_kind::UnsolvedJournal);
}

// The writer's layout, field by field, for a small dialogue written by hand.
TEST(DlgFile, LayoutOfTheWrittenFile) {
  Quiet q;
  Dlg::dlg d;
  d.dialogue_name = "TINY";
  d.dialogue_states = {state(5, "A()", std::nullopt,
                             {transition(0, 6, std::nullopt, "B()  C()", "D()", Dlg::Absolute{"LONGNAME99", 2})})};
  d.dialogue_states.push_back(state(7, "", std::nullopt, {transition(0, std::nullopt, std::nullopt, std::nullopt,
                                                                      std::nullopt, Dlg::Exit{})}));
  std::string want = "DLG V1.0";
  // After the signature come 2 states at 52 and 2 transitions at 84, which is 52 + 2 * 16. The
  // text tables follow, offset before count: 148 is 84 + 2 * 32, and one entry of 8 bytes each
  // leads to 156 and 164. The flags are last.
  for (int v : {2, 52, 2, 84, 148, 1, 156, 1, 164, 1, 0}) Util::add_int(want, v);
  // Each state is its text, first transition, number of transitions and trigger index, where -1
  // stands for no trigger.
  for (int v : {5, 0, 1, 0, 7, 1, 1, -1}) Util::add_int(want, v);
  // Bits 1, 2 and 4 say that reply, trigger and action are present. Then come reply 6, no journal,
  // and entry 0 of both the trigger and the action table.
  for (int v : {1 | 2 | 4, 6, 0, 0, 0}) Util::add_int(want, v);
  // The name field has 8 bytes, so LONGNAME99 is cut to its first 8 characters.
  want += "LONGNAME";
  Util::add_int(want, 2);
  // Bit 8 marks the exit. A missing reply is written as -1, the other missing fields as 0.
  for (int v : {8, -1, 0, 0, 0, 0, 0, 0}) Util::add_int(want, v);
  // Offset and length of each text, starting at 172 where the last table ends. The two spaces in
  // the trigger became CR LF, so it still has 8 bytes and the action starts at 183.
  for (int v : {172, 3, 175, 8, 183, 3}) Util::add_int(want, v);
  want += "A()B()\r\nC()D()";
  EXPECT_EQ(bytes_of(d), want);
  // Checked before the next load and save, which add lines of their own to the same log.
  EXPECT_EQ(q.log.text(), "[TINY.DLG] saved\t2 states, 2 trans, 1 strig, 1 ttrig, 1 actions\n");
  EXPECT_EQ(bytes_of(Dlg::load_dlg("TINY", want)), want);
  EXPECT_EQ(d.dialogue_states[0]->state_label, "0");  // relabelled by the writer
  EXPECT_EQ(d.dialogue_states[1]->state_label, "1");
}

TEST(DlgFile, OldHeaderWithoutFlags) {
  Quiet q;
  std::string b = bytes_of(sample());
  // The same dialogue with a 48-byte header: every offset 4 lower.
  std::string old = b.substr(0, 48) + b.substr(52);
  // These positions hold the offsets of the five tables. The counts between them do not depend on
  // the header's size and stay.
  for (int at : {12, 20, 24, 32, 40}) Util::write_int(old, at, Util::int_of_str_off(old, at) - 4);
  const std::int64_t tables = Util::int_of_str_off(old, 24);
  // The three text tables lie back to back and are walked as one, 8 bytes an entry; the sample has
  // 3 in each, so 9. Both offsets used here are already lowered, so their difference is right.
  const std::int64_t entries = (Util::int_of_str_off(old, 40) + 8 * Util::int_of_str_off(old, 44) - tables) / 8;
  for (std::int64_t i = 0; i < entries; ++i)
    Util::write_int(old, tables + 8 * i, Util::int_of_str_off(old, tables + 8 * i) - 4);
  Dlg::dlg d = Dlg::load_dlg("sample", old);
  EXPECT_EQ(d.dialogue_flags, 0);
  std::string again = bytes_of(d);
  // The short header had no room for the sample's flags, 3. The rewritten file has the long header
  // again and differs from the first one in that field alone.
  Util::write_int(b, 48, 0);
  EXPECT_EQ(again, b);
}

TEST(DlgFile, FlagBitsOfJournals) {
  Quiet q;
  // Bit 16 is what makes a journal. Bit 64 is looked at before 256, so with both set the journal
  // is unsolved and 256 stays behind as an ordinary bit.
  struct Row {
    int stored;
    std::optional<Dlg::journal_kind> kind;
    int kept;
    int written;
  } rows[] = {
      {16 | 64 | 256, Dlg::journal_kind::UnsolvedJournal, 256, 16 | 64 | 256},
      {16 | 256, Dlg::journal_kind::SolvedJournal, 0, 16 | 256},
      {64, std::nullopt, 0, 0},  // the kind without a journal is lost
      {16 | 1024, Dlg::journal_kind::Journal, 1024, 16 | 1024},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored);
    Dlg::dlg d;
    d.dialogue_name = "J";
    // The target is a state and no field is set, so the flags are written as 0 and the row's bits
    // are the only ones tested.
    d.dialogue_states = {state(1, "", std::nullopt, {transition(0, std::nullopt, std::nullopt, std::nullopt,
                                                                 std::nullopt, Dlg::Absolute{"J", 0})})};
    std::string b = bytes_of(d);
    // The first transition's flags are at 68, 52 for the header plus 16 for the one state.
    // Patching the bytes gives the loader combinations such as 64 without 16, which the writer
    // itself drops.
    Util::write_int(b, 68, r.stored);
    Dlg::dlg l = Dlg::load_dlg("J", b);
    const Dlg::trans& t = *l.dialogue_states[0]->state_transitions[0];
    EXPECT_EQ(t.transition_flags, r.kept);
    EXPECT_EQ(t.journal_entry.has_value(), r.kind.has_value());
    if (r.kind) {
      EXPECT_EQ(t.journal_entry->first, *r.kind);
    }
    // The journal's bits are made again from its kind and joined with the kept ones: 16 and 64 for
    // unsolved plus the kept 256 give the stored value.
    EXPECT_EQ(Util::int_of_str_off(bytes_of(l), 68), r.written);
  }
}

// An action without a letter or digit is stored, but its flag bit stays
// clear, so it is not read back.
TEST(DlgFile, BlankActionIsStoredWithoutItsFlag) {
  Quiet q;
  Dlg::dlg d;
  d.dialogue_name = "BLANK";
  d.dialogue_states = {state(1, "", std::nullopt, {transition(0, std::nullopt, std::nullopt, std::nullopt,
                                                               std::string(" \r\n\t"), Dlg::Exit{})})};
  const std::string b = bytes_of(d);
  EXPECT_EQ(Util::int_of_str_off(b, 44), 1);         // one action entry
  EXPECT_EQ(Util::int_of_str_off(b, 52 + 16), 8);     // flags: exit only
  EXPECT_EQ(b.substr(b.size() - 4), " \r\n\t");
  // The loader goes by the flag bit, so an entry in the action table is not enough to give the
  // transition an action.
  EXPECT_FALSE(Dlg::load_dlg("blank", b).dialogue_states[0]->state_transitions[0]->transition_action);
}

TEST(DlgFile, EqualTriggersAreStoredOncePerUse) {
  Quiet q;
  Dlg::dlg d;
  d.dialogue_name = "TWICE";
  d.dialogue_states = {state(1, "True()", std::nullopt, {}), state(2, "True()", std::nullopt, {})};
  const std::string b = bytes_of(d);
  // Without transitions the two triggers are the whole text, 6 bytes each, so a shared copy would
  // show here.
  EXPECT_EQ(b.substr(b.size() - 12), "True()True()");
}

TEST(DlgFile, UnresolvedDialoguesAreNotWritten) {
  Quiet q;
  // Each change puts in a value that the file format has no number for: a literal text, a
  // translation reference, a symbolic target or a copy of another state's transitions.
  struct Row {
    std::function<void(Dlg::dlg&)> change;
    std::string error;
  } rows[] = {
      {[](Dlg::dlg& d) { d.dialogue_states[0]->say_text = ::Test::literal("x"); }, "Failure(\"tlk_ify: ls\")"},
      {[](Dlg::dlg& d) { d.dialogue_states[0]->state_transitions[0]->reply_text = Dlg::TransRef{1}; },
       "Failure(\"tlk_ify: ts\")"},
      {[](Dlg::dlg& d) { d.dialogue_states[1]->state_transitions[0]->next_target = Dlg::Symbolic{"A", "b", false}; },
       "Failure(\"emit_dlg symbolic transition\")"},
      {[](Dlg::dlg& d) { d.dialogue_states[1]->state_transitions[0]->next_target = Dlg::CopyTrans{"A", "b"}; },
       "Failure(\"unresolved COPY_TRANS\")"},
      {[](Dlg::dlg& d) { d.dialogue_states[1]->state_transitions[0]->next_target = Dlg::CopyTransLate{"A", "b"}; },
       "Failure(\"unresolved COPY_TRANS\")"},
  };
  ::Test::Temp_dir dir;
  ::Test::write_file(dir / "SAMPLE.DLG", "old bytes");
  for (const auto& r : rows) {
    // Built anew for each row, since a copy would share its states and carry the last row's change
    // along.
    Dlg::dlg d = sample();
    r.change(d);
    // The marker shows that a failed save leaves the caller's string alone instead of handing over
    // half a dialogue.
    std::string out = "kept";
    EXPECT_EQ(::Test::error_of([&] { Dlg::save_dlg(d, out); }), r.error);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(::Test::error_of([&] { Dlg::save_dlg_file(d, dir / "SAMPLE.DLG"); }), r.error);
    EXPECT_EQ(::Test::read_file(dir / "SAMPLE.DLG"), "old bytes");
  }
  // A good save to the same path shows that it can be written, so the errors alone kept the old
  // bytes.
  Dlg::dlg d = sample();
  Dlg::save_dlg_file(d, dir / "SAMPLE.DLG");
  EXPECT_EQ(::Test::read_file(dir / "SAMPLE.DLG"), bytes_of(sample()));
}

TEST(DlgFile, WhereStatesAreReachedFrom) {
  Quiet q;
  // The map is shared by the whole program and loading appends to it, so the test empties it
  // before and after.
  Dlg::reached_from.clear();
  const std::string b = bytes_of(sample());
  Dlg::load_dlg("sample", b);
  const auto& to_other = Dlg::reached_from[Dlg::reached_from_key{"OTHER", 7}];
  EXPECT_EQ(to_other, (std::vector<Dlg::reached_from_value>{{"SAMPLE", 1, 0}}));
  // The same bytes under another name still lead to SAMPLE state 1, which is now reached from COPY
  // as well. Entries stand in the order of loading.
  Dlg::load_dlg("copy", b);
  EXPECT_EQ(Dlg::reached_from[(Dlg::reached_from_key{"SAMPLE", 1})],
            (std::vector<Dlg::reached_from_value>{{"SAMPLE", 0, 0}, {"COPY", 0, 0}}));
  // With the switch off a load records nothing, so the count below stays 2.
  Dlg::emit_from = false;
  Dlg::load_dlg("third", b);
  Dlg::emit_from = true;
  EXPECT_EQ(Dlg::reached_from[(Dlg::reached_from_key{"SAMPLE", 1})].size(), 2u);
  Dlg::reached_from.clear();
}

// ---------------------------------------------------------------------------
// Files that cannot be decoded fail, naming the file; nothing is built that
// could be written back in their place.

TEST(DlgFile, EmptyFileIsTheEmptyDialogue) {
  Quiet q;
  Dlg::dlg d = Dlg::load_dlg("nothing", "");
  EXPECT_EQ(d.dialogue_name, "NOTHING");
  EXPECT_TRUE(d.dialogue_states.empty());
  EXPECT_EQ(q.log.text(), "[nothing.DLG] loaded\n");
}

TEST(DlgFile, DamagedFilesFailNamingTheFile) {
  const std::string valid = bytes_of(sample());
  std::string bad_sig = valid;
  bad_sig[4] = 'X';
  std::string state_outside = valid;
  // Leaves 8 bytes for a state record of 16, so state 0 already fails.
  Util::write_int(state_outside, 12, static_cast<std::int64_t>(valid.size()) - 8);  // the state table
  std::string trans_outside = valid;
  // State 0 still loads, which is why the error names state 1.
  Util::write_int(trans_outside, 52 + 16 + 4, 1 << 20);  // state 1's first transition
  std::string table_outside = valid;
  Util::write_int(table_outside, 52 + 16 * 2 + 12, 1 << 24);  // state 2's trigger index
  // Exception, standard output and log are checked apart: a wrong signature adds no output, a
  // short file warns on standard output, and a bad state is explained in the log.
  struct Row {
    std::string bytes, error, out, log;
  } rows[] = {
      {"D", "X.DLG is not a valid DLG file (wrong sig)", "", ""},
      {"DLG V1.", "X.DLG is not a valid DLG file (wrong sig)", "", ""},
      {bad_sig, "X.DLG is not a valid DLG file (wrong sig)", "", ""},
      {"DLG V1.0", "X.DLG is not a valid DLG file (too small)", "WARNING: X is not a valid DLG file (too small)\n", ""},
      {valid.substr(0, 51), "X.DLG is not a valid DLG file (too small)",
       "WARNING: X is not a valid DLG file (too small)\n", ""},
      {state_outside, "X.DLG is not a valid DLG file (problem loading state 0)", "",
       "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n"},
      {trans_outside, "X.DLG is not a valid DLG file (problem loading state 1)", "",
       "ERROR: problem loading state 1: Invalid_argument(\"index out of bounds\")\n"},
      {table_outside, "X.DLG is not a valid DLG file (problem loading state 2)", "",
       "ERROR: problem loading state 2: Invalid_argument(\"index out of bounds\")\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.error);
    Log_capture log;
    ::Test::Capture_stdout out;
    EXPECT_EQ(::Test::error_of([&] { Dlg::load_dlg("x", r.bytes); }), "Failure(\"" + r.error + "\")");
    EXPECT_EQ(out.text(), r.out);
    EXPECT_EQ(log.text(), r.log);
  }
}

TEST(DlgFile, TextsOutsideTheFileAreEmptyWithAWarning) {
  // Written before the log is captured, so the line for this save is not in the text compared
  // below.
  std::string b = bytes_of(sample());
  Log_capture log;
  const std::int64_t strig = Util::int_of_str_off(b, 24);
  // The first entry is state 2's, whose weight 0 put it in front.
  Util::write_int(b, strig + 4, 1 << 30);  // the first state trigger's length
  const std::int64_t actions = Util::int_of_str_off(b, 40);
  // The first action belongs to state 0's second transition, as the one before it has none.
  Util::write_int(b, actions, -5);  // the first action's offset
  Dlg::dlg d = Dlg::load_dlg("warned", b);
  EXPECT_EQ(d.dialogue_states[2]->entry_trigger, "");
  // With its text gone the state counts as having no trigger, so the weight goes too. The action
  // below is still present, as an empty text.
  EXPECT_EQ(d.dialogue_states[2]->trigger_weight, std::nullopt);
  EXPECT_EQ(d.dialogue_states[0]->state_transitions[1]->transition_action, "");
  EXPECT_EQ(log.text(),
            "WARNING: WARNED has an invalid trigger/action (0), defaulting to \"\"\n"
            "WARNING: WARNED has an invalid trigger/action (0), defaulting to \"\"\n"
            "[warned.DLG] loaded\n");
  // Such a dialogue can be changed and written like any other.
  std::string out;
  Dlg::save_dlg(d, out);
  EXPECT_FALSE(out.empty());
}

// A damaged file whose transitions all claim one long text would decode a
// copy per use; the total is bounded (twice the largest file the program
// handles), and a file within it reads as usual.
TEST(DlgFile, SharedTextsAreBounded) {
  Log_capture log;
  Dlg::dlg d;
  d.dialogue_name = "SHARED";
  std::vector<Dlg::trans_ptr> ts;
  for (int i = 0; i < 8; ++i) ts.push_back(transition(0, std::nullopt, std::nullopt, std::nullopt, "X()", Dlg::Exit{}));
  d.dialogue_states = {state(1, "", std::nullopt, ts)};
  const auto shared = [&](int states) {
    std::string b = bytes_of(d);
    const std::int64_t text = static_cast<std::int64_t>(b.size());
    b += std::string(1 << 20, 'a');  // one mebibyte of text, used by every action
    const std::int64_t actions = Util::int_of_str_off(b, 40);
    for (int i = 0; i < 8; ++i) {
      // All eight entries are pointed at the one long text, so the file grows by one mebibyte
      // while each state decodes eight.
      Util::write_int(b, actions + 8 * i, text);
      Util::write_int(b, actions + 8 * i + 4, 1 << 20);
    }
    Util::write_int(b, 8, states);  // every state holds the same 8 transitions
    // The state table moves to the end, because at its old place the transitions follow directly
    // and leave no room for more states.
    Util::write_int(b, 12, static_cast<std::int64_t>(b.size()));
    for (int i = 0; i < states; ++i)
      for (int v : {1, 0, 8, -1}) Util::add_int(b, v);
    return b;
  };
  // 3 states with 8 actions of 1 MiB make 24 MiB, which still loads. Of the 100 states below, the
  // fourth would bring the total to 32 MiB and is refused.
  EXPECT_EQ(Dlg::load_dlg("shared", shared(3)).dialogue_states.size(), 3u);
  EXPECT_EQ(::Test::error_of([&] { Dlg::load_dlg("shared", shared(100)); }),
            "Failure(\"SHARED.DLG is not a valid DLG file (problem loading state 3)\")");
  // Searched for, not compared whole, as the log also holds the lines of the saves and of the
  // first load.
  EXPECT_NE(log.text().find("ERROR: problem loading state 3: Failure(\"its entries share more text than a "
                            "dialogue can hold\")\n"),
            std::string::npos);
}
