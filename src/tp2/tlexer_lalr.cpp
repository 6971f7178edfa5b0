// The LALR lexer's tokens in the LALR grammar's own numbering.

#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "tp2/tlexer.h"

namespace Toldlexer {

namespace {

using Tlexer::kind;

// The names of a NUL-separated name list, by index.
std::unordered_map<std::string_view, int> index_names(std::string_view list) {
  std::unordered_map<std::string_view, int> m;
  int i = 0;
  while (!list.empty()) {
    std::size_t n = list.find('\0');
    // A repeated name keeps its first index, since emplace doesn't overwrite, yet still uses up a
    // number. "A\0B\0" gives A=0 and B=1, and the final NUL adds no empty entry.
    m.emplace(list.substr(0, n), i++);
    if (n == std::string_view::npos) break;
    list.remove_prefix(n + 1);
  }
  return m;
}

// The keyword kinds the LALR lexer can deliver: those of its word table and
// the symbols, which both lexers read alike. The GLR grammar's newer
// keywords and the start pseudo-tokens never come from it.
bool lalr_kind(kind k) {
  switch (k) {
    case kind::START_FROM_TP:
    case kind::START_FROM_TPA:
    case kind::START_FROM_TPP:
    case kind::ABS:
    case kind::ACTION_DEFINE_ASSOCIATIVE_ARRAY:
    case kind::BUFFER_LENGTH:
    case kind::COMPRESS_INTO_FILE:
    case kind::COMPRESS_INTO_VAR:
    case kind::COMPRESS_REPLACE_FILE:
    case kind::DECOMPRESS_INTO_FILE:
    case kind::DECOMPRESS_INTO_VAR:
    case kind::DECOMPRESS_REPLACE_FILE:
    case kind::ENGINE_IS:
    case kind::READ_SLONG:
    case kind::REMOVE_2DA_ROW:
    case kind::REMOVE_CRE_EFFECTS:
    case kind::REMOVE_CRE_ITEMS:
    case kind::REMOVE_KNOWN_SPELLS:
    case kind::REMOVE_MEMORIZED_SPELLS:
    case kind::SET_BG2_PROFICIENCY:
    case kind::SPRINTF:
    case kind::STRING_LENGTH:
    case kind::VERSION: return false;
    // A kind not listed above counts as deliverable, so the constructor throws if the grammar has
    // no token of that name.
    default: return true;
  }
}

}  // namespace

// Matches kinds to grammar tokens by name once, so that translate needs only an array lookup and a
// missing name fails here, before any token is read.
lalr_lexer::lalr_lexer(const Parsing::grammar_data& g) {
  auto consts = index_names(g.names_const);
  auto blocks = index_names(g.names_block);
  // The loop stops at this kind; one declared after it would get no entry in index_.
  constexpr int last = static_cast<int>(kind::IF_FILE_EXISTS);
  for (int i = 0; i <= last; i++) {
    kind k = static_cast<kind>(i);
    // Zero is a valid index, so -1 marks the kinds that translate must refuse.
    index_[i] = -1;
    if (!lalr_kind(k)) continue;
    // Both lists count from 0, so an index is meaningful only together with the flag translate
    // puts in the token. has_value must therefore agree with the switch there.
    auto& names = Tlexer::has_value(k) ? blocks : consts;
    auto it = names.find(Tlexer::kind_name(k));
    if (it == names.end())
      throw Failure("the LALR grammar " + std::string(g.name) + " has no token " +
                    std::string(Tlexer::kind_name(k)));
    index_[i] = it->second;
  }
}

Parsing::token lalr_lexer::translate(Tlexer::token&& t) const {
  int i = index_[static_cast<int>(t.k)];
  // Refused kinds throw before any text is moved out of the token.
  if (i < 0) throw Failure("the LALR grammar has no token " + std::string(Tlexer::kind_name(t.k)));
  switch (t.k) {
    case kind::SOUND:
    case kind::STRING: return Parsing::token{i, true, Parsing::value(std::move(t.text))};
    case kind::STRING_REF:
    case kind::TRANS_REF:
    case kind::FORCED_STRING_REF: return Parsing::token{i, true, Parsing::value(int{t.number})};
    case kind::INLINED_FILE:
      return Parsing::token{i, true,
                            Parsing::value(std::pair<std::string, std::string>(
                                std::move(t.text), std::move(t.contents)))};
    // A value-carrying kind without a case above would land here and send its names_block index as
    // a constant's.
    default: return Parsing::token{i, false, Parsing::value()};
  }
}

Parsing::token lalr_lexer::operator()(Lexbuf& lb) const { return translate(initial(lb)); }

}  // namespace Toldlexer
