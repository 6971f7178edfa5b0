// Scriptlex: the lexer rules that the IDS, BCS and BAF lexers share.
#pragma once

#include <string>

#include "core/lexbuf.h"

namespace Scriptlex {
// The rest of a block comment after its "/*"; comments nest. The end of
// input inside fails with "unterminated comment".
void block_comment(Lexbuf& lb);
// Skips the rest of the line with its line feed; false at the end of input.
bool rest_of_line(Lexbuf& lb);
// The text of a "~~~~~" string after its opening delimiter, up to the next
// "~~~~~" (line feeds included). The end of input inside fails with
// "unterminated ~~~~~ string".
std::string long_string(Lexbuf& lb);
}  // namespace Scriptlex
