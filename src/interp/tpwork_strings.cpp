// STRING_SET, STRING_SET_EVALUATE and STRING_SET_RANGE: entries of the
// game's string tables overwritten in place. Each change keeps the old
// entries in the game's list of string changes, from which the component's
// undo record is written, and the translation frame an action pushes is
// popped however it ends.

#include "core/arch.h"
#include "core/util.h"
#include "core/util_parse.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/dc.h"

namespace Tpwork {

namespace {

void load_tra_file(context& c, const std::string& file) {
  c.callbacks.load_tra(Arch::backslash_to_slash(Var::get_string(file)));
}

void set_entry(Load::game& g, int index, const Dlg::tlk_string& s) {
  Dc::set_string(g, index, s, Dc::strref_operand::copy_entry);
}

// The pairs of STRING_SET or STRING_SET_EVALUATE, each set on the entries
// `entries` gives for its first half, with the USING file's translations on
// top of the stack while they are read.
template <class Pairs, class Entries>
void set_pairs(context& c, const Pairs& pairs, const std::optional<std::string>& tra_file, Entries entries) {
  Tra_frame frame;
  if (tra_file) {
    frame.push_copy();
    load_tra_file(c, *tra_file);
  }
  for (const auto& [which, s] : pairs)
    for (int i : entries(which, s)) set_entry(c.game, i, s);
}

}  // namespace

void act(context& c, const Tp::action::STRING_SET& a) {
  set_pairs(c, a.pairs, a.tra_file, [&](const std::string& text, const Dlg::tlk_string&) {
    if (std::optional<int> n = Util::int_of_string_opt(text)) return std::vector<int>{*n};
    std::vector<int> found = c.game.dialog_search.find_all(text, c.game.dialog);
    if (found.empty()) {
      Util::log_and_print("ERROR: Cannot find string [%s]\n", text);
      throw Failure("ERROR: STRING_SET");
    }
    return found;
  });
}

void act(context& c, const Tp::action::STRING_SET_EVALUATE& a) {
  set_pairs(c, a.pairs, a.tra_file, [&](const Tp::tp_pe& e, const Dlg::tlk_string& s) {
    const std::int32_t index = eval_pe("", c.game, e);
    if (Util::debug_mode)
      Util::log_and_print("Setting %d to \"%s\"\n", index, Dc::single_string_of_tlk_string(c.game, s));
    return std::vector<int>{index};
  });
}

void act(context& c, const Tp::action::STRING_SET_RANGE& a) {
  Tra_frame frame;
  frame.push_modder();
  load_tra_file(c, a.tra_file);
  const std::int64_t first = eval_pe("", c.game, a.first);
  const std::int64_t last = eval_pe("", c.game, a.last);
  for (std::int64_t i = first; i <= last; ++i)
    set_entry(c.game, static_cast<int>(i), Dlg::TransRef{static_cast<int>(i)});
}

}  // namespace Tpwork
