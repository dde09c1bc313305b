// Names of the slots of the engine table and the game table.
#pragma once

#include "../../src/host/host.h"

namespace sandbox {

extern const char *const kEngineSlotNames[ENGINE_FUNCS_SLOTS];
extern const char *const kDllSlotNames[DLL_FUNCTIONS_SLOTS];

}  // namespace sandbox
