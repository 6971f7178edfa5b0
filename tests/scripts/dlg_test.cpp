// The dialogue model: its constructors and the text forms of trigger and
// action texts.

#include <gtest/gtest.h>

#include "core/var.h"
#include "dc_fixture.h"
#include "test_support.h"

// Blanks after a closing bracket become one line break, CR LF when stored and LF when printed.
// Quotes are not looked at, so the bracket inside "x) y" breaks the line as well, and blanks at
// the end leave a break there.
TEST(DlgModel, RawTextForms) {
  struct Row {
    std::string in, stored, printed;
  } rows[] = {
      {"True()", "True()", "True()"},
      {"A()\n  B()", "A()\r\nB()", "A()\nB()"},
      {"A() \r\n\t B() ", "A()\r\nB()\r\n", "A()\nB()\n"},
      {"A(\"x) y\")", "A(\"x)\r\ny\")", "A(\"x)\ny\")"},
      {"", "", ""},
      {")", ")", ")"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Dlg::convert_raw_text(r.in), r.stored) << r.in;
    EXPECT_EQ(Dlg::convert_raw_text_out(r.in), r.printed) << r.in;
  }
  // The printed form also puts in the values of variables.
  Var::set_string("WHO", "Imoen");
  EXPECT_EQ(Dlg::convert_raw_text_out("See(\"%WHO%\")  X()"), "See(\"Imoen\")\nX()");
}

TEST(DlgModel, Constructors) {
  // The last two arguments become a single transition with a symbolic target, compared below.
  Dlg::state_ptr s = Dlg::make_state(::Test::literal("hi"), "a", "FOO", "b");
  EXPECT_EQ(s->state_label, "a");
  EXPECT_EQ(s->entry_trigger, "");
  EXPECT_FALSE(s->trigger_weight);
  ASSERT_EQ(s->state_transitions.size(), 1u);
  Dlg::trans plain;
  plain.next_target = Dlg::Symbolic{"FOO", "b", false};
  EXPECT_EQ(*s->state_transitions[0], plain);

  Dlg::trans t;
  t.transition_flags = 512;
  t.reply_text = Dlg::TlkIndex{4};
  t.journal_entry = std::pair{Dlg::journal_kind::SolvedJournal, Dlg::tlk_string(Dlg::TlkIndex{5})};
  t.transition_trigger = "True()";
  t.transition_action = "X()";
  t.next_target = Dlg::Absolute{"BAR", 3};
  Dlg::trans_ptr d = Dlg::duplicate_trans(t);
  EXPECT_EQ(*d, t);
  d->transition_flags = 0;
  EXPECT_EQ(t.transition_flags, 512);  // a new record
  // A default transition already has Exit as its target, so the two are equal.
  EXPECT_EQ(*Dlg::make_trans_of_next(Dlg::Exit{}), Dlg::trans{});
}
