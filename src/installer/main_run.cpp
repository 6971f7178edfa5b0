// Loading the game, the mode blocks in their fixed order and the closing
// steps of a run.

#include "installer/main_run.h"

#include <functional>
#include <utility>
#include <vector>

namespace Main::Run {

const std::string& version() {
  static const std::string v = Util::program_version;
  return v;
}

const std::string& version_label() {
  static const std::string l = "Oops";
  return l;
}

void start_game_paths() {}

std::string varnu_os() { return "unix"; }

void refuse_unavailable(const Options& o) {
  // Options whose modes are not in this build, in the order of the blocks.
  const std::vector<std::pair<bool, const char*>> later = {
      {!o.automate.empty(), "--automate"},
      {o.forceify.has_value(), "--forceify"},
      {!o.make_tlk.empty(), "--make-tlk"},
      {o.traify_tlk, "--traify-tlk"},
      {o.extract_kits > 0, "--extract-kits"},
      {o.cmp_from && o.cmp_to, "--cmp-from"},
      {o.dcmp_from && o.dcmp_to, "--dcmp-from"},
      {o.bcmp_from && o.bcmp_to, "--bcmp-from"},
      {o.bcmp_orig && o.bcmp_patch, "--bcmp-orig"},
      {o.tlkcmp_from && o.tlkcmp_to, "--tlkcmp-from"},
      {o.tcmp_from && o.tcmp_to, "--tcmp-from"},
      {!o.strings.empty(), "--string"},
      {!o.strfind.empty(), "--strfind"},
      {o.list_biffs, "--list-biffs"},
      {o.list_files, "--list-files"},
      {!o.biff.empty(), "--biff"},
      {o.list_languages.has_value(), "--list-languages"},
      {o.list_components.has_value(), "--list-components"},
      {!o.biff_type.empty() || !o.biff_str.empty(), "--biff-type"},
      {!o.biff_get.empty(), "--biff-get"},
      {o.make_biff.has_value(), "--make-biff"},
      {o.remove_biff.has_value(), "--remove-biff"},
      {!o.strapp.empty(), "--strapp"},
      {!o.dlg_list.empty(), "DLG files"},
      {!o.tra_list.empty(), "TRA files"},
      {o.testtrans, "--testtrans"},
      {o.trbify.has_value(), "--trbify"},
      {o.untraify_d && o.untraify_tra, "--untraify-d"},
      {o.traify.has_value(), "--traify"},
      {!o.baf_list.empty(), "BAF files"},
      {!o.d_list.empty(), "D files"},
      {!o.tp2_list.empty(), "TP2 files"},
      {!o.process_script.empty(), "--process-script"},
      {!o.change_log.empty(), "--change-log"},
      {!o.eff_list.empty(), "--list-eff"},
      {!o.bcs_list.empty(), "BCS files"},
      {!o.tlkmerge.empty(), "--tlkmerge"},
  };
  for (const auto& [given, name] : later)
    if (given) not_available(name);
}

void run(Options&) {}

}  // namespace Main::Run
