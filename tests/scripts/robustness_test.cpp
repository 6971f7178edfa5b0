// IDS texts, damaged: truncations, byte damage, and the language's own
// punctuation inserted or text removed at random. Every damaged text must
// parse or fail with the program's errors, and leave no parse open.
#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "robustness.h"
#include "scripts/ids.h"
#include "scripts/idslexer.h"
#include "scripts/idsparser.h"

using namespace std::string_literals;

namespace {

const std::string sample_ids =
    "IDS V1.0\n"
    "// a comment line\n"
    "0 NONE\n"
    "1 ANY /* a block\n comment */\n"
    "0x10 HEX\n"
    "-1 NEGATIVE\n"
    "2\n"
    "12 Action(O:Object*,I:Count*Stats,S:Name*,P:Point*,A:Action*)\n"
    "13 Trigger(I:Value*,O:Target*EA)\n";

// The text's own tokens and the characters that end or start them.
const char* const pieces[] = {"(",  ")",  ",",  "*",    ":",     "/*",         "*/", "//", "\n",
                              "\r", "0x", "-",  "\"",   "\0",    "99999999999", " ",  "I:", "O:X*",
                              "\t", "~",  "%",  "\xff", "IDS ", "0x7FFFFFFF", "()", "*)"};

std::vector<::Test::Robust::Damaged> text_damage(const std::string& valid, int count) {
  std::vector<::Test::Robust::Damaged> out;
  ::Test::Robust::Rng rng(0x1d5);
  for (int c = 0; c < count; ++c) {
    std::string t = valid;
    std::string what = Util::sprintf("text case %d:", c);
    const int changes = 1 + static_cast<int>(rng.below(3));
    for (int k = 0; k < changes; ++k) {
      const std::size_t at = static_cast<std::size_t>(rng.below(t.size() + 1));
      if (rng.below(3) == 0 && at < t.size()) {
        const std::size_t n = 1 + static_cast<std::size_t>(rng.below(8));
        t.erase(at, n);
        what += Util::sprintf(" %d bytes removed at %d;", n, at);
      } else {
        const std::size_t which = static_cast<std::size_t>(rng.below(std::size(pieces)));
        const std::string p = which == 13 ? "\0"s : std::string(pieces[which]);
        t.insert(at, p);
        what += Util::sprintf(" piece %d inserted at %d;", which, at);
      }
    }
    out.push_back({std::move(t), std::move(what)});
  }
  return out;
}

void parse_ids(const std::string& text) {
  for (bool second : {false, true}) {
    Parsing::lexer lex = second ? Parsing::lexer(Idslexer2::initial) : Parsing::lexer(Idslexer::initial);
    try {
      Util::parse_file(true, Util::String("damaged.ids", text), "parsing .ids files",
                       [&](Lexbuf& lb) { return Idsparser::ids_file(lex, lb); });
    } catch (const Varnu_error&) {
    }
    // A failed parse must not leave its context behind for the next one.
    if (Util::context_depth() != 0 || Parsing::depth() != 0)
      throw std::logic_error(Util::sprintf("parse left open: %d contexts, %d parsers", Util::context_depth(),
                                           Parsing::depth()));
  }
}

TEST(Robustness, Ids) {
  Log_capture log;
  Util::report_input_errors = true;
  ASSERT_NO_THROW(parse_ids(sample_ids));
  ::Test::Robust::Options o;
  o.random_cases = 1500;
  o.field_step = 3;
  ::Test::Robust::expect_robust_on(::Test::Robust::damaged_forms(sample_ids, o), parse_ids, o);
  ::Test::Robust::expect_robust_on(text_damage(sample_ids, 3000), parse_ids, o);
}

}  // namespace
