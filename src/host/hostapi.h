// The pointers that the engine and the host hand over, kept for the library's life.
#pragma once

#include "../../sdk/sdk.h"

extern enginefuncs_t g_engfuncs;         // our copy of the engine table; every engine call goes here
extern globalvars_t *gpGlobals;          // the engine's global variables
extern mutil_funcs_t *gpMetaUtilFuncs;   // the host's utility table
extern meta_globals_t *gpMetaGlobals;    // the host's per-call globals (mres)
extern gamedll_funcs_t *gpGamedllFuncs;  // the game DLL's own tables
extern plugin_info_t Plugin_info;        // our information record; its address is the PLID

#define PLID (&Plugin_info)

// The text of a string_t field.
inline const char *STRING(string_t offset) { return gpGlobals->pStringBase + offset; }
