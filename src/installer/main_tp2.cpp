/*
 * Parses a TP2 file and prints its languages, or its components as log text made from entries
 * built in memory.
 */
#include "installer/main_tp2.h"

#include "installer/main.h"
#include "installer/tpwork_components.h"
#include "installer/tpwork_log.h"
#include "tp2/tparser.h"

namespace Main {

Tp::tp_file handle_tp2_filename(const std::string& file) {
  Tp::tp_file f = Tparser::parse_tp2_file(Util::File(file));
  f.tp_filename = file;
  return f;
}

}  // namespace Main

namespace Main::Modes {

void list_languages(const std::string& tp2_file) {
  const Tp::tp_file f = handle_tp2_filename(tp2_file);
  // The printed number is the position in f.languages, so the first language is 0.
  int i = 0;
  for (const Tp::tp_lang& l : f.languages) {
    print_theout("%d:%s\n", i++, l.lang_name);
    flush_theout();
  }
}

void list_components(const Load::game& g, const std::string& tp2_file, int language) {
  const Tp::tp_file f = handle_tp2_filename(tp2_file);
  // Each entry is marked Installed without a check; the list serves only as input to sprintf_log.
  std::vector<Tpwork::log_entry> entries;
  const int last = Tpwork::get_last_module_index(f);
  // Numbers may have gaps: with components 0 and 5 alone, 1 to 4 add no entry.
  for (int n = 0; n <= last; ++n)
    if (Tpwork::find_nth_module(f, n))
      entries.push_back(Tpwork::log_entry{tp2_file, language, n, std::nullopt, Tpwork::log_status::Installed});
  Tpwork::log_caches caches;
  output_theout(Tpwork::sprintf_log(g, handle_tp2_filename, get_tra_list_filename, entries, caches, false, false));
  flush_theout();
}

}  // namespace Main::Modes
