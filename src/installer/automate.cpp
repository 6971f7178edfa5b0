// TP2 generation for a folder: COPY statements and the SAY lines of the
// string references each file type keeps, at its known places.

#include "installer/automate.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/case_ins.h"
#include "core/tlk.h"
#include "core/util_file.h"

namespace Automate {

namespace {

// Walks folders and writes a COPY statement for each non-empty file of a known type, then SAY
// lines for the string references found in it. The control path runs from automate through process
// to one reader per file type, and the readers hand positions to consider or consider_at. Both
// pass on a reference only when it is above the minimum, above 0 and below the dialog's size. The
// settings object carries the game, the minimum and the output through every step.
bool qualifies(std::int32_t r, const settings& s) {
  return r > s.min && r > 0 && r < static_cast<std::int64_t>(s.game.dialog.size());
}

void say(std::string_view label, std::int32_t r, const settings& s) {
  s.out(Util::sprintf("  SAY %s %s %s\n", label, Tlk::pretty_print_q(s.game.dialog, r, true),
                      Tlk::pretty_print_opt(s.game.female(), r)));
}

// The reference at `pos`, labelled with its position in hexadecimal; the
// label is only made for a line that is written.
void consider_at(std::string_view bytes, std::int64_t pos, const settings& s) {
  const std::int32_t r = Util::int32_of_str_off(bytes, pos);
  if (qualifies(r, s)) say(Util::sprintf("0x%x", pos), r, s);
}

// The 8-byte signature at the start of the file, read bounds-checked.
std::string_view signature(std::string_view bytes) {
  // The value is dropped; the read is there to raise on a file under 8 bytes, where substr would
  // just return a shorter text.
  Util::byte_of_str_off(bytes, 7);
  return bytes.substr(0, 8);
}

void area(std::string_view bytes, const settings& s) {
  const std::string_view sig = signature(bytes);
  std::int64_t count_at = 0;
  if (sig == "AREAV1.0") count_at = 90;
  else if (sig == "AREAV9.1") count_at = 106;
  else {
    // process has already written the COPY line, so this TP2 comment lands beneath it.
    s.out(Util::sprintf("  // %s files not supported\n", sig));
    return;
  }
  // The offset field directly follows the two-byte count: 92 for a count at 90. Positions are
  // summed in 64 bits, so a large offset from the file cannot overflow; with offset 284, entry 2
  // is read at 284 + 392 + 100 = 776.
  const std::int64_t count = Util::short_of_str_off(bytes, count_at);
  const std::int64_t offset = Util::int32_of_str_off(bytes, count_at + 2);
  for (std::int64_t i = 0; i < count; ++i) consider_at(bytes, offset + 196 * i + 100, s);
}

void creature(std::string_view bytes, const settings& s) {
  consider(bytes, 8, "NAME1", s);
  consider(bytes, 12, "NAME2", s);
  // Both ends are included: 100 references of four bytes, labelled 0xa4 to 0x230.
  for (std::int64_t pos = 164; pos <= 560; pos += 4) consider_at(bytes, pos, s);
}

void effect(std::string_view bytes, const settings& s) {
  const std::vector<Load::eff> effs = Load::eff_of_eff(bytes);
  // Only the first effect counts, and its reference sits at a fixed place in the file, not
  // relative to the effect's offset as in item_or_spell.
  if (!effs.empty() && effs.front().opcode == 139) consider_at(bytes, 28, s);
}

void item_or_spell(std::string_view bytes, bool item, const settings& s) {
  consider(bytes, 8, "NAME1", s);
  consider(bytes, 12, "NAME2", s);
  consider(bytes, 80, "UNIDENTIFIED_DESC", s);
  if (item) consider(bytes, 84, "DESC", s);
  for (const Load::eff& e : Load::eff_of_spl_itm(bytes))
    if (e.opcode == 139) consider_at(bytes, e.offset + 4, s);
}

void store(std::string_view bytes, const settings& s) { consider(bytes, 12, "NAME2", s); }

enum class kind { ARE, CRE, EFF, ITM, SPL, STO, other };

// The comparison is case-sensitive; process passes the extension in upper case.
kind kind_of(const std::string& type) {
  static const std::pair<const char*, kind> known[] = {{"ARE", kind::ARE}, {"CRE", kind::CRE}, {"EFF", kind::EFF},
                                                       {"ITM", kind::ITM}, {"SPL", kind::SPL}, {"STO", kind::STO}};
  for (const auto& [name, k] : known)
    if (type == name) return k;
  return kind::other;
}

// The entries of a folder in bytewise order, without "." and "..". A
// folder that cannot be listed has none.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  try {
    names = Case_ins::unix_readdir(folder);
  } catch (const std::exception&) {
    // An empty list lets automate go on with the next folder.
    return {};
  }
  std::erase_if(names, [](const std::string& n) { return n == "." || n == ".."; });
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void consider(std::string_view bytes, std::int64_t pos, std::string_view label, const settings& s) {
  const std::int32_t r = Util::int32_of_str_off(bytes, pos);
  if (qualifies(r, s)) say(label, r, s);
}

void process(const std::string& path, const std::string& entry, const settings& s) {
  const kind k = kind_of(Util::uppercase(Util::split(path).second));
  // An exception ends this file only. Lines already written stay in the output, including the COPY
  // line, which precedes the load.
  try {
    if (k == kind::other) {
      Util::log_and_print("Not automating [%s]\n", path);
      return;
    }
    // Names between tildes unless they hold one, so that the text always
    // reads back as TP2.
    s.out(Util::sprintf("\nCOPY %-30s %-30s\n", Tlk::varnu_quotify(path), Tlk::varnu_quotify("override/" + entry)));
    const std::string bytes = Util::load_file(path);
    switch (k) {
      case kind::ARE: area(bytes, s); break;
      case kind::CRE: creature(bytes, s); break;
      case kind::EFF: effect(bytes, s); break;
      case kind::ITM: item_or_spell(bytes, true, s); break;
      case kind::SPL: item_or_spell(bytes, false, s); break;
      case kind::STO: store(bytes, s); break;
      case kind::other: break;
    }
  } catch (const std::exception& e) {
    Util::log_and_print("Error automating [%s] : %s \n", path, printed_error(e));
  }
}

void automate(const Load::game& g, const std::vector<std::string>& folders, std::int32_t min,
              const Load::printer& out) {
  // Holds references to g and out, so it must not outlive this call.
  const settings s{g, min, out};
  for (const auto& folder : folders) {
    struct stat st;
    // Unlike a failed listing, this ends the whole walk, leaving later folders unvisited.
    if (Case_ins::unix_stat(folder, &st) != 0) throw sys_error(folder);
    if (S_ISREG(st.st_mode)) continue;
    for (const auto& e : listing(folder)) {
      const std::string path = folder + "/" + e;
      // An empty file is passed over without a COPY line or a message.
      if (Util::file_size(path) > 0) process(path, e, s);
    }
  }
}

}  // namespace Automate
