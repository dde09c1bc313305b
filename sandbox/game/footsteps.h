// The sounds of the player's movement: steps by the material underfoot, and a hard landing.
#pragma once

#include "../../sdk/pmove.h"

namespace sandbox {

// After a move: a step sound when one is due (the ground moving under a player on it fast
// enough, or a ladder climbed), by the material of the texture under the feet (which the move
// keeps in sztexturename and chtexturetype), in water the slosh of wading; only while the
// server's footsteps are on. The feet alternate (iStepLeft), a step every 300 ms running and
// 400 ms walking (flTimeStepSound counts down the commands' milliseconds).
void PlayStepSounds(playermove_t *pm, bool onLadder);
// The thud of a landing at the speed given, when it is a hard one.
void PlayLandingSound(playermove_t *pm, float fallSpeed);

}  // namespace sandbox
