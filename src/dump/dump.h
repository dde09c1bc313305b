// The dump commands: printent and dumpglobals; and printent's dump of one entity.
#pragma once

#include "../host/host.h"

void CmdPrintent();
void CmdDumpglobals();

// Every variable of the entity (the world among them), then its outline when the local player
// sees it: what printent prints for the entity's index.
void PrintEntityDump(edict_t *pEntity);
