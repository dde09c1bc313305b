#include "variables.h"

#include "../host/hostapi.h"

float VariableFloat(const ConsoleVariable &variable) { return g_engfuncs.pfnCVarGetFloat(variable.szName); }

const char *VariableString(const ConsoleVariable &variable) { return g_engfuncs.pfnCVarGetString(variable.szName); }

void SetVariableString(const ConsoleVariable &variable, const char *szValue) {
    g_engfuncs.pfnCVarSetString(variable.szName, szValue);
}
