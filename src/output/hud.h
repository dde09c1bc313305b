// HudPrintf: a text for the local player's chat area, through the outbox, while that player is
// in the game; else the server console. Either way it is appended, tagged, to the log file.
#pragma once

#include "print.h"

void HudPrintf(const char *fmt, ...) QUORBEX_PRINTF(1, 2);

// A new map: the game's message ids are asked of the host again.
void ForgetSayTextId();
