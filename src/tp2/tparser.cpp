/*
 * Runs a source through two grammars in turn and undoes the string changes of an attempt that
 * fails. The three parse_*_file functions hand a pair of entry functions to two_attempts, which
 * takes a String_state_mark before an attempt and restores it on any exception. The GLR entries go
 * through parse, which ties a tLexer to the buffer, and then take the expected alternative out of
 * the result variant. Both attempts work on the same string state in Dc, so a mark has to be taken
 * before its parse starts.
 */
#include "tp2/tparser.h"

#include <utility>

#include "core/errors.h"
#include "core/load.h"
#include "scripts/dc.h"
#include "tp2/glr/glr.h"
#include "tp2/tlexer.h"
#include "tp2/toldparser.h"
#include "tp2/trealparser.h"

namespace Tparser {

// ---------------------------------------------------------------------------
// The GLR lexer object

void tLexer::getToken() {
  // The kind is read before the switch moves the texts out of t.
  Tlexer::token t = Tlexer::initial(*lexbuf_);
  tokType = Tlexer::tokenKind(t);
  switch (t.k) {
    case Tlexer::kind::SOUND:
    case Tlexer::kind::STRING: sval = Semval::value::make<std::string>(std::move(t.text)); break;
    case Tlexer::kind::INLINED_FILE:
      sval = Semval::value::make<std::pair<std::string, std::string>>(std::move(t.text), std::move(t.contents));
      break;
    case Tlexer::kind::STRING_REF:
    case Tlexer::kind::TRANS_REF:
    case Tlexer::kind::FORCED_STRING_REF: sval = Semval::value::of_int(t.number); break;
    // A token without a payload clears sval, so the text or number of the token before it does not
    // linger.
    default: sval = Semval::value();
  }
}

std::string tLexer::tokenDesc() { return tokenKindDesc(tokType); }

std::string tLexer::tokenKindDesc(int kind) { return std::string(Tlexer::tokenKindDesc(kind)); }

// ---------------------------------------------------------------------------
// The GLR parse

Tp::tp_parse_result parse(parse_kind kind, Lexbuf& lb) {
  // parse_kind counts from 1, so tpa_kind, which is 2, picks start[1], START_FROM_TPA. The array
  // must stay in the order of the enum.
  static constexpr Tlexer::kind start[] = {Tlexer::kind::START_FROM_TP, Tlexer::kind::START_FROM_TPA,
                                           Tlexer::kind::START_FROM_TPP};
  tLexer lexer;
  lexer.set_tok(static_cast<int>(start[kind - 1]));
  lexer.set_lex(lb);
  auto ps = Glr::makeGLR(Trealparser::tables(), Trealparser::user_actions());
  Semval::value result;
  // parse_error raises, so the result below is read only after a parse that succeeded.
  if (!Glr::glrParse(*ps, lexer, result)) Util::parse_error("GLR parse error");
  return result.get<Tp::tp_parse_result>();
}

Tp::tp_file tp_file(Lexbuf& lb) {
  Tp::tp_parse_result r = parse(tp2_kind, lb);
  if (auto* f = std::get_if<Tp::Tp2File>(&r)) return std::move(f->file);
  throw Failure("GLR internal");
}

Tp::list<Tp::tp_action> tpa_file(Lexbuf& lb) {
  Tp::tp_parse_result r = parse(tpa_kind, lb);
  if (auto* f = std::get_if<Tp::TpaFile>(&r)) return std::move(f->actions);
  throw Failure("GLR internal");
}

Tp::list<Tp::tp_patch> tpp_file(Lexbuf& lb) {
  Tp::tp_parse_result r = parse(tpp_kind, lb);
  if (auto* f = std::get_if<Tp::TppFile>(&r)) return std::move(f->patches);
  throw Failure("GLR internal");
}

// ---------------------------------------------------------------------------
// The two attempts

namespace {

// What a parse may change in the program's string state, taken before an
// attempt so that a failed one can be undone: the new-string queue, and the
// string tables of the game strings are resolved against with the records
// of their overwritten entries.
class String_state_mark {
 public:
  String_state_mark()
      : queue_(Dc::mark_new_strings()), game_(Dc::game_while_loading),
        sets_(game_ ? game_->str_sets.size() : 0), dialog_mod_(game_ && game_->dialog_mod),
        dialogf_mod_(game_ && game_->dialogf_mod) {}

  // Puts back what the attempt changed: every entry it overwrote, newest
  // change first, and the strings it queued.
  void restore() const {
    // The tables are rolled back only if the game seen at the mark is still the one being loaded.
    if (game_ && game_ == Dc::game_while_loading) {
      Load::game& g = *game_;
      // With 5 records at the mark and 7 now, two are undone. Newest first matters when one entry
      // was set twice: the older record is applied last and leaves the text from before the
      // attempt.
      while (g.str_sets.size() > sets_) {
        const Load::str_set& s = g.str_sets.front();
        // A negative index turns into a huge one here, so the bounds tests below skip it like one
        // past the end.
        const auto i = static_cast<std::size_t>(s.index);
        if (i < g.dialog.size()) g.dialog[i] = s.male;
        if (g.dialogf && i < g.dialogf->size()) (*g.dialogf)[i] = s.female;
        g.str_sets.pop_front();
      }
      g.dialog_mod = dialog_mod_;
      g.dialogf_mod = dialogf_mod_;
    }
    Dc::forget_new_strings_since(queue_);
  }

 private:
  Dc::new_strings_mark queue_;
  // Null when no game is being loaded. It must stay declared before sets_ and the flags, whose
  // initialisers read it.
  Load::game* game_;
  std::size_t sets_;
  bool dialog_mod_, dialogf_mod_;
};

// Both return statements must deduce the same type, so the two entry functions of a pair have to
// produce the same kind of tree.
template <class Lalr, class Glr>
auto two_attempts(const Util::parse_source& src, const std::string& label, Lalr lalr, Glr glr) {
  {
    String_state_mark mark;
    try {
      return Util::parse_file(false, src, label, lalr);
    } catch (...) {
      // Whatever went wrong, the GLR grammar decides.
      mark.restore();
    }
  }
  String_state_mark mark;
  try {
    return Util::parse_file(true, src, label, glr);
  } catch (...) {
    mark.restore();
    throw;
  }
}

}  // namespace

Tp::tp_file parse_tp2_file(const Util::parse_source& src) {
  return two_attempts(src, "Parsing TP2 files", Toldparser::tp_file, tp_file);
}

Tp::list<Tp::tp_action> parse_tpa_file(const Util::parse_source& src) {
  return two_attempts(src, "Parsing TPA files", Toldparser::tph_file, tpa_file);
}

Tp::list<Tp::tp_patch> parse_tpp_file(const Util::parse_source& src) {
  return two_attempts(src, "Parsing TPP files", Toldparser::tpp_file, tpp_file);
}

}  // namespace Tparser
