// The game's player movement: what its pfnPM_Move, pfnPM_Init and pfnGetHullBounds do. Like a
// real game's movement code it uses only what the move hands it: the player's state, the
// command, the movement variables, the physents and the engine's callbacks.
#pragma once

#include "../../sdk/constants.h"
#include "../../sdk/pmove.h"

namespace sandbox {

// The player's eyes above its origin, standing and ducked.
constexpr float kStandingViewHeight = 28.0f;
constexpr float kDuckedViewHeight = 12.0f;
// The speed of a jump from the ground (45 units high at a gravity of 800) and of climbing a
// ladder.
constexpr float kJumpSpeed = 268.3282f;
constexpr float kClimbSpeed = 200.0f;

// One move of a player over the command's time. What it leaves in the move:
// - origin and velocity; onground, the physent the player stands on, or -1; the ground's flag
//   FL_ONGROUND in flags, and FL_DUCKING while ducked (usehull 1, the eyes at the ducked
//   height), which it keeps while there is no room to stand;
// - waterlevel (0 dry, 1 feet, 2 waist, 3 eyes under) and watertype;
// - flFallVelocity: the falling speed while in the air; on the move that lands, the speed it
//   landed at (for the game's falling damage); 0 on a move that starts on the ground;
// - touchindex/numtouch: each physent it ran into once (the world too), and the one it stands
//   on when that is not the world;
// - oldbuttons, the command's buttons, so that a held jump jumps only once.
// MOVETYPE_WALK walks, falls, steps, slides, ducks, jumps, climbs ladders and swims;
// MOVETYPE_FLY flies where the player looks and stops at walls; MOVETYPE_NOCLIP passes
// through everything; MOVETYPE_NONE stays.
void PM_Move(playermove_t *pm, qboolean server);
// Sets the move's player hulls from the game's (GetHullBounds).
void PM_Init(playermove_t *pm);
// The box of player hull 0 standing, 1 ducked, 2 point, 3 large; gives 0 for any other number.
int GetHullBounds(int hullnumber, float *mins, float *maxs);

}  // namespace sandbox
