// Tpwork: the installer's own texts.
//
// Every question the installer asks and every result it lists at the end of
// a run is a translation string numbered -1000 to -1033. The installer adds
// its English texts to the top translation frame before it loads a mod's
// TRA files, so a mod that defines one of these numbers shows its own text
// instead, for the rest of that mod's handling. Texts are looked up when
// they are shown.
#pragma once

#include <string>

#include "core/load.h"

namespace Tpwork {

// The numbers of the texts, by what they are for.
namespace text {
inline constexpr int mod_has = -1000;             // "The %TP2_FILE_NAME% mod has"
inline constexpr int distinct_components = -1001;
inline constexpr int ask_not_installed = -1002;   // first global question
inline constexpr int ask_installed = -1003;       // second global question
inline constexpr int please_email = -1004;
inline constexpr int email_to = -1005;
inline constexpr int install_component = -1006;   // "Install Component ["
inline constexpr int question_installed = -1007;
inline constexpr int question_not_installed = -1008;
inline constexpr int search_prompt = -1009;
inline constexpr int reinstalling = -1010;
inline constexpr int reinstalling_component = -1011;
inline constexpr int reinstalling_language = -1012;
inline constexpr int removing_old = -1013;
inline constexpr int removing_old_first = -1014;
inline constexpr int removed_old = -1015;
inline constexpr int installing = -1016;
inline constexpr int error_installing = -1017;
inline constexpr int rolling_back = -1018;
inline constexpr int installed = -1019;           // result: success
inline constexpr int skipping = -1020;
inline constexpr int removing = -1021;
inline constexpr int component_number = -1022;    // "] (component #"
inline constexpr int close_parenthesis = -1023;
inline constexpr int removed = -1024;
inline constexpr int sub_installed = -1025;       // subcomponent menus
inline constexpr int sub_not_installed = -1026;
inline constexpr int currently_installed = -1027;
inline constexpr int display_group = -1028;       // GROUP menus
inline constexpr int display_group_answers = -1029;
inline constexpr int sub_forced_not_installed = -1030;
inline constexpr int sub_forced_installed = -1031;
inline constexpr int not_installed = -1032;       // result: failure
inline constexpr int installed_with_warnings = -1033;
}  // namespace text

// Adds the 34 English texts, -1000 first, to the top translation frame.
void init_default_strings();
// Adds one entry (number, literal text) to the top translation frame; it
// shadows an earlier entry of that number.
void add(int number, const std::string& text);
// The text of translation number `number` as it is shown; Not_found (after
// its ERROR line) when no frame defines it.
std::string get_trans(const Load::game& g, int number);

}  // namespace Tpwork
