// Slot names of the two tables, for the host's fault reports: from the tables' slot lists.
#include "slotnames.h"

#include <iterator>

namespace sandbox {

#define SLOT_NAME(number, member) #member,
const char *const kEngineSlotNames[ENGINE_FUNCS_SLOTS] = {ENGINE_FUNCS_SLOT_LIST(SLOT_NAME)};
const char *const kDllSlotNames[DLL_FUNCTIONS_SLOTS] = {DLL_FUNCTIONS_SLOT_LIST(SLOT_NAME)};
#undef SLOT_NAME

}  // namespace sandbox
