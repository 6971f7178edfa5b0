// --change-log: which installed components changed a game resource, oldest
// first, with a copy of the resource as it was before each of them.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"
#include "installer/main.h"
#include "installer/main_run.h"
#include "installer/main_tp2.h"
#include "installer/tpwork_components.h"
#include "installer/tpwork_log.h"
#include "installer/tpwork_records.h"
#include "scripts/dc.h"

namespace Main::Modes {

namespace {

// One component that wrote a file.
struct change {
  std::string tp2_file;  // as logged
  int language = 0;
  int component = 0;
  std::string name;                   // the component's name in its language
  std::optional<std::string> backup;  // the file as it was before; none when it came from the game
};

// Every read of one change-log run is done once: each TP2 file parsed, each
// TRA file read, and each mod's language gathered into one frame.
class Change_reader {
 public:
  explicit Change_reader(const Load::game& g) : game_(g) {
    mods_.reserve(100);
    tra_.reserve(100);
  }

  // The name of the logged component, read with its mod's translations of
  // the logged language only: each entry gets a frame of its own, taken off
  // the stack however the lookup ends, so one mod's translations never name
  // another's components or outlive this mode.
  std::string component_name(const Tpwork::log_entry& e, const Tp::tp_file& f) {
    const Tp::tp_mod& m = Tpwork::get_nth_module(f, e.component, true);
    Dc::tra_frame& kept = language_frame(e, f);
    Dc::push_trans();
    std::swap(Dc::top_frame(), kept);
    struct Pop {
      Dc::tra_frame& kept;
      ~Pop() {
        std::swap(Dc::top_frame(), kept);
        Dc::pop_trans();
      }
    } pop{kept};
    return Dc::single_string_of_tlk_string_safe(game_, m.mod_name);
  }

  const Tp::tp_file& tp2(const std::string& logged) {
    auto it = mods_.find(logged);
    if (it == mods_.end()) it = mods_.emplace(logged, mod{handle_tp2_filename(logged), {}}).first;
    return it->second.file;
  }

 private:
  struct mod {
    Tp::tp_file file;
    std::unordered_map<int, Dc::tra_frame> languages;
  };

  // The translations of the logged language (none when the file has no
  // language of that number).
  Dc::tra_frame& language_frame(const Tpwork::log_entry& e, const Tp::tp_file& f) {
    mod& m = mods_.at(e.tp2_file);
    auto found = m.languages.find(e.language);
    if (found != m.languages.end()) return found->second;
    Dc::push_trans();
    struct Pop {
      ~Pop() { Dc::pop_trans(); }
    } pop;
    if (e.language >= 0 && static_cast<std::size_t>(e.language) < f.languages.size()) {
      auto lang = f.languages.begin();
      std::advance(lang, e.language);
      for (const std::string& name : lang->lang_tra_files) {
        auto it = tra_.find(name);
        if (it == tra_.end())
          it = tra_.emplace(name, get_tra_list_filename(Case_ins::backslash_to_slash(name))).first;
        Stats::time("adding translation strings", [&] { Dc::add_trans_strings(it->second); });
      }
    }
    return m.languages.emplace(e.language, std::move(Dc::top_frame())).first->second;
  }

  const Load::game& game_;
  std::unordered_map<std::string, mod> mods_;
  std::unordered_map<std::string, std::vector<Dparser::tra_entry>> tra_;
};

// The names a component's UNINSTALL list holds, as MAPPINGS lines are read
// against them (a name may hold a blank).
std::vector<std::string> listed_names(const std::string& list) {
  std::vector<std::string> names;
  if (!Util::file_exists(list)) return names;
  const std::string text = Util::load_file(list);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) names.push_back(Tpwork::mapping_key(std::string_view(text).substr(i, j - i)));
    i = j + 1;
  }
  return names;
}

// Every file each logged component wrote, by the file's key, oldest
// component first.
std::unordered_map<std::string, std::vector<change>> changed_files(Change_reader& reader) {
  std::unordered_map<std::string, std::vector<change>> table;
  table.reserve(1000);
  for (const Tpwork::log_entry& e : Tpwork::installed_log) {
    const Tp::tp_file& f = reader.tp2(e.tp2_file);
    const std::string name = reader.component_name(e, f);
    const std::string d = Util::sprintf("%s/%d", f.backup, e.component);
    const std::string text = Util::load_file(Util::sprintf("%s/MAPPINGS.%d", d, e.component));
    const std::vector<std::string> known = listed_names(Util::sprintf("%s/UNINSTALL.%d", d, e.component));
    for (const auto& m : Tpwork::read_mappings(text, known)) {
      if (!m) throw Failure("Empty line in a MAPPINGS file.");
      table[Tpwork::mapping_key(m->file)].push_back(change{e.tp2_file, e.language, e.component, name, m->backup});
    }
  }
  return table;
}

}  // namespace

void change_log(const Options& o, Load::game& g) {
  Tpwork::load_log();
  Change_reader reader(g);
  const auto table = changed_files(reader);
  for (const std::string& resource : o.change_log) {
    const auto [base, ext] = Util::split(resource);
    print_theout("\n\n\nMods affecting %s:\n", resource);
    auto it = table.find(Tpwork::mapping_key("override/" + resource));
    if (it == table.end()) continue;
    int counter = 0;
    for (const change& c : it->second) {
      const std::string copy = Util::sprintf("%s/%s.%05d.%s", theout_folder(), base, counter, ext);
      if (c.backup && Util::file_exists(*c.backup)) Util::copy_large_file(*c.backup, copy, "change log");
      print_theout("%05d: %s~%s~ %d %d // %s\n", counter, c.backup ? "" : "/* from game biffs */ ", c.tp2_file,
                   c.language, c.component, c.name);
      ++counter;
    }
  }
}

}  // namespace Main::Modes
