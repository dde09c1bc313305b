#include "variables.h"

#include "../host/hostapi.h"

float VariableFloat(const ConsoleVariable &variable) { return g_engfuncs.pfnCVarGetFloat(variable.szName); }

const char *VariableString(const ConsoleVariable &variable) { return g_engfuncs.pfnCVarGetString(variable.szName); }
