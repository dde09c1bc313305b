/*
 * Fills each row's record by asking the engine by name, and sets texts by name too.
 */
#include "variables.h"

void TakeVariableRecords() {
    for (const ConsoleVariable *variable : kConsoleVariables)
        variable->pRecord = g_engfuncs.pfnCVarGetPointer(variable->szName);
}

void SetVariableString(const ConsoleVariable &variable, const char *szValue) {
    g_engfuncs.pfnCVarSetString(variable.szName, szValue);
}
