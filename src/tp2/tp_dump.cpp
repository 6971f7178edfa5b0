// The canonical text of a tree: one line per node, children indented under
// their parent, each field in declaration order. A node's plain fields
// (flags, numbers, texts) stand on its own line as name=value; its nodes,
// records and lists follow as lines of their own, labelled with the field's
// name. Texts are quoted with C escapes, so every tree has one text and
// every text one tree.

#include <functional>
#include <initializer_list>

#include "core/util.h"
#include "tp2/tp.h"

namespace Tp {

namespace {

// Builds the text line by line from nested open, scalar and close calls. A line's newline is held
// back after open, so plain fields can still be added to it, and the next open or close ends the
// line. The calls must balance: one close for each open, with the scalars of a node coming before
// its first child.
class D {
 public:
  // The text so far. It is public so that dump_of can move it out at the end. While pending_ is
  // true its tail is an unfinished head line without a newline.
  std::string out;

  // Starts a line for a node or value and makes it the parent of what is opened before the
  // matching close. With depth_ 1, label "left" and head "One" the line is two spaces and then
  // left: One. An empty label, as used for the root, leaves just the head.
  void open(std::string_view label, std::string_view head) {
    // The parent's head line may still be waiting for its newline. It has to end before the indent
    // is written, or this child would land on the parent's line.
    flush();
    // Two spaces for each open ancestor. depth_ must not be negative here: the cast would turn it
    // into a huge count and append would throw.
    out.append(2 * static_cast<std::size_t>(depth_), ' ');
    // The label "-" marks an element of a list or array and is written without a colon, so an
    // element reads - "a" where a field reads name: "a".
    if (label == "-") {
      out += "- ";
    } else if (!label.empty()) {
      out += label;
      out += ": ";
    }
    out += head;
    // The newline is left out for now, since scalar may still have to extend this line. A leaf
    // gets it from its own close, a parent from the open of its first child.
    pending_ = true;
    depth_++;
  }
  // Appends to the end of out without looking at pending_, so it is right only between a node's
  // open and its first child. After a child the tail is a finished line, and the value would start
  // a stray line. The value must already be in its final form, quoted if it is a text. An empty
  // name gives the bare value with no equals sign.
  void scalar(std::string_view name, const std::string& v) {
    out += ' ';
    if (!name.empty()) {
      out += name;
      out += '=';
    }
    out += v;
  }
  // Ends the node. For a leaf this writes the newline of its head line. After children the last
  // child's close has already done so, flush does nothing and no blank line appears.
  void close() {
    flush();
    depth_--;
  }

 private:
  // Writes the owed newline at most once and clears the flag, so open and close can both call it
  // without knowing whether the other already has.
  void flush() {
    if (pending_) out += '\n';
    pending_ = false;
  }
  // Number of nodes opened and not yet closed, which is also the indent level of the next line. It
  // is back at 0 when a whole tree is written.
  int depth_ = 0;
  // True from open until the newline of that head line is written.
  bool pending_ = false;
};

// Puts a text in double quotes and escapes what would break the format. Line breaks become \n or
// \r, so a text with several lines still takes one line of the dump, and an inner quote or
// backslash cannot be taken for the end of the text. An empty text gives two quotes, which keeps
// it apart from an unset value.
std::string quote(const std::string& s) {
  std::string r = "\"";
  for (char ch : s) {
    // char may be signed. Without this cast the byte 0xE9 would be compared as -23, and the number
    // handed to the format would be negative too.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': r += "\\\\"; break;
      case '"': r += "\\\""; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default:
        // Bytes from 0x20 to 0x7E are copied as they are. The rest become \x and two upper-case
        // hex digits, so the dump is plain ASCII whatever encoding the text has: the UTF-8 bytes
        // of an accented e come out as \xC3\xA9. A reader must take exactly two digits, because a
        // following letter such as a could pass for a third.
        if (c < 0x20 || c >= 0x7F)
          r += Util::sprintf("\\x%02X", static_cast<int>(c));
        else
          r += ch;
    }
  }
  return r + "\"";
}

// The scalar_text overloads give the one-line form of a plain value, used by f for fields and by
// put for pairs. Pass values of the exact types listed: a string literal would convert to bool
// before it converts to std::string and come out as true.
std::string scalar_text(bool b) { return b ? "true" : "false"; }
std::string scalar_text(int i) { return std::to_string(i); }
std::string scalar_text(const std::string& s) { return quote(s); }
// The test asks whether a value is present, not whether it is true, so the three states stay
// apart: none when unset, false when set to false, true when set to true.
std::string scalar_text(const std::optional<bool>& b) { return b ? scalar_text(*b) : "none"; }
// An unset text gives none without quotes, while a text that happens to be the word none is
// written with quotes. The two therefore cannot be confused.
std::string scalar_text(const std::optional<std::string>& s) { return s ? quote(*s) : "none"; }
// The style is written as its bare name, without the quotes that a text would get.
std::string scalar_text(Load::script_style s) { return Load::name_of_script_style(s); }

// Tells which types fit on a node's head line. The match is exact, with no conversions, so an
// unsigned number or some other enum does not count as plain and is sent to put. A new plain type
// needs an entry here as well as a scalar_text overload; with the overload alone, f would still
// take the put branch.
template <class T>
constexpr bool is_scalar =
    std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::optional<bool>> || std::is_same_v<T, std::optional<std::string>> ||
    std::is_same_v<T, Load::script_style>;

// One field of a node: its text when it is plain, else how to write it.
struct F {
  // A view, not a copy. The callers in this document pass string literals, which outlive the node
  // call.
  std::string_view name;
  // Chooses which of the two members below is filled: text when true, child when false. Calling
  // child on a plain field would throw, as the function is empty.
  bool plain;
  std::string text;
  // Writes the field as lines of its own. It holds a reference to the field rather than a copy, so
  // an F must be used while its node is alive. The node calls below do so, as the field list is
  // built and used up within one expression.
  std::function<void(D&)> child;
};

// Writes one node: the head line with its plain fields, then a nested block for each other field.
// The put overloads for node types below are mostly tables that feed this function a head and a
// field list. With no fields, the result is the head alone on its line.
void node(D& d, std::string_view l, std::string_view name, std::initializer_list<F> fields) {
  d.open(l, name);
  // Plain fields go first, whatever their place in the list, because scalar can extend the head
  // line just until a child is opened. For the fields left (a node) and equal (a bool), in that
  // order, equal still stands on the head line and left follows below it.
  for (const F& x : fields)
    if (x.plain) d.scalar(x.name, x.text);
  // The second pass keeps the remaining fields in list order. Each child opens and closes its own
  // lines, so the depth on return is the same as before the call.
  for (const F& x : fields)
    if (!x.plain) x.child(d);
  d.close();
}

// The overloads are declared before the bodies because the types nest in one another: patches can
// hold actions and actions can hold patches, so no order of definitions would do. A new node type
// needs a line here, a body below, and a field entry in whichever node holds it.
void put(D& d, std::string_view l, const std::string& s);
void put(D& d, std::string_view l, const Dlg::tlk_string& s);
void put(D& d, std::string_view l, const tp_pe_str& x);
void put(D& d, std::string_view l, const tp_pe_tlk_str& x);
void put(D& d, std::string_view l, const tp_pe& x);
void put(D& d, std::string_view l, const tp_when& x);
void put(D& d, std::string_view l, const tp_local_decl& x);
void put(D& d, std::string_view l, const tp_patch& x);
void put(D& d, std::string_view l, const tp_action& x);
void put(D& d, std::string_view l, const tp_flag& x);
void put(D& d, std::string_view l, const tp_mod_flag& x);
void put(D& d, std::string_view l, const compress_target& x);
// Declared apart from the plain add_kit_spec overload because a kit can be held through a shared
// pointer. Both give the same text.
void put(D& d, std::string_view l, const std::shared_ptr<const add_kit_spec>& x);
// Containers are templates that call put again for their elements, so nested ones such as a list
// of lists of pairs need no overload of their own.
template <class T>
void put(D& d, std::string_view l, const list<T>& xs);
template <class T, std::size_t N>
void put(D& d, std::string_view l, const std::array<T, N>& xs);
template <class T>
void put(D& d, std::string_view l, const std::optional<T>& x);
template <class A, class B>
void put(D& d, std::string_view l, const std::pair<A, B>& x);
void put(D&, std::string_view, const str_reg&);
void put(D&, std::string_view, const cre_item_spec&);
void put(D&, std::string_view, const map_note_spec&);
void put(D&, std::string_view, const ReplaceFile&);
void put(D&, std::string_view, const IntoVar&);
void put(D&, std::string_view, const IntoFile&);
void put(D&, std::string_view, const copy_spec&);
void put(D&, std::string_view, const copy_large_spec&);
void put(D&, std::string_view, const add_music_spec&);
void put(D&, std::string_view, const add_projectile_spec&);
void put(D&, std::string_view, const add_kit_spec&);
void put(D&, std::string_view, const tp_lang&);
void put(D&, std::string_view, const tp_mod&);
void put(D&, std::string_view, const tp_file&);
void put(D&, std::string_view, const Tp2File&);
void put(D&, std::string_view, const TpaFile&);
void put(D&, std::string_view, const TppFile&);
void put(D&, std::string_view, const str::Plain&);
void put(D&, std::string_view, const str::EVALUATE_BUFFER&);
void put(D&, std::string_view, const str::LOWERCASE&);
void put(D&, std::string_view, const str::UPPERCASE&);
void put(D&, std::string_view, const str::DOLLARS&);
void put(D&, std::string_view, const tlk::TlkString&);
void put(D&, std::string_view, const tlk::PeString&);
void put(D&, std::string_view, const pe::One&);
void put(D&, std::string_view, const pe::BUFFER_LENGTH&);
void put(D&, std::string_view, const pe::Atom&);
void put(D&, std::string_view, const pe::STRING_COMPARE&);
void put(D&, std::string_view, const pe::STRING_MATCHES_REGEXP&);
void put(D&, std::string_view, const pe::NOT&);
void put(D&, std::string_view, const pe::PLUS&);
void put(D&, std::string_view, const pe::MINUS&);
void put(D&, std::string_view, const pe::TIMES&);
void put(D&, std::string_view, const pe::DIVIDE&);
void put(D&, std::string_view, const pe::TIMESTIMES&);
void put(D&, std::string_view, const pe::EQUALS&);
void put(D&, std::string_view, const pe::AND&);
void put(D&, std::string_view, const pe::OR&);
void put(D&, std::string_view, const pe::GT&);
void put(D&, std::string_view, const pe::GTE&);
void put(D&, std::string_view, const pe::LT&);
void put(D&, std::string_view, const pe::LTE&);
void put(D&, std::string_view, const pe::BAND&);
void put(D&, std::string_view, const pe::BOR&);
void put(D&, std::string_view, const pe::BNOT&);
void put(D&, std::string_view, const pe::BXOR&);
void put(D&, std::string_view, const pe::BLSL&);
void put(D&, std::string_view, const pe::BLSR&);
void put(D&, std::string_view, const pe::BASR&);
void put(D&, std::string_view, const pe::ABS&);
void put(D&, std::string_view, const pe::RANDOM&);
void put(D&, std::string_view, const pe::STRING_LENGTH&);
void put(D&, std::string_view, const pe::FILE_CONTAINS_EVALUATED&);
void put(D&, std::string_view, const pe::QUESTION&);
void put(D&, std::string_view, const pe::MOD_IS_INSTALLED&);
void put(D&, std::string_view, const pe::GAME_IS&);
void put(D&, std::string_view, const pe::VARIABLE_IS_SET&);
void put(D&, std::string_view, const pe::IDS_OF_SYMBOL&);
void put(D&, std::string_view, const pe::STATE_WHICH_SAYS&);
void put(D&, std::string_view, const pe::IS_AN_INT&);
void put(D&, std::string_view, const pe::FILE_MD5&);
void put(D&, std::string_view, const pe::FILE_EXISTS&);
void put(D&, std::string_view, const pe::FILE_IS_IN_COMPRESSED_BIF&);
void put(D&, std::string_view, const pe::FILE_EXISTS_IN_GAME&);
void put(D&, std::string_view, const pe::FILE_SIZE&);
void put(D&, std::string_view, const pe::FILE_CONTAINS&);
void put(D&, std::string_view, const when::BUT_ONLY_IF_IT_CHANGES&);
void put(D&, std::string_view, const when::IF&);
void put(D&, std::string_view, const when::UNLESS&);
void put(D&, std::string_view, const when::IF_SIZE_IS&);
void put(D&, std::string_view, const when::IF_EVAL&);
void put(D&, std::string_view, const local::LOCAL_SET&);
void put(D&, std::string_view, const local::LOCAL_SPRINT&);
void put(D&, std::string_view, const local::LOCAL_TEXT_SPRINT&);
void put(D&, std::string_view, const patch::PATCH_SILENT&);
void put(D&, std::string_view, const patch::PATCH_VERBOSE&);
void put(D&, std::string_view, const patch::REMOVE_KNOWN_SPELLS&);
void put(D&, std::string_view, const patch::REMOVE_MEMORIZED_SPELLS&);
void put(D&, std::string_view, const patch::REMOVE_CRE_EFFECTS&);
void put(D&, std::string_view, const patch::REMOVE_CRE_ITEMS&);
void put(D&, std::string_view, const patch::COMPILE_BAF_TO_BCS&);
void put(D&, std::string_view, const patch::DECOMPILE_BCS_TO_BAF&);
void put(D&, std::string_view, const patch::COMPILE_D_TO_DLG&);
void put(D&, std::string_view, const patch::DECOMPILE_DLG_TO_D&);
void put(D&, std::string_view, const patch::EVALUATE_BUFFER&);
void put(D&, std::string_view, const patch::PATCH_BASH_FOR&);
void put(D&, std::string_view, const patch::PATCH_CLEAR_ARRAY&);
void put(D&, std::string_view, const patch::PATCH_DEFINE_ARRAY&);
void put(D&, std::string_view, const patch::DEFINE_ASSOCIATIVE_ARRAY&);
void put(D&, std::string_view, const patch::PATCH_PHP_EACH&);
void put(D&, std::string_view, const patch::PATCH_FOR_EACH&);
void put(D&, std::string_view, const patch::SAY&);
void put(D&, std::string_view, const patch::SAY_EVALUATED&);
void put(D&, std::string_view, const patch::REPLACE&);
void put(D&, std::string_view, const patch::REPLACE_TEXTUALLY&);
void put(D&, std::string_view, const patch::REPLACE_EVALUATE&);
void put(D&, std::string_view, const patch::REPLACE_BCS_BLOCK&);
void put(D&, std::string_view, const patch::REPLACE_BCS_BLOCK_REGEXP&);
void put(D&, std::string_view, const patch::APPLY_BCS_PATCH&);
void put(D&, std::string_view, const patch::WRITE_BYTE&);
void put(D&, std::string_view, const patch::WRITE_SHORT&);
void put(D&, std::string_view, const patch::WRITE_LONG&);
void put(D&, std::string_view, const patch::GET_STRREF&);
void put(D&, std::string_view, const patch::READ_ASCII&);
void put(D&, std::string_view, const patch::READ_STRREF&);
void put(D&, std::string_view, const patch::READ_BYTE&);
void put(D&, std::string_view, const patch::READ_SBYTE&);
void put(D&, std::string_view, const patch::READ_SSHORT&);
void put(D&, std::string_view, const patch::READ_SHORT&);
void put(D&, std::string_view, const patch::READ_LONG&);
void put(D&, std::string_view, const patch::READ_SLONG&);
void put(D&, std::string_view, const patch::PATCH_READLN&);
void put(D&, std::string_view, const patch::GET_OFFSET_ARRAY&);
void put(D&, std::string_view, const patch::GET_OFFSET_ARRAY2&);
void put(D&, std::string_view, const patch::LAUNCH_PATCH_MACRO&);
void put(D&, std::string_view, const patch::ADD_KNOWN_SPELL&);
void put(D&, std::string_view, const patch::ADD_MEMORIZED_SPELL&);
void put(D&, std::string_view, const patch::READ_2DA_ENTRY&);
void put(D&, std::string_view, const patch::READ_2DA_ENTRIES_NOW&);
void put(D&, std::string_view, const patch::READ_2DA_ENTRY_FORMER&);
void put(D&, std::string_view, const patch::COUNT_2DA_ROWS&);
void put(D&, std::string_view, const patch::COUNT_2DA_COLS&);
void put(D&, std::string_view, const patch::COUNT_REGEXP_INSTANCES&);
void put(D&, std::string_view, const patch::DESCRIBE_ITEM&);
void put(D&, std::string_view, const patch::PATCH_PRINT&);
void put(D&, std::string_view, const patch::SPRINT&);
void put(D&, std::string_view, const patch::SPRINTF&);
void put(D&, std::string_view, const patch::TEXT_SPRINT&);
void put(D&, std::string_view, const patch::SPACES&);
void put(D&, std::string_view, const patch::QUOTE&);
void put(D&, std::string_view, const patch::TO_LOWER&);
void put(D&, std::string_view, const patch::TO_UPPER&);
void put(D&, std::string_view, const patch::SNPRINT&);
void put(D&, std::string_view, const patch::WRITE_ASCII&);
void put(D&, std::string_view, const patch::WRITE_ASCII_TERMINATED&);
void put(D&, std::string_view, const patch::INSERT_BYTES&);
void put(D&, std::string_view, const patch::DELETE_BYTES&);
void put(D&, std::string_view, const patch::SET&);
void put(D&, std::string_view, const patch::SET_IDS_SYMBOL_OF_INT&);
void put(D&, std::string_view, const patch::WHILE&);
void put(D&, std::string_view, const patch::FOR&);
void put(D&, std::string_view, const patch::PATCH_IF&);
void put(D&, std::string_view, const patch::PATCH_REINCLUDE&);
void put(D&, std::string_view, const patch::PATCH_INCLUDE&);
void put(D&, std::string_view, const patch::PATCH_RANDOM_SEED&);
void put(D&, std::string_view, const patch::INNER_ACTION&);
void put(D&, std::string_view, const patch::INNER_PATCH&);
void put(D&, std::string_view, const patch::INNER_PATCH_FILE&);
void put(D&, std::string_view, const patch::INNER_PATCH_SAVE&);
void put(D&, std::string_view, const patch::INSERT_2DA_ROW&);
void put(D&, std::string_view, const patch::SET_2DA_ENTRY&);
void put(D&, std::string_view, const patch::SET_2DA_ENTRY_LATER&);
void put(D&, std::string_view, const patch::SET_2DA_ENTRIES_NOW&);
void put(D&, std::string_view, const patch::REMOVE_2DA_ROW&);
void put(D&, std::string_view, const patch::PRETTY_PRINT_2DA&);
void put(D&, std::string_view, const patch::EDIT_SAV_FILE&);
void put(D&, std::string_view, const patch::ADD_MAP_NOTE&);
void put(D&, std::string_view, const patch::PATCH_GAM&);
void put(D&, std::string_view, const patch::ADD_CRE_ITEM&);
void put(D&, std::string_view, const patch::REPLACE_CRE_ITEM&);
void put(D&, std::string_view, const patch::ADD_STORE_ITEM&);
void put(D&, std::string_view, const patch::REMOVE_CRE_ITEM&);
void put(D&, std::string_view, const patch::SET_BG2_PROFICIENCY&);
void put(D&, std::string_view, const patch::REMOVE_KNOWN_SPELL&);
void put(D&, std::string_view, const patch::REMOVE_MEMORIZED_SPELL&);
void put(D&, std::string_view, const patch::REMOVE_STORE_ITEM&);
void put(D&, std::string_view, const patch::EXTEND_MOS&);
void put(D&, std::string_view, const patch::WRITE_FILE&);
void put(D&, std::string_view, const patch::APPEND_FILE&);
void put(D&, std::string_view, const patch::Decompress&);
void put(D&, std::string_view, const patch::Compress&);
void put(D&, std::string_view, const action::CLEAR_MEMORY&);
void put(D&, std::string_view, const action::CLEAR_IDS_MAP&);
void put(D&, std::string_view, const action::SILENT&);
void put(D&, std::string_view, const action::VERBOSE&);
void put(D&, std::string_view, const action::ACTION_BASH_FOR&);
void put(D&, std::string_view, const action::ACTION_DEFINE_ARRAY&);
void put(D&, std::string_view, const action::ACTION_PHP_EACH&);
void put(D&, std::string_view, const action::ACTION_FOR_EACH&);
void put(D&, std::string_view, const action::ACTION_READLN&);
void put(D&, std::string_view, const action::COPY_ALL_GAM_FILES&);
void put(D&, std::string_view, const action::COPY&);
void put(D&, std::string_view, const action::COPY_LARGE&);
void put(D&, std::string_view, const action::COPY_RANDOM&);
void put(D&, std::string_view, const action::RANDOM_SEED&);
void put(D&, std::string_view, const action::COMPILE&);
void put(D&, std::string_view, const action::LAUNCH_ACTION_MACRO&);
void put(D&, std::string_view, const action::REINCLUDE&);
void put(D&, std::string_view, const action::INCLUDE&);
void put(D&, std::string_view, const action::LOAD_TRA&);
void put(D&, std::string_view, const action::InlinedFile&);
void put(D&, std::string_view, const action::GET_FILE_ARRAY&);
void put(D&, std::string_view, const action::DEFINE_ACTION_MACRO&);
void put(D&, std::string_view, const action::DEFINE_PATCH_MACRO&);
void put(D&, std::string_view, const action::BIFF&);
void put(D&, std::string_view, const action::MKDIR&);
void put(D&, std::string_view, const action::OUTER_FOR&);
void put(D&, std::string_view, const action::OUTER_PATCH&);
void put(D&, std::string_view, const action::OUTER_PATCH_SAVE&);
void put(D&, std::string_view, const action::OUTER_SET&);
void put(D&, std::string_view, const action::OUTER_SPRINT&);
void put(D&, std::string_view, const action::OUTER_TEXT_SPRINT&);
void put(D&, std::string_view, const action::ACTION_DEFINE_ASSOCIATIVE_ARRAY&);
void put(D&, std::string_view, const action::OUTER_WHILE&);
void put(D&, std::string_view, const action::REQUIRE_FILE&);
void put(D&, std::string_view, const action::FORBID_FILE&);
void put(D&, std::string_view, const action::APPEND&);
void put(D&, std::string_view, const action::APPEND_COL&);
void put(D&, std::string_view, const action::SET_COL&);
void put(D&, std::string_view, const action::EXTEND_TOP&);
void put(D&, std::string_view, const action::EXTEND_BOTTOM&);
void put(D&, std::string_view, const action::AT_EXIT&);
void put(D&, std::string_view, const action::AT_INTERACTIVE_EXIT&);
void put(D&, std::string_view, const action::AT_UNINSTALL&);
void put(D&, std::string_view, const action::AT_INTERACTIVE_UNINSTALL&);
void put(D&, std::string_view, const action::AT_NOW&);
void put(D&, std::string_view, const action::AT_INTERACTIVE_NOW&);
void put(D&, std::string_view, const action::ADD_KIT&);
void put(D&, std::string_view, const action::COPY_KIT&);
void put(D&, std::string_view, const action::ADD_MUSIC&);
void put(D&, std::string_view, const action::ADD_PROJECTILE&);
void put(D&, std::string_view, const action::ADD_SPELL&);
void put(D&, std::string_view, const action::STRING_SET&);
void put(D&, std::string_view, const action::STRING_SET_EVALUATE&);
void put(D&, std::string_view, const action::STRING_SET_RANGE&);
void put(D&, std::string_view, const action::FAIL&);
void put(D&, std::string_view, const action::PRINT&);
void put(D&, std::string_view, const action::ACTION_IF&);
void put(D&, std::string_view, const action::UNINSTALL&);
void put(D&, std::string_view, const flag::ASK_EVERY_COMPONENT&);
void put(D&, std::string_view, const flag::VERSION&);
void put(D&, std::string_view, const flag::AUTO_TRA&);
void put(D&, std::string_view, const flag::NO_IF_EVAL_BUG&);
void put(D&, std::string_view, const flag::MENU_STYLE&);
void put(D&, std::string_view, const flag::ALWAYS&);
void put(D&, std::string_view, const flag::DEFINE_ACTION_MACRO&);
void put(D&, std::string_view, const flag::DEFINE_PATCH_MACRO&);
void put(D&, std::string_view, const flag::ALLOW_MISSING&);
void put(D&, std::string_view, const flag::SCRIPT_STYLE&);
void put(D&, std::string_view, const flag::LOAD&);
void put(D&, std::string_view, const flag::README&);
void put(D&, std::string_view, const mod_flag::NO_LOG_RECORD&);
void put(D&, std::string_view, const mod_flag::INSTALL_BY_DEFAULT&);
void put(D&, std::string_view, const mod_flag::DEPRECATED&);
void put(D&, std::string_view, const mod_flag::REQUIRE_COMPONENT&);
void put(D&, std::string_view, const mod_flag::FORBID_COMPONENT&);
void put(D&, std::string_view, const mod_flag::REQUIRE_PREDICATE&);
void put(D&, std::string_view, const mod_flag::SUBCOMPONENT&);
void put(D&, std::string_view, const mod_flag::DESIGNATED&);
void put(D&, std::string_view, const mod_flag::GROUP&);

// Turns one member into a field entry, sorting it by its static type. A plain value is converted
// to text at once. Another value is kept by reference and written later, when node reaches its
// second pass and calls child.
template <class T>
F f(std::string_view name, const T& v) {
  // The choice has to be made at compile time. With an ordinary if, both branches would have to
  // compile for each T, and scalar_text has no overload for nodes and lists. The lambda copies the
  // name view and refers to the member itself, so it stays valid after f returns, as long as the
  // member lives.
  if constexpr (is_scalar<T>)
    return F{name, true, scalar_text(v), {}};
  else
    return F{name, false, {}, [name, &v](D& d) { put(d, name, v); }};
}

// Used where a text stands on a line of its own, as an element of a list does: - "a.itm". A text
// that is a direct field of a node is plain and does not come through here.
void put(D& d, std::string_view l, const std::string& s) {
  d.open(l, quote(s));
  d.close();
}

// Writes a string in one of three forms that differ from their first character: a number after #,
// a number after @, or a node with the head LocalString. Index 12 under the label string reads
// string: #12, and reference 12 reads string: @12.
void put(D& d, std::string_view l, const Dlg::tlk_string& s) {
  if (auto* i = std::get_if<Dlg::TlkIndex>(&s)) {
    d.open(l, "#" + std::to_string(i->index));
    d.close();
  } else if (auto* t = std::get_if<Dlg::TransRef>(&s)) {
    d.open(l, "@" + std::to_string(t->number));
    d.close();
  } else {
    // By elimination the third alternative is held here; std::get would throw if it were something
    // else. The reference avoids copying the texts, and it remains valid because s outlives the
    // node call.
    const Tlk::lse& x = std::get<Dlg::LocalString>(s).text;
    // The labels are shorter than the member names, without the lse_ prefix. The labels are what
    // the dump shows, so changing one changes the text, while renaming a member does not.
    node(d, l, "LocalString",
         {f("male", x.lse_male), f("male_sound", x.lse_male_sound), f("female", x.lse_female),
          f("female_sound", x.lse_female_sound)});
  }
}

// Unwraps a node that can hold one of several types and calls the put overload for the type found.
// The label is passed on unchanged and nothing is written for the wrapper, so the dump shows PLUS
// and not a tp_pe line above it. Each type that visit can deliver needs its own put overload.
template <class N>
void put_node(D& d, std::string_view l, const N& n) {
  n.visit([&](const auto& x) { put(d, l, x); });
}

void put(D& d, std::string_view l, const tp_pe_str& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_pe_tlk_str& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_pe& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_when& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_local_decl& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_patch& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_action& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_flag& x) { put_node(d, l, x); }
void put(D& d, std::string_view l, const tp_mod_flag& x) { put_node(d, l, x); }
// This type is visited with std::visit where the wrappers above have a visit member of their own.
// The outcome is the same: the chosen target takes the label and no extra line appears.
void put(D& d, std::string_view l, const compress_target& x) {
  std::visit([&](const auto& t) { put(d, l, t); }, x);
}
// Follows the pointer without a test, so it must not be null. Sharing does not show in the dump: a
// kit referred to from two places is written out in full at both.
void put(D& d, std::string_view l, const std::shared_ptr<const add_kit_spec>& x) { put(d, l, *x); }

// Writes the element count as the head and then the elements in order, one level deeper. The texts
// a and b under the label files give files: [2], then - "a" and - "b". An empty list still gets
// its line, with [0], so it can be told from an unset optional, which reads none.
template <class T>
void put(D& d, std::string_view l, const list<T>& xs) {
  d.open(l, "[" + std::to_string(xs.size()) + "]");
  for (const T& x : xs) put(d, "-", x);
  d.close();
}

// Same form as a list, with the count taken from the type. An array and a list with equal elements
// therefore read the same.
template <class T, std::size_t N>
void put(D& d, std::string_view l, const std::array<T, N>& xs) {
  d.open(l, "[" + std::to_string(N) + "]");
  for (const T& x : xs) put(d, "-", x);
  d.close();
}

// A present value is written as if the optional were not there, under the same label. An absent
// one gets a line reading none, so the field does not vanish from the dump. Fields of type
// optional bool or optional text are plain and take the scalar_text route instead, which uses the
// same word.
template <class T>
void put(D& d, std::string_view l, const std::optional<T>& x) {
  if (x) {
    put(d, l, *x);
  } else {
    d.open(l, "none");
    d.close();
  }
}

// A pair of two plain values is kept short, on one line: ("a", 3). If either half is a node or a
// container, the pair becomes a node with the fields first and second.
template <class A, class B>
void put(D& d, std::string_view l, const std::pair<A, B>& x) {
  if constexpr (is_scalar<A> && is_scalar<B>) {
    d.open(l, "(" + scalar_text(x.first) + ", " + scalar_text(x.second) + ")");
    d.close();
  } else {
    // A plain half still goes on the head line, even when it is the second one. A node paired with
    // the number 3 gives pair second=3, with first: on the line below, so read the labels and not
    // the order.
    node(d, l, "pair", {f("first", x.first), f("second", x.second)});
  }
}

// The pattern followed by the node types from here on: the head is the type's name without its
// namespace, and the fields are listed by hand. A member left out of the list is silently missing
// from the dump, and two trees that differ in that member alone would then read the same.
void put(D& d, std::string_view l, const str_reg& x) {
  node(d, l, "str_reg",
       {f("folder", x.folder), f("exact_match", x.exact_match), f("pattern", x.pattern)});
}
void put(D& d, std::string_view l, const cre_item_spec& x) {
  node(d, l, "cre_item_spec",
       {f("item", x.item), f("charge1", x.charge1), f("charge2", x.charge2),
        f("charge3", x.charge3), f("flags", x.flags), f("slots", x.slots), f("equip", x.equip),
        f("one_handed", x.one_handed)});
}
// Here x is the parameter as well as one of the members, so x.x is the member x of the node.
void put(D& d, std::string_view l, const map_note_spec& x) {
  node(d, l, "map_note_spec", {f("x", x.x), f("y", x.y), f("text", x.text), f("colour", x.colour)});
}
// No fields, so the parameter has no name and the head says it all. An empty field list is valid:
// both passes in node do nothing and close ends the line.
void put(D& d, std::string_view l, const ReplaceFile&) { node(d, l, "ReplaceFile", {}); }
void put(D& d, std::string_view l, const IntoVar& x) { node(d, l, "IntoVar", {f("var", x.var)}); }
void put(D& d, std::string_view l, const IntoFile& x) {
  node(d, l, "IntoFile", {f("start", x.start), f("end", x.end)});
}
// The list mixes small settings with long nested parts. Plain members move up to the head line, so
// the settings can be read at once, before the files, patches and conditions that may run over
// many lines.
void put(D& d, std::string_view l, const copy_spec& x) {
  node(d, l, "copy_spec",
       {f("existing", x.existing), f("regexp", x.regexp), f("glob", x.glob), f("files", x.files),
        f("patches", x.patches), f("conditions", x.conditions), f("backup", x.backup),
        f("defer_write", x.defer_write), f("inlined", x.inlined)});
}
void put(D& d, std::string_view l, const copy_large_spec& x) {
  node(d, l, "copy_large_spec", {f("glob", x.glob), f("files", x.files), f("backup", x.backup)});
}
void put(D& d, std::string_view l, const add_music_spec& x) {
  node(d, l, "add_music_spec", {f("music_name", x.music_name), f("music_file", x.music_file)});
}
void put(D& d, std::string_view l, const add_projectile_spec& x) {
  node(d, l, "add_projectile_spec", {f("projectile_file", x.projectile_file)});
}
// Also reached through the shared pointer overload above. The many members differ by just a few
// letters in their names, so check label and member together when editing: f("abclsmod",
// x.abclasrq) would compile and give a wrong dump without warning.
void put(D& d, std::string_view l, const add_kit_spec& x) {
  node(d, l, "add_kit_spec",
       {f("kit_name", x.kit_name), f("clasweap", x.clasweap), f("weapprof", x.weapprof),
        f("abclasrq", x.abclasrq), f("abclsmod", x.abclsmod), f("abdcdsrq", x.abdcdsrq),
        f("abdcscrq", x.abdcscrq), f("dualclas", x.dualclas), f("alignmnt", x.alignmnt),
        f("clab_file", x.clab_file), f("kittable", x.kittable), f("lower", x.lower),
        f("mixed", x.mixed), f("help", x.help), f("kitlist_tail", x.kitlist_tail),
        f("stweap", x.stweap), f("luabbr", x.luabbr)});
}
void put(D& d, std::string_view l, const tp_lang& x) {
  node(d, l, "tp_lang",
       {f("lang_name", x.lang_name), f("lang_dir_name", x.lang_dir_name),
        f("lang_tra_files", x.lang_tra_files)});
}
// mod_parts is listed before mod_flags, and lists keep their order. The same parts in another
// order therefore give a different text.
void put(D& d, std::string_view l, const tp_mod& x) {
  node(d, l, "tp_mod",
       {f("mod_name", x.mod_name), f("mod_parts", x.mod_parts), f("mod_flags", x.mod_flags)});
}
// The root of a full tree when dump is called with a tp_file. Its nested lists carry their counts,
// so languages: [2] tells how many entries to expect before the next field begins.
void put(D& d, std::string_view l, const tp_file& x) {
  node(d, l, "tp_file",
       {f("tp_filename", x.tp_filename), f("backup", x.backup), f("author", x.author),
        f("flags", x.flags), f("languages", x.languages), f("module_list", x.module_list)});
}
// The three kinds of parse result each have a head of their own. The first line of a dumped result
// therefore tells which kind it was, even when the content below is an empty list.
void put(D& d, std::string_view l, const Tp2File& x) { node(d, l, "Tp2File", {f("file", x.file)}); }
void put(D& d, std::string_view l, const TpaFile& x) {
  node(d, l, "TpaFile", {f("actions", x.actions)});
}
void put(D& d, std::string_view l, const TppFile& x) {
  node(d, l, "TppFile", {f("patches", x.patches)});
}
// The field name is empty, so a plain text follows the head directly: Plain "abc" and not Plain
// text="abc".
void put(D& d, std::string_view l, const str::Plain& x) {
  node(d, l, "Plain", {f("", x.text)});
}
// This shares its head with patch::EVALUATE_BUFFER, since namespaces are not written. The one here
// has an inner field below it and the patch has no fields, so the two still read differently.
void put(D& d, std::string_view l, const str::EVALUATE_BUFFER& x) {
  node(d, l, "EVALUATE_BUFFER", {f("inner", x.inner)});
}
void put(D& d, std::string_view l, const str::LOWERCASE& x) {
  node(d, l, "LOWERCASE", {f("inner", x.inner)});
}
void put(D& d, std::string_view l, const str::UPPERCASE& x) {
  node(d, l, "UPPERCASE", {f("inner", x.inner)});
}
// indices is labelled apart from array. A text in array that already looks like an indexed name is
// thus not confused with an array plus an index.
void put(D& d, std::string_view l, const str::DOLLARS& x) {
  node(d, l, "DOLLARS",
       {f("array", x.array), f("indices", x.indices), f("value_side", x.value_side)});
}
void put(D& d, std::string_view l, const tlk::TlkString& x) {
  node(d, l, "TlkString", {f("string", x.string)});
}
void put(D& d, std::string_view l, const tlk::PeString& x) {
  node(d, l, "PeString", {f("string", x.string)});
}
// A leaf of an expression. A PLUS with One on both sides gives three lines: PLUS, then left: One
// and right: One, each indented by two spaces.
void put(D& d, std::string_view l, const pe::One&) { node(d, l, "One", {}); }
void put(D& d, std::string_view l, const pe::BUFFER_LENGTH&) { node(d, l, "BUFFER_LENGTH", {}); }
void put(D& d, std::string_view l, const pe::Atom& x) {
  node(d, l, "Atom", {f("string", x.string)});
}
// One node type stands for several comparisons, told apart by ignore_case and equal. Both must
// stay in the list, or comparisons that behave differently would dump alike.
void put(D& d, std::string_view l, const pe::STRING_COMPARE& x) {
  node(d, l, "STRING_COMPARE",
       {f("left", x.left), f("right", x.right), f("ignore_case", x.ignore_case),
        f("equal", x.equal)});
}
void put(D& d, std::string_view l, const pe::STRING_MATCHES_REGEXP& x) {
  node(d, l, "STRING_MATCHES_REGEXP",
       {f("subject", x.subject), f("pattern", x.pattern), f("match_at_start", x.match_at_start)});
}
void put(D& d, std::string_view l, const pe::NOT& x) {
  node(d, l, "NOT", {f("operand", x.operand)});
}
// The two-operand expressions share one shape, and the head is what tells them apart. When copying
// a body for a new operator, change the head along with the type: a forgotten head compiles and
// makes two operators look the same.
void put(D& d, std::string_view l, const pe::PLUS& x) {
  node(d, l, "PLUS", {f("left", x.left), f("right", x.right)});
}
// The operands are labelled left and right because their order matters here: 5 minus 3 and 3 minus
// 5 must not give the same text.
void put(D& d, std::string_view l, const pe::MINUS& x) {
  node(d, l, "MINUS", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::TIMES& x) {
  node(d, l, "TIMES", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::DIVIDE& x) {
  node(d, l, "DIVIDE", {f("left", x.left), f("right", x.right)});
}
// The exponent is kept as two expressions and is not worked out or reduced. A numerator of 2 over
// a denominator of 4 is written as such and differs from 1 over 2, though the values are equal.
void put(D& d, std::string_view l, const pe::TIMESTIMES& x) {
  node(d, l, "TIMESTIMES",
       {f("base", x.base), f("numerator", x.numerator), f("denominator", x.denominator)});
}
void put(D& d, std::string_view l, const pe::EQUALS& x) {
  node(d, l, "EQUALS", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::AND& x) {
  node(d, l, "AND", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::OR& x) {
  node(d, l, "OR", {f("left", x.left), f("right", x.right)});
}
// Comparisons are written as they stand in the tree and are not brought to one form: a greater
// than b and b less than a mean the same but give different texts.
void put(D& d, std::string_view l, const pe::GT& x) {
  node(d, l, "GT", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::GTE& x) {
  node(d, l, "GTE", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::LT& x) {
  node(d, l, "LT", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::LTE& x) {
  node(d, l, "LTE", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::BAND& x) {
  node(d, l, "BAND", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::BOR& x) {
  node(d, l, "BOR", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::BNOT& x) {
  node(d, l, "BNOT", {f("operand", x.operand)});
}
void put(D& d, std::string_view l, const pe::BXOR& x) {
  node(d, l, "BXOR", {f("left", x.left), f("right", x.right)});
}
// The three shifts differ in one or two letters of the head. BLSR and BASR in particular have the
// same fields, so the head is the sole sign of which right shift is in the tree.
void put(D& d, std::string_view l, const pe::BLSL& x) {
  node(d, l, "BLSL", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::BLSR& x) {
  node(d, l, "BLSR", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::BASR& x) {
  node(d, l, "BASR", {f("left", x.left), f("right", x.right)});
}
void put(D& d, std::string_view l, const pe::ABS& x) {
  node(d, l, "ABS", {f("operand", x.operand)});
}
void put(D& d, std::string_view l, const pe::RANDOM& x) {
  node(d, l, "RANDOM", {f("low", x.low), f("high", x.high)});
}
void put(D& d, std::string_view l, const pe::STRING_LENGTH& x) {
  node(d, l, "STRING_LENGTH", {f("string", x.string)});
}
void put(D& d, std::string_view l, const pe::FILE_CONTAINS_EVALUATED& x) {
  node(d, l, "FILE_CONTAINS_EVALUATED", {f("file", x.file), f("pattern", x.pattern)});
}
// Nothing is evaluated while dumping, so both branches are written, even if the condition is a
// constant.
void put(D& d, std::string_view l, const pe::QUESTION& x) {
  node(d, l, "QUESTION",
       {f("condition", x.condition), f("then_value", x.then_value), f("else_value", x.else_value)});
}
void put(D& d, std::string_view l, const pe::MOD_IS_INSTALLED& x) {
  node(d, l, "MOD_IS_INSTALLED", {f("tp2_file", x.tp2_file), f("component", x.component)});
}
// is_game_is keeps two uses of the same node type apart; with the same names, it is the one part
// of the text that differs.
void put(D& d, std::string_view l, const pe::GAME_IS& x) {
  node(d, l, "GAME_IS", {f("names", x.names), f("is_game_is", x.is_game_is)});
}
void put(D& d, std::string_view l, const pe::VARIABLE_IS_SET& x) {
  node(d, l, "VARIABLE_IS_SET", {f("variable", x.variable)});
}
void put(D& d, std::string_view l, const pe::IDS_OF_SYMBOL& x) {
  node(d, l, "IDS_OF_SYMBOL", {f("ids_file", x.ids_file), f("symbol", x.symbol)});
}
// An optional member that is unset still appears, as none, so a missing translation can be seen in
// the dump rather than having to be inferred from an absent line.
void put(D& d, std::string_view l, const pe::STATE_WHICH_SAYS& x) {
  node(d, l, "STATE_WHICH_SAYS",
       {f("string", x.string), f("translation", x.translation), f("dlg_file", x.dlg_file)});
}
void put(D& d, std::string_view l, const pe::IS_AN_INT& x) {
  node(d, l, "IS_AN_INT", {f("string", x.string)});
}
void put(D& d, std::string_view l, const pe::FILE_MD5& x) {
  node(d, l, "FILE_MD5", {f("file", x.file), f("digest", x.digest)});
}
void put(D& d, std::string_view l, const pe::FILE_EXISTS& x) {
  node(d, l, "FILE_EXISTS", {f("file", x.file)});
}
void put(D& d, std::string_view l, const pe::FILE_IS_IN_COMPRESSED_BIF& x) {
  node(d, l, "FILE_IS_IN_COMPRESSED_BIF", {f("file", x.file)});
}
void put(D& d, std::string_view l, const pe::FILE_EXISTS_IN_GAME& x) {
  node(d, l, "FILE_EXISTS_IN_GAME", {f("file", x.file)});
}
void put(D& d, std::string_view l, const pe::FILE_SIZE& x) {
  node(d, l, "FILE_SIZE", {f("file", x.file), f("size", x.size)});
}
void put(D& d, std::string_view l, const pe::FILE_CONTAINS& x) {
  node(d, l, "FILE_CONTAINS", {f("file", x.file), f("pattern", x.pattern)});
}
// The conditions from here to IF_EVAL are usually seen as elements of a conditions list. This one
// has no fields there and reads - BUT_ONLY_IF_IT_CHANGES.
void put(D& d, std::string_view l, const when::BUT_ONLY_IF_IT_CHANGES&) {
  node(d, l, "BUT_ONLY_IF_IT_CHANGES", {});
}
void put(D& d, std::string_view l, const when::IF& x) {
  node(d, l, "IF", {f("pattern", x.pattern)});
}
// UNLESS and IF carry the same single field, so the opposite sense shows in the head alone.
void put(D& d, std::string_view l, const when::UNLESS& x) {
  node(d, l, "UNLESS", {f("pattern", x.pattern)});
}
void put(D& d, std::string_view l, const when::IF_SIZE_IS& x) {
  node(d, l, "IF_SIZE_IS", {f("size", x.size)});
}
void put(D& d, std::string_view l, const when::IF_EVAL& x) {
  node(d, l, "IF_EVAL", {f("condition", x.condition)});
}
// The three local declarations have the same two fields. What kind of value is held has to be read
// from the head and from what stands under value.
void put(D& d, std::string_view l, const local::LOCAL_SET& x) {
  node(d, l, "LOCAL_SET", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const local::LOCAL_SPRINT& x) {
  node(d, l, "LOCAL_SPRINT", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const local::LOCAL_TEXT_SPRINT& x) {
  node(d, l, "LOCAL_TEXT_SPRINT", {f("var", x.var), f("value", x.value)});
}
// Patches without fields come first. Inside a patches list such a patch takes one line, its head
// after the dash.
void put(D& d, std::string_view l, const patch::PATCH_SILENT&) { node(d, l, "PATCH_SILENT", {}); }
void put(D& d, std::string_view l, const patch::PATCH_VERBOSE&) { node(d, l, "PATCH_VERBOSE", {}); }
void put(D& d, std::string_view l, const patch::REMOVE_KNOWN_SPELLS&) {
  node(d, l, "REMOVE_KNOWN_SPELLS", {});
}
void put(D& d, std::string_view l, const patch::REMOVE_MEMORIZED_SPELLS&) {
  node(d, l, "REMOVE_MEMORIZED_SPELLS", {});
}
void put(D& d, std::string_view l, const patch::REMOVE_CRE_EFFECTS&) {
  node(d, l, "REMOVE_CRE_EFFECTS", {});
}
void put(D& d, std::string_view l, const patch::REMOVE_CRE_ITEMS&) {
  node(d, l, "REMOVE_CRE_ITEMS", {});
}
void put(D& d, std::string_view l, const patch::COMPILE_BAF_TO_BCS&) {
  node(d, l, "COMPILE_BAF_TO_BCS", {});
}
void put(D& d, std::string_view l, const patch::DECOMPILE_BCS_TO_BAF&) {
  node(d, l, "DECOMPILE_BCS_TO_BAF", {});
}
void put(D& d, std::string_view l, const patch::COMPILE_D_TO_DLG&) {
  node(d, l, "COMPILE_D_TO_DLG", {});
}
void put(D& d, std::string_view l, const patch::DECOMPILE_DLG_TO_D&) {
  node(d, l, "DECOMPILE_DLG_TO_D", {});
}
// Has no fields, unlike the string node with the same head, so here the line ends right after the
// name.
void put(D& d, std::string_view l, const patch::EVALUATE_BUFFER&) {
  node(d, l, "EVALUATE_BUFFER", {});
}
// The head keeps the PATCH_ prefix of the type. The matching loop among the actions reads
// ACTION_BASH_FOR, so the two can be told apart even without their parents.
void put(D& d, std::string_view l, const patch::PATCH_BASH_FOR& x) {
  node(d, l, "PATCH_BASH_FOR", {f("folders", x.folders), f("body", x.body)});
}
void put(D& d, std::string_view l, const patch::PATCH_CLEAR_ARRAY& x) {
  node(d, l, "PATCH_CLEAR_ARRAY", {f("array", x.array)});
}
void put(D& d, std::string_view l, const patch::PATCH_DEFINE_ARRAY& x) {
  node(d, l, "PATCH_DEFINE_ARRAY", {f("array", x.array), f("values", x.values)});
}
// The entries go through the pair overload: two plain halves share a line, while halves that are
// nodes give a pair block with first and second. The order in the tree is kept, and a repeated key
// is written as often as it occurs.
void put(D& d, std::string_view l, const patch::DEFINE_ASSOCIATIVE_ARRAY& x) {
  node(d, l, "DEFINE_ASSOCIATIVE_ARRAY", {f("array", x.array), f("pairs", x.pairs)});
}
void put(D& d, std::string_view l, const patch::PATCH_PHP_EACH& x) {
  node(d, l, "PATCH_PHP_EACH",
       {f("array", x.array), f("key_var", x.key_var), f("value_var", x.value_var),
        f("body", x.body)});
}
void put(D& d, std::string_view l, const patch::PATCH_FOR_EACH& x) {
  node(d, l, "PATCH_FOR_EACH", {f("var", x.var), f("values", x.values), f("body", x.body)});
}
void put(D& d, std::string_view l, const patch::SAY& x) {
  node(d, l, "SAY", {f("offset", x.offset), f("string", x.string)});
}
// The value is labelled text here and string in SAY. The labels follow the members of each type,
// so anything that searches dumps has to expect both.
void put(D& d, std::string_view l, const patch::SAY_EVALUATED& x) {
  node(d, l, "SAY_EVALUATED", {f("offset", x.offset), f("text", x.text)});
}
void put(D& d, std::string_view l, const patch::REPLACE& x) {
  node(d, l, "REPLACE",
       {f("case_sensitive", x.case_sensitive), f("exact_match", x.exact_match),
        f("pattern", x.pattern), f("replacement", x.replacement)});
}
// Differs from REPLACE by the extra length field, which has to be listed for two patches with
// different lengths to read differently.
void put(D& d, std::string_view l, const patch::REPLACE_TEXTUALLY& x) {
  node(d, l, "REPLACE_TEXTUALLY",
       {f("case_sensitive", x.case_sensitive), f("exact_match", x.exact_match),
        f("pattern", x.pattern), f("replacement", x.replacement), f("length", x.length)});
}
// patches is listed before replacement, and as nested fields they appear in that order. Patches
// here sit one level below the node, like the body of a loop.
void put(D& d, std::string_view l, const patch::REPLACE_EVALUATE& x) {
  node(d, l, "REPLACE_EVALUATE",
       {f("case_sensitive", x.case_sensitive), f("pattern", x.pattern), f("patches", x.patches),
        f("replacement", x.replacement)});
}
void put(D& d, std::string_view l, const patch::REPLACE_BCS_BLOCK& x) {
  node(d, l, "REPLACE_BCS_BLOCK", {f("old_file", x.old_file), f("new_file", x.new_file)});
}
void put(D& d, std::string_view l, const patch::REPLACE_BCS_BLOCK_REGEXP& x) {
  node(d, l, "REPLACE_BCS_BLOCK_REGEXP", {f("old_file", x.old_file), f("new_file", x.new_file)});
}
void put(D& d, std::string_view l, const patch::APPLY_BCS_PATCH& x) {
  node(d, l, "APPLY_BCS_PATCH", {f("patch_file", x.patch_file), f("copy_file", x.copy_file)});
}
// The width of the write shows in the head alone. value is the expression as held in the tree and
// is not cut to fit, so 300 under WRITE_BYTE is still shown as 300.
void put(D& d, std::string_view l, const patch::WRITE_BYTE& x) {
  node(d, l, "WRITE_BYTE", {f("offset", x.offset), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::WRITE_SHORT& x) {
  node(d, l, "WRITE_SHORT", {f("offset", x.offset), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::WRITE_LONG& x) {
  node(d, l, "WRITE_LONG", {f("offset", x.offset), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::GET_STRREF& x) {
  node(d, l, "GET_STRREF", {f("index", x.index), f("var", x.var)});
}
// The members that can be left unset, if optional, show as none. This tells a read without a
// default from one whose default is an empty text.
void put(D& d, std::string_view l, const patch::READ_ASCII& x) {
  node(d, l, "READ_ASCII",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value),
        f("length", x.length), f("null_terminated", x.null_terminated)});
}
void put(D& d, std::string_view l, const patch::READ_STRREF& x) {
  node(d, l, "READ_STRREF",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value)});
}
// The numeric reads below share this field list, so size and sign are found just in the head:
// READ_BYTE against READ_SBYTE, READ_SHORT against READ_SSHORT, READ_LONG against READ_SLONG.
void put(D& d, std::string_view l, const patch::READ_BYTE& x) {
  node(d, l, "READ_BYTE",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value)});
}
void put(D& d, std::string_view l, const patch::READ_SBYTE& x) {
  node(d, l, "READ_SBYTE",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value)});
}
void put(D& d, std::string_view l, const patch::READ_SSHORT& x) {
  node(d, l, "READ_SSHORT",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value)});
}
void put(D& d, std::string_view l, const patch::READ_SHORT& x) {
  node(d, l, "READ_SHORT",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value)});
}
void put(D& d, std::string_view l, const patch::READ_LONG& x) {
  node(d, l, "READ_LONG",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value)});
}
void put(D& d, std::string_view l, const patch::READ_SLONG& x) {
  node(d, l, "READ_SLONG",
       {f("offset", x.offset), f("var", x.var), f("default_value", x.default_value)});
}
void put(D& d, std::string_view l, const patch::PATCH_READLN& x) {
  node(d, l, "PATCH_READLN", {f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::GET_OFFSET_ARRAY& x) {
  node(d, l, "GET_OFFSET_ARRAY", {f("array", x.array), f("values", x.values)});
}
// Same fields as GET_OFFSET_ARRAY. The final 2 in the head is what separates them.
void put(D& d, std::string_view l, const patch::GET_OFFSET_ARRAY2& x) {
  node(d, l, "GET_OFFSET_ARRAY2", {f("array", x.array), f("values", x.values)});
}
void put(D& d, std::string_view l, const patch::LAUNCH_PATCH_MACRO& x) {
  node(d, l, "LAUNCH_PATCH_MACRO", {f("name", x.name)});
}
void put(D& d, std::string_view l, const patch::ADD_KNOWN_SPELL& x) {
  node(d, l, "ADD_KNOWN_SPELL", {f("spell", x.spell), f("level", x.level), f("type", x.type)});
}
void put(D& d, std::string_view l, const patch::ADD_MEMORIZED_SPELL& x) {
  node(d, l, "ADD_MEMORIZED_SPELL",
       {f("spell", x.spell), f("level", x.level), f("type", x.type), f("count", x.count)});
}
void put(D& d, std::string_view l, const patch::READ_2DA_ENTRY& x) {
  node(d, l, "READ_2DA_ENTRY",
       {f("row", x.row), f("column", x.column), f("min_columns", x.min_columns), f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::READ_2DA_ENTRIES_NOW& x) {
  node(d, l, "READ_2DA_ENTRIES_NOW", {f("array", x.array), f("min_columns", x.min_columns)});
}
// Carries array where READ_2DA_ENTRY carries min_columns, so the two differ in their fields as
// well as in the head.
void put(D& d, std::string_view l, const patch::READ_2DA_ENTRY_FORMER& x) {
  node(d, l, "READ_2DA_ENTRY_FORMER",
       {f("array", x.array), f("row", x.row), f("column", x.column), f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::COUNT_2DA_ROWS& x) {
  node(d, l, "COUNT_2DA_ROWS", {f("min_columns", x.min_columns), f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::COUNT_2DA_COLS& x) {
  node(d, l, "COUNT_2DA_COLS", {f("var", x.var)});
}
// Nothing is counted here; the pattern and its settings are written as the tree holds them, and
// var is where the name of the result stands.
void put(D& d, std::string_view l, const patch::COUNT_REGEXP_INSTANCES& x) {
  node(d, l, "COUNT_REGEXP_INSTANCES",
       {f("case_sensitive", x.case_sensitive), f("exact_match", x.exact_match),
        f("pattern", x.pattern), f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::DESCRIBE_ITEM& x) {
  node(d, l, "DESCRIBE_ITEM", {f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::PATCH_PRINT& x) {
  node(d, l, "PATCH_PRINT", {f("message", x.message)});
}
void put(D& d, std::string_view l, const patch::SPRINT& x) {
  node(d, l, "SPRINT", {f("var", x.var), f("value", x.value)});
}
// args keeps its order, which matters because the arguments of a format are matched by position.
void put(D& d, std::string_view l, const patch::SPRINTF& x) {
  node(d, l, "SPRINTF", {f("var", x.var), f("format", x.format), f("args", x.args)});
}
void put(D& d, std::string_view l, const patch::TEXT_SPRINT& x) {
  node(d, l, "TEXT_SPRINT", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::SPACES& x) {
  node(d, l, "SPACES", {f("var", x.var), f("value", x.value)});
}
// A node type of the tree, not related to the quote function above except in name. Its value is
// written like that of the other patches.
void put(D& d, std::string_view l, const patch::QUOTE& x) {
  node(d, l, "QUOTE", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::TO_LOWER& x) {
  node(d, l, "TO_LOWER", {f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::TO_UPPER& x) {
  node(d, l, "TO_UPPER", {f("var", x.var)});
}
void put(D& d, std::string_view l, const patch::SNPRINT& x) {
  node(d, l, "SNPRINT", {f("length", x.length), f("var", x.var), f("value", x.value)});
}
// evaluate is part of the text because it separates two writes that are otherwise the same.
// Compare WRITE_ASCII_TERMINATED, which lists neither evaluate nor length.
void put(D& d, std::string_view l, const patch::WRITE_ASCII& x) {
  node(
      d, l, "WRITE_ASCII",
      {f("offset", x.offset), f("text", x.text), f("evaluate", x.evaluate), f("length", x.length)});
}
void put(D& d, std::string_view l, const patch::WRITE_ASCII_TERMINATED& x) {
  node(d, l, "WRITE_ASCII_TERMINATED", {f("offset", x.offset), f("text", x.text)});
}
void put(D& d, std::string_view l, const patch::INSERT_BYTES& x) {
  node(d, l, "INSERT_BYTES", {f("offset", x.offset), f("count", x.count)});
}
void put(D& d, std::string_view l, const patch::DELETE_BYTES& x) {
  node(d, l, "DELETE_BYTES", {f("offset", x.offset), f("count", x.count)});
}
// The matching action is OUTER_SET, with the same two fields. The different heads keep a patch and
// an action apart when one is nested in the other.
void put(D& d, std::string_view l, const patch::SET& x) {
  node(d, l, "SET", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::SET_IDS_SYMBOL_OF_INT& x) {
  node(d, l, "SET_IDS_SYMBOL_OF_INT",
       {f("var", x.var), f("ids_file", x.ids_file), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::WHILE& x) {
  node(d, l, "WHILE", {f("condition", x.condition), f("body", x.body)});
}
// The parts are listed as init, condition, step, body. That is the order of the members and not
// the order of execution, in which the body of a loop runs before its step.
void put(D& d, std::string_view l, const patch::FOR& x) {
  node(d, l, "FOR",
       {f("init", x.init), f("condition", x.condition), f("step", x.step), f("body", x.body)});
}
// Both lists are written even if one is empty, so a condition with nothing in its else part shows
// else_patches: [0]. A dump cannot tell an else part that was written empty from one that was left
// out, if both are held as an empty list.
void put(D& d, std::string_view l, const patch::PATCH_IF& x) {
  node(d, l, "PATCH_IF",
       {f("condition", x.condition), f("then_patches", x.then_patches),
        f("else_patches", x.else_patches)});
}
void put(D& d, std::string_view l, const patch::PATCH_REINCLUDE& x) {
  node(d, l, "PATCH_REINCLUDE", {f("files", x.files)});
}
void put(D& d, std::string_view l, const patch::PATCH_INCLUDE& x) {
  node(d, l, "PATCH_INCLUDE", {f("files", x.files)});
}
void put(D& d, std::string_view l, const patch::PATCH_RANDOM_SEED& x) {
  node(d, l, "PATCH_RANDOM_SEED", {f("seed", x.seed)});
}
// Here a patch leads back to actions, and OUTER_PATCH among the actions leads to patches again.
// The put calls recurse along that chain, so the use of the call stack grows with the nesting
// depth of the tree.
void put(D& d, std::string_view l, const patch::INNER_ACTION& x) {
  node(d, l, "INNER_ACTION", {f("actions", x.actions)});
}
void put(D& d, std::string_view l, const patch::INNER_PATCH& x) {
  node(d, l, "INNER_PATCH", {f("buffer", x.buffer), f("patches", x.patches)});
}
void put(D& d, std::string_view l, const patch::INNER_PATCH_FILE& x) {
  node(d, l, "INNER_PATCH_FILE", {f("file", x.file), f("patches", x.patches)});
}
// Adds var to the fields of INNER_PATCH. OUTER_PATCH_SAVE is the action with the same three
// fields.
void put(D& d, std::string_view l, const patch::INNER_PATCH_SAVE& x) {
  node(d, l, "INNER_PATCH_SAVE", {f("var", x.var), f("buffer", x.buffer), f("patches", x.patches)});
}
void put(D& d, std::string_view l, const patch::INSERT_2DA_ROW& x) {
  node(d, l, "INSERT_2DA_ROW",
       {f("row", x.row), f("min_columns", x.min_columns), f("row_text", x.row_text)});
}
void put(D& d, std::string_view l, const patch::SET_2DA_ENTRY& x) {
  node(d, l, "SET_2DA_ENTRY",
       {f("row", x.row), f("column", x.column), f("min_columns", x.min_columns),
        f("value", x.value)});
}
// Works on an array and so has no min_columns; SET_2DA_ENTRIES_NOW below carries both array and
// min_columns.
void put(D& d, std::string_view l, const patch::SET_2DA_ENTRY_LATER& x) {
  node(d, l, "SET_2DA_ENTRY_LATER",
       {f("array", x.array), f("row", x.row), f("column", x.column), f("value", x.value)});
}
void put(D& d, std::string_view l, const patch::SET_2DA_ENTRIES_NOW& x) {
  node(d, l, "SET_2DA_ENTRIES_NOW", {f("array", x.array), f("min_columns", x.min_columns)});
}
void put(D& d, std::string_view l, const patch::REMOVE_2DA_ROW& x) {
  node(d, l, "REMOVE_2DA_ROW", {f("row", x.row), f("min_columns", x.min_columns)});
}
void put(D& d, std::string_view l, const patch::PRETTY_PRINT_2DA& x) {
  node(d, l, "PRETTY_PRINT_2DA", {f("indent", x.indent)});
}
void put(D& d, std::string_view l, const patch::EDIT_SAV_FILE& x) {
  node(d, l, "EDIT_SAV_FILE", {f("level", x.level), f("patches", x.patches)});
}
void put(D& d, std::string_view l, const patch::ADD_MAP_NOTE& x) {
  node(d, l, "ADD_MAP_NOTE", {f("note", x.note)});
}
// As in map_note_spec, x.x and x.y are members of the node, and the labels x and y name them and
// not the parameter.
void put(D& d, std::string_view l, const patch::PATCH_GAM& x) {
  node(d, l, "PATCH_GAM", {f("cre", x.cre), f("area", x.area), f("x", x.x), f("y", x.y)});
}
void put(D& d, std::string_view l, const patch::ADD_CRE_ITEM& x) {
  node(d, l, "ADD_CRE_ITEM", {f("item", x.item)});
}
void put(D& d, std::string_view l, const patch::REPLACE_CRE_ITEM& x) {
  node(d, l, "REPLACE_CRE_ITEM", {f("item", x.item)});
}
// The three charges are separate fields and not a list, so they have separate labels, and a mix-up
// between two of them shows as a difference in the text.
void put(D& d, std::string_view l, const patch::ADD_STORE_ITEM& x) {
  node(d, l, "ADD_STORE_ITEM",
       {f("skip_if_present", x.skip_if_present), f("item", x.item), f("position", x.position),
        f("charge1", x.charge1), f("charge2", x.charge2), f("charge3", x.charge3),
        f("flags", x.flags), f("stock", x.stock), f("supply", x.supply)});
}
// Takes a collection under items where ADD_CRE_ITEM takes a single item. Elements are written in
// tree order, and duplicates are kept.
void put(D& d, std::string_view l, const patch::REMOVE_CRE_ITEM& x) {
  node(d, l, "REMOVE_CRE_ITEM", {f("items", x.items)});
}
void put(D& d, std::string_view l, const patch::SET_BG2_PROFICIENCY& x) {
  node(d, l, "SET_BG2_PROFICIENCY", {f("proficiency", x.proficiency), f("points", x.points)});
}
void put(D& d, std::string_view l, const patch::REMOVE_KNOWN_SPELL& x) {
  node(d, l, "REMOVE_KNOWN_SPELL", {f("spells", x.spells)});
}
void put(D& d, std::string_view l, const patch::REMOVE_MEMORIZED_SPELL& x) {
  node(d, l, "REMOVE_MEMORIZED_SPELL", {f("spells", x.spells)});
}
void put(D& d, std::string_view l, const patch::REMOVE_STORE_ITEM& x) {
  node(d, l, "REMOVE_STORE_ITEM", {f("items", x.items)});
}
void put(D& d, std::string_view l, const patch::EXTEND_MOS& x) {
  node(d, l, "EXTEND_MOS", {f("mode", x.mode), f("amount", x.amount)});
}
void put(D& d, std::string_view l, const patch::WRITE_FILE& x) {
  node(d, l, "WRITE_FILE", {f("offset", x.offset), f("file", x.file), f("insert", x.insert)});
}
void put(D& d, std::string_view l, const patch::APPEND_FILE& x) {
  node(d, l, "APPEND_FILE", {f("file", x.file), f("evaluate", x.evaluate)});
}
// The target goes through the compress_target overload, which leaves no line for the choice
// itself. A target held in a variable appears directly as target: IntoVar with its var.
void put(D& d, std::string_view l, const patch::Decompress& x) {
  node(d, l, "Decompress",
       {f("start", x.start), f("length", x.length), f("expected_size", x.expected_size),
        f("target", x.target)});
}
// The fields match those of Decompress but for level in place of expected_size.
void put(D& d, std::string_view l, const patch::Compress& x) {
  node(d, l, "Compress",
       {f("start", x.start), f("length", x.length), f("level", x.level), f("target", x.target)});
}
void put(D& d, std::string_view l, const action::CLEAR_MEMORY&) { node(d, l, "CLEAR_MEMORY", {}); }
void put(D& d, std::string_view l, const action::CLEAR_IDS_MAP&) {
  node(d, l, "CLEAR_IDS_MAP", {});
}
void put(D& d, std::string_view l, const action::SILENT&) { node(d, l, "SILENT", {}); }
void put(D& d, std::string_view l, const action::VERBOSE&) { node(d, l, "VERBOSE", {}); }
void put(D& d, std::string_view l, const action::ACTION_BASH_FOR& x) {
  node(d, l, "ACTION_BASH_FOR", {f("folders", x.folders), f("body", x.body)});
}
void put(D& d, std::string_view l, const action::ACTION_DEFINE_ARRAY& x) {
  node(d, l, "ACTION_DEFINE_ARRAY", {f("array", x.array), f("values", x.values)});
}
void put(D& d, std::string_view l, const action::ACTION_PHP_EACH& x) {
  node(d, l, "ACTION_PHP_EACH",
       {f("array", x.array), f("key_var", x.key_var), f("value_var", x.value_var),
        f("body", x.body)});
}
void put(D& d, std::string_view l, const action::ACTION_FOR_EACH& x) {
  node(d, l, "ACTION_FOR_EACH", {f("var", x.var), f("values", x.values), f("body", x.body)});
}
void put(D& d, std::string_view l, const action::ACTION_READLN& x) {
  node(d, l, "ACTION_READLN", {f("var", x.var)});
}
void put(D& d, std::string_view l, const action::COPY_ALL_GAM_FILES& x) {
  node(d, l, "COPY_ALL_GAM_FILES", {f("patches", x.patches), f("conditions", x.conditions)});
}
// The copy_spec is a member and not merged into the action, so it adds a level: COPY, then spec:
// copy_spec below it, then the files and patches one step further in.
void put(D& d, std::string_view l, const action::COPY& x) {
  node(d, l, "COPY", {f("spec", x.spec)});
}
void put(D& d, std::string_view l, const action::COPY_LARGE& x) {
  node(d, l, "COPY_LARGE", {f("spec", x.spec)});
}
// groups is written by the container templates calling themselves. If it is a list of lists, each
// inner list is an element with its own count, such as - [2], and its members are indented below
// it.
void put(D& d, std::string_view l, const action::COPY_RANDOM& x) {
  node(d, l, "COPY_RANDOM",
       {f("groups", x.groups), f("patches", x.patches), f("conditions", x.conditions)});
}
void put(D& d, std::string_view l, const action::RANDOM_SEED& x) {
  node(d, l, "RANDOM_SEED", {f("seed", x.seed)});
}
void put(D& d, std::string_view l, const action::COMPILE& x) {
  node(d, l, "COMPILE",
       {f("evaluate", x.evaluate), f("files", x.files), f("tra_files", x.tra_files)});
}
void put(D& d, std::string_view l, const action::LAUNCH_ACTION_MACRO& x) {
  node(d, l, "LAUNCH_ACTION_MACRO", {f("name", x.name)});
}
void put(D& d, std::string_view l, const action::REINCLUDE& x) {
  node(d, l, "REINCLUDE", {f("files", x.files)});
}
void put(D& d, std::string_view l, const action::INCLUDE& x) {
  node(d, l, "INCLUDE", {f("files", x.files)});
}
void put(D& d, std::string_view l, const action::LOAD_TRA& x) {
  node(d, l, "LOAD_TRA", {f("files", x.files)});
}
// The contents held as text are quoted, so a whole file with many line breaks still fills a single
// line, with \n where the lines ended. The contents are not shortened, so the line can be very
// long.
void put(D& d, std::string_view l, const action::InlinedFile& x) {
  node(d, l, "InlinedFile", {f("name", x.name), f("contents", x.contents)});
}
void put(D& d, std::string_view l, const action::GET_FILE_ARRAY& x) {
  node(d, l, "GET_FILE_ARRAY",
       {f("array", x.array), f("folder", x.folder), f("pattern", x.pattern),
        f("directories", x.directories)});
}
// The locals are kept apart from the body and come first. Neither is expanded at the place of use:
// LAUNCH_ACTION_MACRO shows just the name.
void put(D& d, std::string_view l, const action::DEFINE_ACTION_MACRO& x) {
  node(d, l, "DEFINE_ACTION_MACRO", {f("name", x.name), f("locals", x.locals), f("body", x.body)});
}
void put(D& d, std::string_view l, const action::DEFINE_PATCH_MACRO& x) {
  node(d, l, "DEFINE_PATCH_MACRO", {f("name", x.name), f("locals", x.locals), f("body", x.body)});
}
void put(D& d, std::string_view l, const action::BIFF& x) {
  node(d, l, "BIFF", {f("name", x.name), f("folders", x.folders)});
}
void put(D& d, std::string_view l, const action::MKDIR& x) {
  node(d, l, "MKDIR", {f("folders", x.folders)});
}
void put(D& d, std::string_view l, const action::OUTER_FOR& x) {
  node(d, l, "OUTER_FOR",
       {f("init", x.init), f("condition", x.condition), f("step", x.step), f("body", x.body)});
}
// The entry from actions into patches, the counterpart of INNER_ACTION. The patches are written by
// the same overloads as elsewhere, two spaces deeper for each level.
void put(D& d, std::string_view l, const action::OUTER_PATCH& x) {
  node(d, l, "OUTER_PATCH", {f("buffer", x.buffer), f("patches", x.patches)});
}
void put(D& d, std::string_view l, const action::OUTER_PATCH_SAVE& x) {
  node(d, l, "OUTER_PATCH_SAVE", {f("var", x.var), f("buffer", x.buffer), f("patches", x.patches)});
}
void put(D& d, std::string_view l, const action::OUTER_SET& x) {
  node(d, l, "OUTER_SET", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const action::OUTER_SPRINT& x) {
  node(d, l, "OUTER_SPRINT", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const action::OUTER_TEXT_SPRINT& x) {
  node(d, l, "OUTER_TEXT_SPRINT", {f("var", x.var), f("value", x.value)});
}
void put(D& d, std::string_view l, const action::ACTION_DEFINE_ASSOCIATIVE_ARRAY& x) {
  node(d, l, "ACTION_DEFINE_ASSOCIATIVE_ARRAY", {f("array", x.array), f("pairs", x.pairs)});
}
void put(D& d, std::string_view l, const action::OUTER_WHILE& x) {
  node(d, l, "OUTER_WHILE", {f("condition", x.condition), f("body", x.body)});
}
void put(D& d, std::string_view l, const action::REQUIRE_FILE& x) {
  node(d, l, "REQUIRE_FILE", {f("file", x.file), f("message", x.message)});
}
void put(D& d, std::string_view l, const action::FORBID_FILE& x) {
  node(d, l, "FORBID_FILE", {f("file", x.file), f("message", x.message)});
}
// The line is labelled apart from the file and, as a text, is quoted, so spaces at its ends or
// tabs inside it can be seen.
void put(D& d, std::string_view l, const action::APPEND& x) {
  node(d, l, "APPEND",
       {f("file", x.file), f("line", x.line), f("conditions", x.conditions),
        f("in_game", x.in_game)});
}
void put(D& d, std::string_view l, const action::APPEND_COL& x) {
  node(d, l, "APPEND_COL",
       {f("file", x.file), f("values", x.values), f("prepend", x.prepend),
        f("conditions", x.conditions)});
}
void put(D& d, std::string_view l, const action::SET_COL& x) {
  node(d, l, "SET_COL", {f("file", x.file), f("values", x.values), f("position", x.position)});
}
void put(D& d, std::string_view l, const action::EXTEND_TOP& x) {
  node(d, l, "EXTEND_TOP",
       {f("regexp", x.regexp), f("target", x.target), f("source", x.source),
        f("patches", x.patches), f("tra_files", x.tra_files)});
}
// The same fields as EXTEND_TOP in the same order. Two dumps that differ in the head alone thus
// differ just in which end is extended.
void put(D& d, std::string_view l, const action::EXTEND_BOTTOM& x) {
  node(d, l, "EXTEND_BOTTOM",
       {f("regexp", x.regexp), f("target", x.target), f("source", x.source),
        f("patches", x.patches), f("tra_files", x.tra_files)});
}
// The six AT_ actions have one field, command, and are told apart by the head. The command is
// written, not run.
void put(D& d, std::string_view l, const action::AT_EXIT& x) {
  node(d, l, "AT_EXIT", {f("command", x.command)});
}
void put(D& d, std::string_view l, const action::AT_INTERACTIVE_EXIT& x) {
  node(d, l, "AT_INTERACTIVE_EXIT", {f("command", x.command)});
}
void put(D& d, std::string_view l, const action::AT_UNINSTALL& x) {
  node(d, l, "AT_UNINSTALL", {f("command", x.command)});
}
void put(D& d, std::string_view l, const action::AT_INTERACTIVE_UNINSTALL& x) {
  node(d, l, "AT_INTERACTIVE_UNINSTALL", {f("command", x.command)});
}
void put(D& d, std::string_view l, const action::AT_NOW& x) {
  node(d, l, "AT_NOW", {f("command", x.command)});
}
void put(D& d, std::string_view l, const action::AT_INTERACTIVE_NOW& x) {
  node(d, l, "AT_INTERACTIVE_NOW", {f("command", x.command)});
}
void put(D& d, std::string_view l, const action::ADD_KIT& x) {
  node(d, l, "ADD_KIT", {f("kit", x.kit)});
}
// changes is written as held, next to the two kit names, and is not merged with the old kit. The
// dump shows what the tree asks for, not the kit that would come out of it.
void put(D& d, std::string_view l, const action::COPY_KIT& x) {
  node(d, l, "COPY_KIT",
       {f("old_kit", x.old_kit), f("new_kit", x.new_kit), f("changes", x.changes)});
}
void put(D& d, std::string_view l, const action::ADD_MUSIC& x) {
  node(d, l, "ADD_MUSIC", {f("music", x.music)});
}
void put(D& d, std::string_view l, const action::ADD_PROJECTILE& x) {
  node(d, l, "ADD_PROJECTILE", {f("projectile", x.projectile)});
}
void put(D& d, std::string_view l, const action::ADD_SPELL& x) {
  node(d, l, "ADD_SPELL",
       {f("file", x.file), f("type", x.type), f("level", x.level), f("ids_name", x.ids_name),
        f("patches", x.patches), f("conditions", x.conditions)});
}
// The pairs take the short one-line form just when both halves are plain; a half that is a string
// node turns the entry into a pair block.
void put(D& d, std::string_view l, const action::STRING_SET& x) {
  node(d, l, "STRING_SET", {f("pairs", x.pairs), f("tra_file", x.tra_file)});
}
void put(D& d, std::string_view l, const action::STRING_SET_EVALUATE& x) {
  node(d, l, "STRING_SET_EVALUATE", {f("pairs", x.pairs), f("tra_file", x.tra_file)});
}
void put(D& d, std::string_view l, const action::STRING_SET_RANGE& x) {
  node(d, l, "STRING_SET_RANGE",
       {f("first", x.first), f("last", x.last), f("tra_file", x.tra_file)});
}
void put(D& d, std::string_view l, const action::FAIL& x) {
  node(d, l, "FAIL", {f("message", x.message)});
}
void put(D& d, std::string_view l, const action::PRINT& x) {
  node(d, l, "PRINT", {f("message", x.message)});
}
// The action form of PATCH_IF, with the labels then_actions and else_actions. An empty list is
// shown as [0] here too.
void put(D& d, std::string_view l, const action::ACTION_IF& x) {
  node(d, l, "ACTION_IF",
       {f("condition", x.condition), f("then_actions", x.then_actions),
        f("else_actions", x.else_actions)});
}
void put(D& d, std::string_view l, const action::UNINSTALL& x) {
  node(d, l, "UNINSTALL", {f("tp2_file", x.tp2_file), f("component", x.component)});
}
void put(D& d, std::string_view l, const flag::ASK_EVERY_COMPONENT&) {
  node(d, l, "ASK_EVERY_COMPONENT", {});
}
void put(D& d, std::string_view l, const flag::VERSION& x) {
  node(d, l, "VERSION", {f("version", x.version)});
}
void put(D& d, std::string_view l, const flag::AUTO_TRA& x) {
  node(d, l, "AUTO_TRA", {f("path", x.path)});
}
void put(D& d, std::string_view l, const flag::NO_IF_EVAL_BUG&) {
  node(d, l, "NO_IF_EVAL_BUG", {});
}
void put(D& d, std::string_view l, const flag::MENU_STYLE& x) {
  node(d, l, "MENU_STYLE", {f("style", x.style)});
}
// The actions inside this flag are written by the same overloads as those of a component, so a
// given action reads the same in both places apart from its indent.
void put(D& d, std::string_view l, const flag::ALWAYS& x) {
  node(d, l, "ALWAYS", {f("actions", x.actions)});
}
// Gives the same head and the same labels as action::DEFINE_ACTION_MACRO. Which of the two it was
// follows from where the line stands, under flags or in a list of actions, or from the type that
// was handed to dump.
void put(D& d, std::string_view l, const flag::DEFINE_ACTION_MACRO& x) {
  node(d, l, "DEFINE_ACTION_MACRO", {f("name", x.name), f("locals", x.locals), f("body", x.body)});
}
void put(D& d, std::string_view l, const flag::DEFINE_PATCH_MACRO& x) {
  node(d, l, "DEFINE_PATCH_MACRO", {f("name", x.name), f("locals", x.locals), f("body", x.body)});
}
void put(D& d, std::string_view l, const flag::ALLOW_MISSING& x) {
  node(d, l, "ALLOW_MISSING", {f("files", x.files)});
}
// If the style is a Load::script_style, it is plain and comes out as a bare name on the head line,
// as in style=NAME without quotes.
void put(D& d, std::string_view l, const flag::SCRIPT_STYLE& x) {
  node(d, l, "SCRIPT_STYLE", {f("style", x.style)});
}
void put(D& d, std::string_view l, const flag::LOAD& x) {
  node(d, l, "LOAD", {f("macros", x.macros)});
}
void put(D& d, std::string_view l, const flag::README& x) {
  node(d, l, "README", {f("file", x.file)});
}
// The settings of a component start here. They appear under mod_flags of a tp_mod, or as the root
// if dump is called with a single one.
void put(D& d, std::string_view l, const mod_flag::NO_LOG_RECORD&) {
  node(d, l, "NO_LOG_RECORD", {});
}
void put(D& d, std::string_view l, const mod_flag::INSTALL_BY_DEFAULT&) {
  node(d, l, "INSTALL_BY_DEFAULT", {});
}
void put(D& d, std::string_view l, const mod_flag::DEPRECATED& x) {
  node(d, l, "DEPRECATED", {f("message", x.message)});
}
void put(D& d, std::string_view l, const mod_flag::REQUIRE_COMPONENT& x) {
  node(d, l, "REQUIRE_COMPONENT",
       {f("tp2_file", x.tp2_file), f("component", x.component), f("message", x.message)});
}
// Has the fields of REQUIRE_COMPONENT, so the head carries the opposite meaning. The message is
// part of the text, and a change in its wording alone changes the dump.
void put(D& d, std::string_view l, const mod_flag::FORBID_COMPONENT& x) {
  node(d, l, "FORBID_COMPONENT",
       {f("tp2_file", x.tp2_file), f("component", x.component), f("message", x.message)});
}
void put(D& d, std::string_view l, const mod_flag::REQUIRE_PREDICATE& x) {
  node(d, l, "REQUIRE_PREDICATE", {f("condition", x.condition), f("message", x.message)});
}
// The condition is an expression tree and is shown as one. When forced is plain it moves up to the
// head line, ahead of group and condition if those are nodes.
void put(D& d, std::string_view l, const mod_flag::SUBCOMPONENT& x) {
  node(d, l, "SUBCOMPONENT",
       {f("group", x.group), f("condition", x.condition), f("forced", x.forced)});
}
void put(D& d, std::string_view l, const mod_flag::DESIGNATED& x) {
  node(d, l, "DESIGNATED", {f("number", x.number)});
}
void put(D& d, std::string_view l, const mod_flag::GROUP& x) {
  node(d, l, "GROUP", {f("group", x.group)});
}

// Runs one whole dump with a writer of its own, so calls share no state and can be nested or made
// from several threads on trees that are not being changed. The root has no label and stands at
// the left edge, and the text ends with a newline.
template <class T>
std::string dump_of(const T& x) {
  D d;
  put(d, "", x);
  // out is a member of d and not a local variable itself, so a plain return would copy it. The
  // move hands over the buffer, and d is not used afterwards.
  return std::move(d.out);
}

}  // namespace

// The public overloads take the types that callers may dump on their own. A subtree gives the same
// lines as inside its parent, less the outer indent and the label.
std::string dump(const tp_file& x) { return dump_of(x); }
// Picks the concrete result first, so its type name is the first line and the choice itself leaves
// no trace.
std::string dump(const tp_parse_result& x) {
  return std::visit([](const auto& r) { return dump_of(r); }, x);
}
std::string dump(const tp_action& x) { return dump_of(x); }
// A list as the root starts with its count: two actions give [2] at the left edge and then two
// elements, each after a dash and indented by two spaces. An empty list gives the single line [0].
std::string dump(const list<tp_action>& x) { return dump_of(x); }
std::string dump(const tp_patch& x) { return dump_of(x); }
std::string dump(const list<tp_patch>& x) { return dump_of(x); }
std::string dump(const tp_pe& x) { return dump_of(x); }
std::string dump(const tp_pe_str& x) { return dump_of(x); }
std::string dump(const tp_pe_tlk_str& x) { return dump_of(x); }
std::string dump(const tp_when& x) { return dump_of(x); }
std::string dump(const tp_local_decl& x) { return dump_of(x); }
std::string dump(const tp_flag& x) { return dump_of(x); }
std::string dump(const tp_mod_flag& x) { return dump_of(x); }
// For the two numbered forms the whole dump is one short line, such as #12 or @12 and a newline.
// The third form starts with LocalString.
std::string dump(const Dlg::tlk_string& x) { return dump_of(x); }

}  // namespace Tp
