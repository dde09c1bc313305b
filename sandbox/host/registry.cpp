// The host's registry: the variables and commands plugins register, copied as Metamod copies
// them, and the user messages they register, which the engine keeps.
#include <strings.h>

#include "shared.h"

namespace sandbox {

namespace {

// Whether the library is loaded again and waits for the next map change to attach (and so to
// register its commands again): meta list shows it as "open".
bool WaitsForAttach(const std::string &path) {
    for (const auto &p : TheHost().plugins)
        if (p->attachAtMapChange && !p->attached && p->realPath == path) return true;
    return false;
}

// The engine runs this for every command registered through the host; the command's name is
// the first word of the line.
void HostCommandDispatch() {
    ServerState &sv = TheServer();
    const char *word = sv.engineTable.pfnCmd_Argv(0);
    for (const auto &command : TheHost().hostCommands) {
        if (strcasecmp(command->name.c_str(), word) != 0) continue;
        if (command->handler) {
            PluginSlot *const caller = TheHost().current;
            TheHost().current = command->owner;
            const InPluginCall mark(command->owner->crashName.c_str(), command->call.c_str());
            command->handler();
            TheHost().current = caller;
        } else if (WaitsForAttach(command->ownerPath)) {
            sv.Print("[metamod: command '" + command->name +
                     "' unavailable; plugin loaded, waiting for the next map change to attach]\n");
        } else {
            sv.Print("[metamod: command '" + command->name + "' unavailable; plugin unloaded]\n");
        }
        return;
    }
    sv.Fault("the host's command dispatcher ran for %s, which it never registered", word);
}

}  // namespace

// ---- The plugin's registrations, copied as Metamod copies them ----

void HostCVarRegister(cvar_t *pCvar) {
    ServerState &sv = TheServer();
    if (pCvar == nullptr || pCvar->name == nullptr) {
        sv.Fault("pfnCVarRegister given a null record or name");
        return;
    }
    if (TheHost().current == nullptr) {  // the host knows no plugin that is calling
        sv.Fault("pfnCVarRegister called outside any call the host made to a plugin");
        return;
    }
    HostCvar *copy = nullptr;
    for (const auto &known : TheHost().hostCvars)
        if (strcasecmp(known->name.c_str(), pCvar->name) == 0) copy = known.get();
    if (copy == nullptr) {
        auto made = std::make_unique<HostCvar>();
        made->name = pCvar->name;
        made->text = pCvar->string ? pCvar->string : "";
        made->record = cvar_t{&made->name[0], &made->text[0], pCvar->flags, pCvar->value, nullptr};
        copy = made.get();
        TheHost().hostCvars.push_back(std::move(made));
        sv.engineTable.pfnCVarRegister(&copy->record);
    }
    copy->owner = &Current();
    copy->plugin = Current().number;
    copy->pluginName = Current().desc;
    Current().cvars.push_back(&copy->record);
}

void HostAddServerCommand(char *cmd_name, void (*function)(void)) {
    ServerState &sv = TheServer();
    if (cmd_name == nullptr || function == nullptr) {
        sv.Fault("pfnAddServerCommand given a null name or function");
        return;
    }
    if (TheHost().current == nullptr) {  // the host knows no plugin that is calling
        sv.Fault("pfnAddServerCommand called outside any call the host made to a plugin");
        return;
    }
    if (cmd_name[0] == '\0') {
        sv.Fault("pfnAddServerCommand given an empty name");
        return;
    }
    HostCommand *command = nullptr;
    for (const auto &known : TheHost().hostCommands)
        if (strcasecmp(known->name.c_str(), cmd_name) == 0) command = known.get();
    // One entry a name: a name a loaded plugin holds is refused, its first registration kept; a
    // name whose plugin was unloaded is taken by the one that registers it now.
    if (command != nullptr && command->handler != nullptr) {
        sv.Print(std::string("[META] Plugin '") + PluginTag() + "' tried to register command '" + cmd_name +
                 "', which plugin '" + TagOf(*command->owner) + "' has registered; refused\n");
        return;
    }
    if (command == nullptr) {
        TheHost().hostCommands.push_back(std::make_unique<HostCommand>());
        command = TheHost().hostCommands.back().get();
        command->name = cmd_name;
        command->call = "command " + command->name;
        sv.engineTable.pfnAddServerCommand(&command->name[0], HostCommandDispatch);
    }
    command->handler = function;
    command->owner = &Current();
    command->plugin = Current().number;
    command->pluginName = Current().desc;
    command->ownerPath = Current().realPath;
    Current().commands.push_back(command->name.c_str());
}

int HostRegUserMsg(const char *pszName, int iSize) {
    ServerState &sv = TheServer();
    if (pszName == nullptr) {
        sv.Fault("pfnRegUserMsg given a null name");
        return 0;
    }
    if (int id = sv.UserMsgId(pszName)) return id;  // the game's, or one registered before
    return sv.engineTable.pfnRegUserMsg(pszName, iSize);
}

}  // namespace sandbox
