// The small constructors of tree values that the grammars and the
// interpreter share.

#include "tp2/tp.h"

namespace Tp {

Dlg::tlk_string make_lse_internal(std::string male, std::string male_sound, std::string female,
                                  std::string female_sound) {
  return Dlg::LocalString{
      Tlk::lse{std::move(male), std::move(male_sound), std::move(female), std::move(female_sound)}};
}

Dlg::tlk_string get_lse(std::string text) {
  // The copy must come before the call: argument evaluation order is unspecified, so copying
  // inside it could read text already moved from.
  std::string female = text;
  return make_lse_internal(std::move(text), {}, std::move(female), {});
}

// The digits stay text: "007" becomes an Atom around Plain "007", zeros kept, and nothing is
// converted here.
tp_pe get_pe_int(std::string text) { return pe::Atom{get_pe_string(std::move(text))}; }

tp_pe_str get_pe_string(std::string text) { return str::Plain{std::move(text)}; }

tp_pe_tlk_str get_pe_tlk_string(std::string text) {
  return tlk::PeString{get_pe_string(std::move(text))};
}

}  // namespace Tp
