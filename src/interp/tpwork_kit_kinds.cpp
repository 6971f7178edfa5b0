// The interpreter's branches for the adding actions: each runs the action
// of tpwork_kit.h with the action frame for its generated actions and
// expressions evaluated without a buffer.
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "interp/tpwork_kit.h"

namespace Tpwork {

namespace {

adding_frame frame_of(context& c) {
  return {[&c](const Tp::tp_action& a) { c.process_action(a); },
          [&c](const Tp::tp_pe& e) { return eval_pe("", c.game, e); }};
}

}  // namespace

void act(context& c, const Tp::action::ADD_KIT& a) { add_kit(c.game, *a.kit, frame_of(c)); }
void act(context& c, const Tp::action::COPY_KIT& a) { copy_kit(c.game, a, frame_of(c)); }
void act(context& c, const Tp::action::ADD_MUSIC& a) { add_music(c.game, a.music, frame_of(c)); }
void act(context& c, const Tp::action::ADD_PROJECTILE& a) { add_projectile(c.game, a.projectile, frame_of(c)); }
void act(context& c, const Tp::action::ADD_SPELL& a) { add_spell(c.game, a, frame_of(c)); }

}  // namespace Tpwork
