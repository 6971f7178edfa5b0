#include "installer/main_tp2.h"

#include "installer/main.h"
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
  int i = 0;
  for (const Tp::tp_lang& l : f.languages) {
    print_theout("%d:%s\n", i++, l.lang_name);
    flush_theout();
  }
}

}  // namespace Main::Modes
