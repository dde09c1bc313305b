// The hook tables handed to the host, and the commands and variables registered at attach.
#pragma once

#include "../../sdk/sdk.h"

void FillGameHookTable(DLL_FUNCTIONS *pHostTable);
void FillGamePostHookTable(DLL_FUNCTIONS *pHostTable);
void FillEngineHookTable(enginefuncs_t *pHostTable);
void RegisterCommands();
void RegisterConsoleVariables();
