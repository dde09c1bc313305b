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

// How an entity number is read: Strict takes only a whole decimal number (a typo must not name
// the world); Atoi reads it as the C library's text-to-integer conversion does, "abc" being 0,
// as printent N has always read it.
enum class EntityWord : unsigned char { Strict, Atoi };
// The entity that argument iArgument names: 0 is the world, another index a valid entity.
// Null after a line that says why (no argument: the usage line given; too long; not a number;
// unregistered, with the number as typed when strict).
edict_t *EntityOfArgument(int iArgument, const char *szUsage, EntityWord rule = EntityWord::Strict);
