// Traps for the slots the sandbox does not serve, in the tables handed to a plugin.
#pragma once

#include "../../sdk/current.h"

namespace sandbox {

// Every null slot of the table gets its trap.
void TrapUnservedSlots(enginefuncs_sdk_t *table);
void TrapUnservedSlots(mutil_funcs_sdk_t *table);

}  // namespace sandbox
