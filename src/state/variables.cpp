#include "variables.h"

void TakeVariableRecords() {
    for (const ConsoleVariable *variable : kConsoleVariables)
        variable->pRecord = g_engfuncs.pfnCVarGetPointer(variable->szName);
}
