// Names of the slots of the engine table and the game table.
#pragma once

namespace sandbox {

extern const char *const kEngineSlotNames[155];
extern const char *const kDllSlotNames[50];

}  // namespace sandbox
