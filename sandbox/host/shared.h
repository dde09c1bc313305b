// What the host's files share: the plugin it is loading or calling, the check of a table's guard
// space, and the steps of loading a plugin that the utility table takes too.
#pragma once

#include "../sandbox.h"
#include "crash.h"
#include "state.h"

namespace sandbox {

// The plugin the host is loading or calling now.
PluginSlot &Current();
// The plugin's log tag, or its library as given when it has none.
const char *TagOf(const PluginSlot &p);
const char *PluginTag();

// After a call that hands the plugin a table or takes one back: the guard space after it must
// be as the host left it. A plugin that wrote there is a fault that names the table.
template <typename T>
void CheckGuard(ServerState &sv, Guarded<T> &table, const char *what, const char *call) {
    if (table.Intact()) return;
    sv.Fault("plugin %s wrote past the end of the %s (%d bytes) in %s", PluginTag(), what,
             static_cast<int>(sizeof(T)), call);
    for (unsigned char &b : table.guard) b = kGuardByte;  // reported once
}

// Opens the library at its path (Meta_Init, GiveFnptrsToDll, Meta_Query) and attaches the
// plugin, from this source ("ini", "cmd" or the loading plugin's name), with this description
// (none: the plugin's name): at startup (running false) at the load time given; into a running
// server now, at the next map change or never, as its loadable time says. Every attach is the
// host's log line "dll: Loaded plugin". Gives the plugin, or null when it did not load; a file
// that is no library is kept in the list as "badf" (BadFileOf). The current plugin stays.
PluginSlot *LoadAndAttach(ServerState &sv, const std::string &libraryPath, const std::string &source,
                          const std::string &desc, PLUG_LOADTIME now, bool running);
// The list's "badf" entry for this file, or null.
const PluginSlot *BadFileOf(const std::string &libraryPath);
// Whether the host takes an unload of the plugin now; its log says so when it does not.
bool UnloadAllowed(ServerState &sv, const PluginSlot &p, PLUG_LOADTIME now);
// "meta unload" of the plugin at this position: refused once its unloadable time has passed,
// else detached and closed. False when it was not unloaded.
bool UnloadByCommand(ServerState &sv, size_t position);
// The file a load names, found as Metamod finds it (meta.cpp); false when there is none.
bool ResolvePluginPath(ServerState &sv, const std::string &word, std::string *path);
// Detaches the plugin at this position of the list and closes it; false when it refused to
// detach (a plugin still waiting for its attach is closed without a detach).
bool DetachAndClose(size_t position, PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
// The current plugin's library leaves the process; the commands it registered stay, unavailable.
void ClosePlugin();

// The engine table's slots the host serves itself in the plugin's copy (registry.cpp,
// utility.cpp), and what it notes of a client variable query's answer.
void HostCVarRegister(cvar_t *pCvar);
void HostAddServerCommand(char *cmd_name, void (*function)(void));
int HostRegUserMsg(const char *pszName, int iSize);
void HostQueryClientCvarValue(const edict_t *player, const char *cvarName);
void AnswerArrived(ServerState &sv, const edict_t *player);

}  // namespace sandbox
