// The TP2 parse driver fed damaged mod files: truncations, bytes set to odd
// values and pieces of TP2 syntax dropped in anywhere. Each must parse or
// fail with one of the program's own errors, leave no parse context or
// parser open, and leave the string state as it was when it fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/capture.h"
#include "../core/log_capture.h"
#include "../scripts/dc_fixture.h"
#include "core/parsing.h"
#include "robustness.h"
#include "tp2/tparser.h"

namespace {

const std::string sample_tp2 = R"(BACKUP ~rb/backup~ AUTHOR ~me~
VERSION ~1~
ALWAYS OUTER_SET x = 1 END
LANGUAGE ~English~ ~english~ ~rb/english.tra~
BEGIN ~One~ SUBCOMPONENT ~G~ ~x~ REQUIRE_PREDICATE x > 1 ~need~
COPY_EXISTING ~a.itm~ ~override~
  READ_LONG 0x64 off ELSE 0
  PATCH_IF off > 0 BEGIN WRITE_ASCII off ~NAME~ #8 END ELSE SAY 0x8 !3 ~forced~
  PRETTY_PRINT_2DA x = 5
  REPLACE_TEXTUALLY ~a~ ~b~ (3)
BUT_ONLY
COPY_RANDOM a b
STRING_SET ~1~ ~a~ ~2~ ~b~ ~3~ @4
ACTION_IF x BEGIN PRINT don't END ELSE ACTION_IF y BEGIN END
<<<<<<<< inline.tpa
PRINT ~in~
>>>>>>>>
)";

const std::vector<std::string> pieces = {
    "BEGIN", "END", "~", "~~~~~", "(", ")", "=", "+=", "ELSE", "THEN", "PATCH_IF", "ACTION_IF", "COPY_RANDOM",
    "@", "!", "#", "[", "]", "/*", "*/", "//", "<<<<<<<<", ">>>>>>>>", "\n", "\\", "'", "STRING_SET",
    "PRETTY_PRINT_2DA", "SUBCOMPONENT", "BACKUP", "AUTHOR", "LANGUAGE", "x", "1", "MODDER", "ABS"};

Load::game* game = nullptr;

void parse_damaged(const std::string& text) {
  const Tlk::tlk before = game->dialog;
  const std::size_t queued = Dc::strings_to_add.size(), sets = game->str_sets.size();
  try {
    Tparser::parse_tp2_file(Util::String("damaged.tp2", text));
  } catch (const Varnu_error&) {
    if (game->dialog != before || Dc::strings_to_add.size() != queued || game->str_sets.size() != sets)
      throw std::logic_error("a failed parse changed the string state");
  }
  if (Util::context_depth() != 0 || Parsing::depth() != 0)
    throw std::logic_error(Util::sprintf("parse left open: %d contexts, %d parsers", Util::context_depth(),
                                         Parsing::depth()));
}

}  // namespace

TEST(Robustness, Tp2Files) {
  Log_capture log;
  ::Test::Dc_state st;
  Tlk::tlk t;
  for (int i = 0; i < 10; i++) t.push_back(::Test::tlk_entry("entry " + std::to_string(i)));
  Load::game g = ::Test::string_game(t);
  Dc::game_while_loading = game = &g;
  ::Test::add_tra({{4, ::Test::literal("four")}});
  {
    ::Test::Capture_stdout quiet;  // its merge warnings
    ASSERT_NO_THROW(Tparser::parse_tp2_file(Util::String("sample.tp2", sample_tp2)));
  }
  ::Test::Robust::Options o;
  o.random_cases = 600;
  o.field_step = 11;
  ::Test::Robust::expect_robust_on(::Test::Robust::damaged_forms(sample_tp2, o), parse_damaged, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(sample_tp2, pieces, 1500), parse_damaged, o);
  Util::modder_mode = false;
}
