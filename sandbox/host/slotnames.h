// Names of the slots of the engine table, the two game tables and the host's utility table.
#pragma once

#include "../../sdk/current.h"

namespace sandbox {

extern const char *const kEngineSlotNames[ENGINE_FUNCS_SDK_SLOTS];  // the 155, then the newer
extern const char *const kDllSlotNames[DLL_FUNCTIONS_SLOTS];
extern const char *const kNewDllSlotNames[NEW_DLL_FUNCTIONS_SLOTS];
extern const char *const kMutilSlotNames[MUTIL_FUNCS_SDK_SLOTS];

}  // namespace sandbox
