// The dump commands: printent, dumpglobals, setent and watchent; printent's dump of one
// entity; and the watch's work at each frame.
#pragma once

#include "../../sdk/sdk.h"

void CmdPrintent();
void CmdDumpglobals();
void CmdSetent();
void CmdWatchent();

// Whether watchent watches an entity: the one test the frame makes without a watch.
extern bool bEntityWatched;
// At each frame while bEntityWatched: a line for each watched field that changed, or the watch
// ends with a line when its entity is gone.
void WatchEntityFrame();

// Every variable of the entity (the world among them), then its outline when the local player
// sees it: what printent prints for the entity's index.
void PrintEntityDump(edict_t *pEntity);
