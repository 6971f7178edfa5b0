// What the engine tests share: a lexer over a list of tokens, and grammar
// hooks that record what the engine asked of them.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tp2/glr/glr.h"

namespace Glr_test {

// Tokens given in advance; after them the end of input (terminal 0).
class token_lexer : public Lexerint::lexer_interface {
 public:
  token_lexer(std::vector<std::pair<int, Semval::value>> tokens, std::span<const char* const> descriptions)
      : tokens_(std::move(tokens)), desc_(descriptions) {}
  // Terminals without values.
  token_lexer(const std::vector<int>& kinds, std::span<const char* const> descriptions) : desc_(descriptions) {
    for (int k : kinds) tokens_.push_back({k, Semval::value()});
  }

  void getToken() override {
    reads++;
    if (next_ < tokens_.size()) {
      tokType = tokens_[next_].first;
      sval = tokens_[next_].second;
      next_++;
    } else {
      tokType = 0;
      sval = Semval::value();
    }
  }
  std::string tokenDesc() override { return std::string(desc_[tokType]) + " (token " + std::to_string(next_) + ")"; }
  std::string tokenKindDesc(int kind) override { return desc_[kind]; }

  int reads = 0;

 private:
  std::vector<std::pair<int, Semval::value>> tokens_;
  std::size_t next_ = 0;
  std::span<const char* const> desc_;
};

// The log of what the grammar's actions and hooks saw, one entry per call.
inline std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

inline std::string text_of(const Semval::value& v) {
  if (v.is_unit()) return "()";
  if (v.is_int()) return std::to_string(v.as_int());
  if (v.holds<std::string>()) return v.get<std::string>();
  return "?";
}

// Table actions whose hooks record their calls: merges always, dropped
// nonterminal values when asked; a duplicated value of terminal
// `copy_terminal` is a new text "copy of ...", so a duplicate can be told
// from the original.
class recording_actions : public Useract::table_actions {
 public:
  using table_actions::table_actions;
  Semval::value duplicateTerminalValue(int t, const Semval::value& v) override {
    if (t != copy_terminal || !v.holds<std::string>()) return table_actions::duplicateTerminalValue(t, v);
    duplicates++;
    return Semval::value::make<std::string>("copy of " + v.get<std::string>());
  }
  void deallocateNontermValue(int nt, const Semval::value& v) override {
    if (log_deallocations) calls().push_back("deallocate " + nonterminalName(nt) + " " + text_of(v));
  }
  Semval::value mergeAlternativeParses(int nt, const Semval::value& a, const Semval::value& b) override {
    calls().push_back("merge " + nonterminalName(nt) + " " + text_of(a) + " | " + text_of(b));
    return a;
  }
  int copy_terminal = -1;
  bool log_deallocations = false;
  int duplicates = 0;
};

}  // namespace Glr_test
