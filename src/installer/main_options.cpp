// The option table: every option of the command line, in the order of the
// usage listing, with the handler that records its value.

#include <algorithm>

#include "core/load.h"
#include "core/util_file.h"
#include "core/var.h"
#include "core/version.h"
#include "installer/main.h"
#include "installer/tpwork.h"
#include "tp2/tp_options.h"

namespace Main {

namespace {

// Lists kept newest first are built in command-line order while the words
// are read (one insertion at the front each would make a long command line
// quadratic) and turned round once by put_newest_first.
template <typename T>
void add(std::vector<T>& list, T value) {
  // The value is taken by copy and moved in, so the handlers can pass the const reference they
  // receive. A list filled through here has its oldest entry first until put_newest_first runs. A
  // new option that uses add therefore needs its list named there too, or it stays in command-line
  // order.
  list.push_back(std::move(value));
}

// Common path of the --force-install and --force-uninstall families. The single forms pass the
// number they were given, while the -rest and -list forms receive text and convert each word with
// Myarg::int_of_string before calling, so one call records one component.
void force(std::vector<int>& list, int component) {
  add(list, component);
  // The flag is global and shared by installs and uninstalls: one component in either list turns
  // it on, and nothing in this table turns it off again. Which of the two was asked for can be
  // told only from the lists in Options.
  Tp::forced_mode = true;
}

// --args, --args-rest and --args-list share one counter: argv[0], argv[1] ...
void add_arg(Options& o, const std::string& value) {
  // The name takes the counter's value before it is raised: with the counter at 2 the word is
  // stored as argv[2]. Because the counter lives in Options and not in a handler, --args a
  // followed by --args-list b c yields three consecutive names.
  std::string name = Util::sprintf("argv[%d]", o.args_counter);
  // The variable is set while the command line is still being read, not in a later pass over
  // o.args. This call has to come before the next statement, which moves the name away and leaves
  // nothing dependable in it.
  Var::set_string(name, value);
  // The same pair is also kept in Options, in command-line order. put_newest_first does not touch
  // this list, so its order keeps agreeing with the numbers in the names.
  o.args.emplace_back(std::move(name), value);
  // Raised last, so a number is used up only once its word has been stored in both places.
  ++o.args_counter;
}

// Reduces the word given to --script-style to one of four results: BG, IWD1, IWD2 or PST. Code
// that tests o.script_style after this option therefore needs to know only these spellings. Case
// is ignored because the word is folded to upper case first: bg2 becomes BG2 and then BG.
std::string script_style_of(const std::string& word) {
  std::string s = Util::uppercase(word);
  if (s == "BG" || s == "BG1" || s == "BG2") return "BG";
  // A bare IWD means the first style, not both. IWD2 is tested separately because it is a style of
  // its own, unlike BG1 and BG2, which share one result.
  if (s == "IWD" || s == "IWD1") return "IWD1";
  if (s == "IWD2") return "IWD2";
  if (s == "PST") return "PST";
  // Any other word ends here, an empty one included. The handler assigns the returned value, so
  // when this throws, o.script_style still holds what it held before.
  throw Failure("unknown SCRIPT_STYLE");
}

// A section heading of the usage listing never matches a word.
Myarg::spec heading() {
  // A table entry must carry a spec even when it stands only for its text. This one takes no value
  // and its action is empty, so running it would change nothing. The entries that use it have an
  // empty option word.
  return Myarg::Unit([] {});
}

}  // namespace

// Builds the top of the usage listing, which ends with the heading of the first option group. The
// table therefore has to begin with the general input options, or they would be listed under the
// wrong title.
std::string usage_header() {
  // The two arguments fill the placeholders in order: the version first, then the label between
  // the quotation marks.
  return Util::sprintf(
      "\t\tVarnu (version %s: \"%s\")\n\nusage: Varnu [options] BAF,BCS,D,DLG,TRA,TP,TP2-files\n\n"
      "General Input Options:\n",
      Version::version, Version::version_label);
}

// Must run exactly once, after the last word has been read. A second run would put the lists back
// in command-line order, and an option added afterwards would land at the wrong end: a, b becomes
// b, a, and a later c would give b, a, c. The lists for --search, --tlkmerge and --transin are
// left out on purpose of order: they stay as typed.
void put_newest_first(Options& o) {
  // Modes::make_tlk relies on this turn. For --make-tlk a --make-tlk b the list becomes b, a; the
  // files are read in that order but applied from the back, a and then b, so an entry defined in
  // both takes its text from b.
  for (auto* list : {&o.game_paths, &o.change_log, &o.make_tlk, &o.strfind, &o.strapp, &o.biff, &o.biff_type,
                     &o.biff_str, &o.biff_get, &o.automate, &o.d_list})
    std::reverse(list->begin(), list->end());
  // The integer lists need a loop of their own, since the pointers in one braced list must share a
  // type. The effect shows in Modes::strings: without --min or --max, --string 5 --string 9 prints
  // 9 before 5.
  for (auto* list : {&o.force_install, &o.force_uninstall, &o.strings}) std::reverse(list->begin(), list->end());
  std::reverse(o.dlg_list.begin(), o.dlg_list.end());
  // The effect names are collected in list_eff and put, newest first, ahead of whatever eff_list
  // already holds. With a, b collected and c already present, the result is b, a, c.
  // Modes::list_eff reads only eff_list, so without this step --list-eff would print nothing for
  // them.
  o.eff_list.insert(o.eff_list.begin(), o.list_eff.rbegin(), o.list_eff.rend());
  // The insertion copied the names, so the source is emptied here to keep them from being inserted
  // a second time.
  o.list_eff.clear();
}

// The handlers hold references to o, so o must outlive the returned table and must not be moved
// elsewhere while it is in use. Building the table runs no String, Int, List or Rest handler; they
// act when their option is read. Options that assign a single value keep the last one given, while
// those that append accumulate. Several write to globals of Tp, Util, Load or Var instead of o, so
// a fresh Options does not reset them.
Myarg::entries option_table(Options& o) {
  // The order here is the order of the listing, and some group headings are the tail of the
  // preceding help text: the one for --script-style ends with the title of the output options.
  // Moving, removing or adding an entry at such a place moves the heading with it or puts the
  // entry in the wrong group.
  return {
      {"--game", Myarg::String([&o](const std::string& x) {
                    // Kept through add, so after put_newest_first the path given last comes first
                    // in o.game_paths.
                    add(o.game_paths, x);
                    // Load is told at once, in command-line order, and is not affected by the
                    // later turning of o.game_paths. The two records can therefore differ in order
                    // when --game is repeated.
                    Load::add_game_path(x);
                  }),
       "X\tset main game directory to X"},
      {"--nogame", Myarg::Set(o.nogame),
       "\tdo not load any default game files"},
      {"--search", Myarg::String([&o](const std::string& x) {
                      // Appended directly and not turned round later, so o.search_paths stays in
                      // the order typed, unlike o.game_paths.
                      o.search_paths.push_back(x);
                      // Each --search registers its own folder with Load as it is read, which is
                      // what makes the option cumulative there as well.
                      Load::add_override_path(x);
                    }),
       "X\tlook in X for input files (cumulative)"},
      {"--tlkin", Myarg::String([&o](const std::string& x) {
                     // A plain assignment: when --tlkin is repeated, the last path replaces the
                     // earlier one.
                     o.tlkin = x;
                     // Load receives the same path in the same handler, so the option record and
                     // the loader are updated together. Keep both calls when changing either.
                     Load::set_dialog_tlk_path(x);
                   }),
       "X\tuse X as DIALOG.TLK"},
      {"--ftlkin", Myarg::String([&o](const std::string& x) {
                      // Independent of --tlkin: giving one leaves the path of the other as it was.
                      o.ftlkin = x;
                      Load::set_dialogf_tlk_path(x);
                    }),
       "X\tuse X as DIALOGF.TLK"},
      {"--tlkmerge", Myarg::String([&o](const std::string& x) { o.tlkmerge.push_back(x); }),
       "X\tmerge X into loaded DIALOG.TLK"},
      {"--yes", Myarg::Set(Tp::always_yes),
       "\tanswer all TP2 questions with 'Yes'"},
      {"--uninstall", Myarg::Set(Tp::always_uninstall),
       "\tanswer all TP2 questions with 'Uninstall'"},
      {"--reinstall", Myarg::Set(Tp::always_reinstall),
       "\treinstall all installed TP2 components"},
      {"--language", Myarg::Int([](int x) { Tp::language_index = x; }),
       "X\tSet the language to X"},
      {"--force-install", Myarg::Int([&o](int x) { force(o.force_install, x); }),
       "\tX installs component X number (cumulative)"},
      {"--force-uninstall", Myarg::Int([&o](int x) { force(o.force_uninstall, x); }),
       "\tX uninstalls component X number (cumulative)"},
      {"--force-install-rest", Myarg::Rest([&o](const std::string& x) { force(o.force_install, Myarg::int_of_string(x)); }),
       "\tX Y... installs component number X, Y... (cumulative)"},
      {"--force-install-list", Myarg::List([&o](const std::string& x) { force(o.force_install, Myarg::int_of_string(x)); }),
       "\tX Y... installs component number X, Y... (cumulative)"},
      {"--force-uninstall-rest", Myarg::Rest([&o](const std::string& x) { force(o.force_uninstall, Myarg::int_of_string(x)); }),
       "\tX Y... uninstalls component number X, Y... (cumulative)"},
      {"--force-uninstall-list", Myarg::List([&o](const std::string& x) { force(o.force_uninstall, Myarg::int_of_string(x)); }),
       "\tX Y... uninstalls component number X, Y... (cumulative)"},
      {"--process-script", Myarg::String([&o](const std::string& x) { o.process_script = x; }),
       "\tX process installation script X"},
      {"--skip-at-view", Myarg::Set(Tp::skip_at_view),
       "kills AT_* ~VIEW this~"},
      {"--quick-log", Myarg::Set(Tp::quick_log),
       "Doesn't print the name of components in varnu.log (much faster)"},
      {"--ask-every", Myarg::Set(Tp::ask_every),
       "\task about every TP2 component"},
      {"--list-languages", Myarg::String([&o](const std::string& x) { o.list_languages = x; }),
       "\tX lists the languages in X"},
      {"--list-components", Myarg::Tuple({Myarg::String([&o](const std::string& x) { o.list_components = x; }),
                     Myarg::Int([&o](int y) { o.list_components_language = y; })}),
       "\tX Y lists all components in X using language Y"},
      {"--change-log", Myarg::String([&o](const std::string& x) { add(o.change_log, x); }),
       "\tgenerates a changelog for the given resource (cumulative)"},
      {"--change-log-list", Myarg::List([&o](const std::string& x) { add(o.change_log, x); }),
       "\tgenerates a changelog for the given resource (cumulative)"},
      {"--change-log-rest", Myarg::Rest([&o](const std::string& x) { add(o.change_log, x); }),
       "\tgenerates a changelog for the given resource (cumulative)"},
      {"--noautoupdate", Myarg::Set(o.noautoupdate),
       "\tdo not auto-update Varnu setup files"},
      {"--noselfupdatemsg", Myarg::Clear(o.selfupdate_messages),
       "\tdo not print any self-updating messages"},
      {"--update-all", Myarg::Set(o.update_all),
       "\tauto-update all Varnu setup files"},
      {"--args", Myarg::String([&o](const std::string& x) { add_arg(o, x); }),
       "\tX X will be stored in the %argv[x]% variable (cumulative)"},
      {"--args-rest", Myarg::Rest([&o](const std::string& x) { add_arg(o, x); }),
       "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"},
      {"--args-list", Myarg::List([&o](const std::string& x) { add_arg(o, x); }),
       "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"},
      {"--debug-kernel", Myarg::Set(Util::debug_mode),
       "\tenables random debugging information for the Kernel source (rarely of interest to end-users"},
      {"--debug-boiic", Myarg::Set(Tp::debug_boiic),
       "\tprints out which files have been changed by BUT_ONLY_IF_IT_CHANGES"},
      {"--debug-change", Myarg::Set(Tp::debug_change),
       "\tprints a warning if a file is being COPY_EXISTED without receiving a change."},
      {"--clear-memory", Myarg::Set(Tpwork::clear_memory_flag),
       "\tcalls CLEAR_MEMORY after every action evaluation."},
      {"--script-style", Myarg::String([&o](const std::string& x) { o.script_style = script_style_of(x); }),
       "X\tuse BCS/BAF style X (BG, PST, IWD1, IWD2)\n\nGeneral Output Options:\n"},
      {"--backup", Myarg::String([](const std::string& x) { Util::backup_dir = x; }),
       "X\tbackup files to directory X before overwriting"},
      {"--tlkout", Myarg::String([&o](const std::string& x) { o.tlkout = x; }),
       "X\temit X as new DIALOG.TLK"},
      {"--ftlkout", Myarg::String([&o](const std::string& x) { o.ftlkout = x; }),
       "X\temit X as new DIALOGF.TLK\n\nD Options:\n"},
      {"--transin", Myarg::String([&o](const std::string& x) { o.tra_list.push_back(x); }),
       "X\tuse translation file X (cumulative)"},
      {"--testtrans", Myarg::Set(o.testtrans),
       "\ttest all translations files"},
      {"--noheader", Myarg::Clear(o.d_header),
       "\tdo not emit .D header comments"},
      {"--nofrom", Myarg::Clear(o.emit_from),
       "\tdo not emit .D \"// from:\" comments"},
      {"--full-from", Myarg::Set(o.full_from),
       "\tGenerate complete \"// from:\" comments"},
      {"--nocom", Myarg::Clear(o.emit_comments),
       "\tdo not emit ANY .D / .BAF comments"},
      {"--transitive", Myarg::Set(o.transitive),
       "\tFollow EXTERN links when making D files"},
      {"--toplevel", Myarg::Set(o.toplevel),
       "\tEmit top-level DLG states only"},
      {"--text", Myarg::Set(o.emit_text),
       "\temit string text with refs in comments"},
      {"--out", Myarg::String([](const std::string& x) { set_theout(false, x); }),
       "X\temit to file or directory X"},
      {"--append", Myarg::String([](const std::string& x) { set_theout(true, x); }),
       "X\tappend to file or directory X"},
      {"--traify", Myarg::String([&o](const std::string& x) { o.traify = x; }),
       "X\tconvert .D file X to use TRAs (use with --out)"},
      {"--traify-old-tra", Myarg::String([&o](const std::string& x) { o.traify_old_tra = x; }),
       "X\tthe given .TRA file contains the initial strings to traify"},
      {"--traify#", Myarg::Int([&o](int x) { o.traify_num = x; }),
       "X\tstart --traify .TRA file at @X"},
      {"--traify-comment", Myarg::Set(o.traify_comment),
       "\toutput @1 /* ~Hello~ */ rather than @1 when traifying"},
      {"--trbify", Myarg::String([&o](const std::string& x) { o.trbify = x; }),
       "X\tconvert .TRA file X to a TRB (use with --out)"},
      {"--untraify-d", Myarg::String([&o](const std::string& x) { o.untraify_d = x; }),
       "X\tconvert .D file X to use hardcoded strings..."},
      {"--untraify-tra", Myarg::String([&o](const std::string& x) { o.untraify_tra = x; }),
       "X\t...from TRA file X"},
      {"--extract-kits", Myarg::Int([&o](int x) { o.extract_kits = x; }),
       "X\textract all kits starting with kit #X"},
      {"--forceify", Myarg::String([&o](const std::string& x) { o.forceify = x; }),
       "X\tconvert .D file X to use forced strrefs (use with --dout)"},
      {"--transref", Myarg::Set(o.transref),
       "\temit string reference numbers in TRA files"},
      {"--trans", Myarg::Set(o.trans),
       "\temit coupled .D and .TRA files\n\nTLK String Options:\n"},
      {"--traify-tlk", Myarg::Set(o.traify_tlk),
       "\temit a .TRA file for the given .TLK file (see --textout, --min, --traify#)"},
      {"--make-tlk", Myarg::String([&o](const std::string& x) { add(o.make_tlk, x); }),
       "X\tmake a .TLK file from .TRA file X (cumulative, see --tlkout)"},
      {"--string", Myarg::Int([&o](int x) { add(o.strings, x); }),
       "X\tdisplay string reference #X (cumulative)"},
      {"--strfind", Myarg::String([&o](const std::string& x) { add(o.strfind, x); }),
       "X\tdisplay strings that contain X (cumulative, regexp allowed)"},
      {"--strapp", Myarg::String([&o](const std::string& x) { add(o.strapp, x); }),
       "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n"},
      {"--exit", Myarg::Set(o.exit),
       "\tprint version number and exit"},
      {"--list-biffs", Myarg::Set(o.list_biffs),
       "\tenumerate all BIFF files in CHITIN.KEY"},
      {"--list-files", Myarg::Set(o.list_files),
       "\tenumerate all resource files in CHITIN.KEY"},
      {"--biff", Myarg::String([&o](const std::string& x) { add(o.biff, Util::uppercase(x)); }),
       "X\tenumerate contents of BIFF file X (cumulative)"},
      {"--biff-type", Myarg::String([&o](const std::string& x) { add(o.biff_type, x); }),
       "X\texamine all BIFF resources of extension X ... (cumulative)"},
      {"--biff-str", Myarg::String([&o](const std::string& x) { add(o.biff_str, x); }),
       "X\t... and list those containing X (cumulative, regexp allowed)"},
      {"--biff-name", Myarg::Int([&o](int x) {
                        // Stored twice: here for code that reads the options, and in Load by the
                        // next statement.
                        o.biff_name = x;
                        // Modes::biff_type passes Load's searches the game, the writer, the
                        // extensions and what to look for, but no name offset. This variable is
                        // how the offset gets to Load, so setting only the field in Options would
                        // not be enough.
                        Load::biff_strref_offset = x;
                      }),
       "X\tassume matching items have a strref name at offset X"},
      {"--biff-value", Myarg::Int([&o](int x) { o.biff_value = x; }),
       "X\t... or list those containing value X ..."},
      {"--biff-value-at", Myarg::Int([&o](int x) { o.biff_value_at = x; }),
       "X\t... at offset X"},
      {"--biff-get", Myarg::String([&o](const std::string& x) { add(o.biff_get, x); }),
       "X\textract resource X from game BIFFs (cumulative, regexp allowed)"},
      {"--biff-get-rest", Myarg::Rest([&o](const std::string& x) { add(o.biff_get, x); }),
       "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"},
      {"--biff-get-list", Myarg::List([&o](const std::string& x) { add(o.biff_get, x); }),
       "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"},
      {"--make-biff", Myarg::String([&o](const std::string& x) { o.make_biff = x; }),
       "X\tmake data\\X.bif from all files in folder X, update CHITIN.KEY"},
      {"--remove-biff", Myarg::String([&o](const std::string& x) { o.remove_biff = x; }),
       "X\tremove references to biff X and its resources, update CHITIN.KEY"},
      {"", heading(),
       "\nARE/ITM/SPL/CRE Options:\n"},
      {"--automate", Myarg::String([&o](const std::string& x) { add(o.automate, x); }),
       "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE/EFF/STO files in X"},
      {"--automate-min", Myarg::Int([&o](int x) { o.automate_min = x; }),
       "X\tminimum strref # for --automate (default is SoA)"},
      {"--list-eff", Myarg::String([&o](const std::string& x) { add(o.list_eff, x); }),
       "X\tlist effects in resource X"},
      {"", heading(),
       "\nComparison Options:\n"},
      {"--cmp-from", Myarg::String([&o](const std::string& x) { o.cmp_from = x; }),
       "X\temit WRITE_BYTEs to turn this file ..."},
      {"--cmp-to", Myarg::String([&o](const std::string& x) { o.cmp_to = x; }),
       "X\t... into this one"},
      {"--dcmp-from", Myarg::String([&o](const std::string& x) { o.dcmp_from = x; }),
       "X\temit REPLACEs to turn this DLG file ..."},
      {"--dcmp-to", Myarg::String([&o](const std::string& x) { o.dcmp_to = x; }),
       "X\t... into this one"},
      {"--tcmp-from", Myarg::String([&o](const std::string& x) { o.tcmp_from = x; }),
       "X\tcompare this TRA file (or directory of TRA files)..."},
      {"--tcmp-to", Myarg::String([&o](const std::string& x) { o.tcmp_to = x; }),
       "X\t... with this one (or this directory)"},
      {"--bcmp-from", Myarg::String([&o](const std::string& x) { o.bcmp_from = x; }),
       "X\temit APPLY_BCS_PATCH to turn this BCS file..."},
      {"--bcmp-to", Myarg::String([&o](const std::string& x) { o.bcmp_to = x; }),
       "X\t... into this one"},
      {"--bcmp-orig", Myarg::String([&o](const std::string& x) { o.bcmp_orig = x; }),
       "X\toriginal file to apply ..."},
      {"--bcmp-patch", Myarg::String([&o](const std::string& x) { o.bcmp_patch = x; }),
       "X\t... this patch to"},
      {"--tlkcmp-from", Myarg::String([&o](const std::string& x) { o.tlkcmp_from = x; }),
       "X\temit STRING_SETs to convert this TLK file ..."},
      {"--tlkcmp-to", Myarg::String([&o](const std::string& x) { o.tlkcmp_to = x; }),
       "X\t... into this one"},
      {"--tlkcmp-use-strings", Myarg::Set(o.tlkcmp_use_strings),
       "\tmodifies --tlkcmp behavior"},
      {"--min", Myarg::Int([&o](int x) { o.min = x; }),
       "X\tlower range for some commands (like --tlkcmp)"},
      {"--max", Myarg::Int([&o](int x) { o.max = x; }),
       "X\tupper range for some commands (like --string)"},
      {"", heading(),
       "\nLog Options:\n"},
      {"--log", Myarg::String([](const std::string& x) { Util::init_log(Version::version, x); }),
       "X\tlog output and details to X"},
      {"--autolog", Myarg::Unit([] { Util::init_log(Version::version, "VSETUP.DEBUG"); }),
       "\tlog output and details to VSETUP.DEBUG"},
      {"--logapp", Myarg::Set(Util::log_append),
       "\tappend to log instead of overwriting"},
      {"--debug-assign", Myarg::Set(Var::debug_assign),
       "\tPrint out all values assigned to TP2 variables"},
      {"--debug-value", Myarg::Set(Tp::debug_value),
       "\tPrint out all value expressions"},
      {"--continue", Myarg::Set(Tp::continue_on_error),
       "\tcontinue despite TP2 action errors"},
      {"", heading(),
       "\nHelp Options:\n"},
  };
}

}  // namespace Main
