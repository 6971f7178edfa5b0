// Parsing TP2 texts the three ways the tests need: with the LALR grammar
// alone, with the GLR grammar alone, and through the driver (the silent
// LALR attempt, then the GLR grammar), each with what it printed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../core/capture.h"
#include "core/errors.h"
#include "core/util_parse.h"
#include "tp2/toldparser.h"
#include "tp2/tp.h"
#include "tp2/tparser.h"

namespace Parse_test {

// What a file is: a TP2 file, a TPA (or TPH) file, a TPP file. Its name in
// messages is t.tp2, t.tpa or t.tpp.
enum class file_kind { tp2, tpa, tpp };

// The tree's canonical dump, or the printed form of the error; and
// everything the parse wrote on the standard output (the console loggers
// and the GLR engine's report).
struct Outcome {
  std::string tree;
  std::string error;
  std::string out;
};

inline std::string name_of(file_kind k) {
  return k == file_kind::tp2 ? "t.tp2" : k == file_kind::tpa ? "t.tpa" : "t.tpp";
}

template <class F>
Outcome capture(F&& f) {
  Outcome o;
  Test::Capture_stdout cap;
  try {
    o.tree = f();
  } catch (const std::exception& e) {
    o.error = printed_error(e);
  }
  o.out = cap.text();
  return o;
}

// The LALR grammar alone, reports off (as the driver's first attempt).
inline Outcome lalr(file_kind k, const std::string& text) {
  auto src = Util::String(name_of(k), text);
  return capture([&] {
    switch (k) {
      case file_kind::tp2: return Tp::dump(Util::parse_file(false, src, "Parsing TP2 files", Toldparser::tp_file));
      case file_kind::tpa: return Tp::dump(Util::parse_file(false, src, "Parsing TPA files", Toldparser::tph_file));
      default: return Tp::dump(Util::parse_file(false, src, "Parsing TPP files", Toldparser::tpp_file));
    }
  });
}

// The GLR grammar alone, reports on (as the driver's second attempt).
inline Outcome glr(file_kind k, const std::string& text) {
  auto src = Util::String(name_of(k), text);
  return capture([&] {
    switch (k) {
      case file_kind::tp2: return Tp::dump(Util::parse_file(true, src, "Parsing TP2 files", Tparser::tp_file));
      case file_kind::tpa: return Tp::dump(Util::parse_file(true, src, "Parsing TPA files", Tparser::tpa_file));
      default: return Tp::dump(Util::parse_file(true, src, "Parsing TPP files", Tparser::tpp_file));
    }
  });
}

// The driver.
inline Outcome parse(file_kind k, const std::string& text) {
  auto src = Util::String(name_of(k), text);
  return capture([&] {
    switch (k) {
      case file_kind::tp2: return Tp::dump(Tparser::parse_tp2_file(src));
      case file_kind::tpa: return Tp::dump(Tparser::parse_tpa_file(src));
      default: return Tp::dump(Tparser::parse_tpp_file(src));
    }
  });
}

}  // namespace Parse_test
