// Slot names of the tables, for the host's fault and trap reports: from the tables' slot lists.
#include "slotnames.h"

#include <iterator>

namespace sandbox {

#define SLOT_NAME(number, member) #member,
const char *const kEngineSlotNames[ENGINE_FUNCS_SDK_SLOTS] = {ENGINE_FUNCS_SLOT_LIST(SLOT_NAME)
                                                                  ENGINE_FUNCS_NEWER_SLOT_LIST(SLOT_NAME)};
const char *const kDllSlotNames[DLL_FUNCTIONS_SLOTS] = {DLL_FUNCTIONS_SLOT_LIST(SLOT_NAME)};
const char *const kNewDllSlotNames[NEW_DLL_FUNCTIONS_SLOTS] = {NEW_DLL_FUNCTIONS_SLOT_LIST(SLOT_NAME)};
const char *const kMutilSlotNames[MUTIL_FUNCS_SDK_SLOTS] = {MUTIL_FUNCS_SLOT_LIST(SLOT_NAME)};
#undef SLOT_NAME

}  // namespace sandbox
