// TP2 generation fed damaged game files: every file is either written out
// or refused with one "Error automating" line, never a crash, a runaway
// allocation or a long stall.

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "game_files.h"
#include "installer/automate.h"
#include "robustness.h"

namespace {

TEST(Robustness, AutomateOverDamagedFiles) {
  Log_capture quiet;
  ::Test::Temp_dir dir;
  Load::game g;
  for (int i = 0; i < 8; ++i) g.dialog.push_back(Gen::entry("text " + std::to_string(i), i % 2 ? "SND" : ""));
  g.dialogf = g.dialog;
  std::size_t written = 0;
  const Load::printer out = [&](const std::string& text) { written += text.size(); };
  const Automate::settings s{g, 0, out};

  struct Sample {
    std::string name;
    std::string bytes;
    std::int64_t fields_end;  // fields are overwritten below this offset
  };
  const std::vector<Sample> samples = {
      {"A.ITM", Gen::itm({1, 2, 3, 4}, {Gen::effect_block(139, 5), Gen::effect_block(12, 6)}), 120},
      {"A.SPL", Gen::spl({1, 2, 3, 4}, {Gen::effect_block(139, 5)}, 200), 120},
      {"A.ARE", Gen::are("AREAV1.0", 3, 200, 800, {1, 2, 3}), 120},
      {"B.ARE", Gen::are("AREAV9.1", 2, 300, 800, {4, 5}), 120},
      {"A.CRE", Gen::cre({{8, 1}, {12, 2}, {164, 3}, {560, 4}}), 600},
      {"A.STO", Gen::sto(1, 2), 20},
      {"A.EFF", Gen::eff(139, 3), 40},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    const std::string path = dir / sample.name;
    ::Test::Robust::Options o;
    o.field_end = sample.fields_end;
    o.random_cases = 800;
    ::Test::Robust::expect_robust(
        sample.bytes,
        [&](const std::string& bytes) {
          ::Test::write_file(path, bytes);
          Automate::process(path, sample.name, s);
        },
        o);
  }
  EXPECT_GT(written, 0u);
}

}  // namespace
