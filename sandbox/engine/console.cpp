// Console variables, server commands with a console's word splitting, printing and alerts.
#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

// Each change puts the text in a new allocation and frees the old one, as a real engine does:
// whoever kept the old pointer reads freed memory.
void CvarSetText(cvar_t *var, const std::string &value) {
    auto text = std::make_unique<std::string>(value);
    var->string = &(*text)[0];
    var->value = static_cast<float>(std::atof(text->c_str()));
    TheEngine().cvarStrings[var] = std::move(text);
}

void CVarRegister(cvar_t *pCvar) {
    ServerState &sv = TheServer();
    if (pCvar == nullptr || pCvar->name == nullptr) {
        sv.Fault("pfnCVarRegister given a null record or name");
        return;
    }
    char seen[512];
    std::snprintf(seen, sizeof(seen), "%s \"%s\" flags %d value %g next %s", pCvar->name,
                  pCvar->string ? pCvar->string : "(null)", pCvar->flags, pCvar->value, pCvar->next ? "set" : "null");
    TheEngine().cvarRegistrations.emplace_back(seen);
    TheEngine().registrationOrder += std::string("cvar ") + pCvar->name + "\n";
    if (sv.FindCvar(pCvar->name) != nullptr) {
        sv.Print(std::string("Can't register variable ") + pCvar->name + ", already defined\n");
        return;
    }
    // The engine owns the text and value from here on; the record itself stays the caller's,
    // linked into the list in its place by name.
    CvarSetText(pCvar, pCvar->string ? pCvar->string : "");
    cvar_t **link = &TheEngine().cvarList;
    while (*link != nullptr && strcasecmp((*link)->name, pCvar->name) < 0) link = &(*link)->next;
    pCvar->next = *link;
    *link = pCvar;
}

float CVarGetFloat(const char *szVarName) {
    cvar_t *var = TheServer().FindCvar(szVarName);
    return var ? var->value : 0.0f;
}

const char *CVarGetString(const char *szVarName) {
    cvar_t *var = TheServer().FindCvar(szVarName);
    return var ? var->string : "";
}

void CVarSetFloat(const char *szVarName, float flValue) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g", flValue);
    TheServer().SetCvar(szVarName, text);
}

void CVarSetString(const char *szVarName, const char *szValue) { TheServer().SetCvar(szVarName, szValue ? szValue : ""); }

cvar_t *CVarGetPointer(const char *szVarName) { return TheServer().FindCvar(szVarName); }

// The engine's own commands (those of a current engine): a command registered under one of these
// names is refused, and the engine's own runs when the name is typed. The first four act on the
// client that types them: a listen server forwards them as its player's, a dedicated one refuses.
// clang-format off
const char *const kEngineCommands[] = {
    "god", "noclip", "notarget", "fly", "+voicerecord", "-voicerecord", "_careeraudio", "_restart", "_set_vid_level",
    "_setaddons_folder", "_setgamedir", "_sethdmodels", "_setrenderer", "_setvideomode", "addip", "alias", "autosave",
    "banid", "career", "cd", "changelevel", "changelevel2", "cmd", "cmdlist", "condebug", "cvarlist", "delta_clear",
    "delta_stats", "demos", "dlfile", "dropclient", "echo", "exec", "exit", "flush", "fullinfo", "fullupdate",
    "heartbeat", "hpkextract", "hpklist", "hpkremove", "hpkval", "interp", "kick", "kill", "listid", "listip", "load",
    "localinfo", "log", "logaddress", "logaddress_add", "logaddress_del", "map", "maps", "maxplayers", "mcache",
    "motd", "motd_write", "mp3", "new", "pause", "ping", "quit", "rcon_adduser", "rcon_deluser", "rcon_users",
    "reconnect", "reload", "removeid", "removeip", "rescount", "resetrcon", "reslist", "restart", "save", "say",
    "say_team", "sendents", "sendres", "serverinfo", "setinfo", "setmaster", "setpause", "showinfo", "shutdownserver",
    "soundfade", "spawn", "startdemos", "stat", "stats", "status", "stopdemo", "stuffcmds", "tell", "unpause", "user",
    "users", "version", "viewframe", "viewmodel", "viewnext", "viewprev", "wait", "writecfg", "writeid", "writeip",
};
// clang-format on
constexpr size_t kClientOnlyCommands = 4;  // god, noclip, notarget, fly

const char *const *FindEngineCommand(const char *name) {
    for (const char *const &own : kEngineCommands)
        if (strcasecmp(own, name) == 0) return &own;
    return nullptr;
}

void AddServerCommand(char *cmd_name, void (*function)(void)) {
    ServerState &sv = TheServer();
    if (cmd_name == nullptr || function == nullptr) {
        sv.Fault("pfnAddServerCommand given a null name or function");
        return;
    }
    if (cmd_name[0] == '\0') {
        sv.Fault("pfnAddServerCommand given an empty name");
        return;
    }
    TheEngine().registrationOrder += std::string("command ") + cmd_name + "\n";
    const std::string refused = std::string("Cmd_AddMallocCommand: \"") + cmd_name + "\" already defined\n";
    if (FindEngineCommand(cmd_name) != nullptr) {
        // The command would never run, and a host that removes its plugins' commands at unload
        // would remove the engine's own.
        sv.Print(refused);
        sv.Fault("server command \"%s\" refused: the engine has a command of that name", cmd_name);
        return;
    }
    for (const CommandEntry &c : TheEngine().commands)
        if (strcasecmp(c.name, cmd_name) == 0) {
            sv.Print(refused);
            return;
        }
    TheEngine().commands.push_back({cmd_name, function});
}

const char *CmdArgv(int argc) {
    if (argc < 0 || static_cast<size_t>(argc) >= TheEngine().argv.size()) return "";
    return TheEngine().argv[argc].c_str();
}

int CmdArgc() { return static_cast<int>(TheEngine().argv.size()); }
const char *CmdArgs() { return TheEngine().args.c_str(); }

void ServerPrint(const char *szMsg) {
    if (szMsg == nullptr) {
        TheServer().Fault("pfnServerPrint given null");
        return;
    }
    TheServer().Print(szMsg);
}

// The engine's own alert: at_logged goes to the server log, the rest to the console while
// developer is on.
void AlertMessage(ALERT_TYPE atype, char *szFmt, ...) {
    if (szFmt == nullptr) {
        TheServer().Fault("pfnAlertMessage given a null format");
        return;
    }
    char text[2048];
    va_list args;
    va_start(args, szFmt);
    std::vsnprintf(text, sizeof(text), szFmt, args);
    va_end(args);
    ServerState &sv = TheServer();
    if (atype == at_logged) {
        std::string line = text;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        sv.recorder.HostLog(line);
        return;
    }
    if (CVarGetFloat("developer") > 0.0f) sv.Print(text);
}

// The engine's command buffer: a text that does not fit it is dropped whole, with its line.
constexpr size_t kCommandBufferSize = 16384;

// A plugin's or the game's command joins the command buffer, which runs at the next frame's
// start or at pfnServerExecute, as the engine's does: never inside the caller's own call. The
// engine takes only a command that ends its line (or with ';'); any other it drops.
void ServerCommand(char *str) {
    ServerState &sv = TheServer();
    if (str == nullptr) {
        sv.Fault("pfnServerCommand given null");
        return;
    }
    const size_t length = std::strlen(str);
    if (length == 0 || (str[length - 1] != '\n' && str[length - 1] != ';')) {
        sv.Print(std::string("Error, bad server command ") + str + "\n");
        sv.Fault("pfnServerCommand given \"%s\", which does not end its line: the engine drops it", str);
        return;
    }
    size_t queued = 0;
    for (const std::string &line : TheEngine().commandBuffer) queued += line.size();
    if (queued + length >= kCommandBufferSize) {  // the engine drops what does not fit, with its line
        sv.Print("Cbuf_AddText: overflow\n");
        return;
    }
    TheEngine().commandBuffer.emplace_back(str);
}

void ServerExecute() {
    std::vector<std::string> lines;
    lines.swap(TheEngine().commandBuffer);
    for (const std::string &line : lines) RunConsoleLine(line);
}

}  // namespace

void FillConsoleSlots(enginefuncs_t *t) {
    t->pfnCVarRegister = CVarRegister;
    t->pfnCVarGetFloat = CVarGetFloat;
    t->pfnCVarGetString = CVarGetString;
    t->pfnCVarSetFloat = CVarSetFloat;
    t->pfnCVarSetString = CVarSetString;
    t->pfnCVarGetPointer = CVarGetPointer;
    t->pfnAddServerCommand = AddServerCommand;
    t->pfnCmd_Argv = CmdArgv;
    t->pfnCmd_Argc = CmdArgc;
    t->pfnCmd_Args = CmdArgs;
    t->pfnServerPrint = ServerPrint;
    t->pfnAlertMessage = AlertMessage;
    t->pfnServerCommand = ServerCommand;
    t->pfnServerExecute = ServerExecute;
}

// Variables of the engine itself, so that the plugin's are found in a list of several.
void RegisterEngineCvars(ServerState &server) {
    static const char *const kNames[][2] = {
        {"developer", "0"},
        {"sv_cheats", "0"},
        {"deathmatch", "0"},
        {"coop", "0"},
        {"teamplay", "0"},
        {"maxplayers", "8"},
        {"hostname", "Quorbex sandbox"},
        {"sv_gravity", "800"},
        {"mp_timelimit", "0"},
    };
    // The frame rate (the sandbox's default, kDefaultTicrate) and the variables that pace each
    // client's packets, with a server's defaults.
    static const char *const kNetworkNames[][2] = {
        {"sys_ticrate", "10"},  {"sv_maxupdaterate", "30"}, {"sv_minupdaterate", "10"},
        {"sv_maxrate", "0"},    {"sv_minrate", "0"},        {"sv_lan", "0"},
        {"sv_lan_rate", "20000"},
    };
    // The movement's variables, which each player's move reads (sv_gravity is above).
    static const char *const kMovementNames[][2] = {
        {"sv_stopspeed", "100"},        {"sv_maxspeed", "320"},     {"sv_spectatormaxspeed", "500"},
        {"sv_accelerate", "10"},        {"sv_airaccelerate", "10"}, {"sv_wateraccelerate", "10"},
        {"sv_friction", "4"},           {"edgefriction", "2"},      {"sv_waterfriction", "1"},
        {"sv_bounce", "1"},             {"sv_stepsize", "18"},      {"sv_maxvelocity", "2000"},
        {"sv_zmax", "4096"},            {"mp_footsteps", "1"},      {"sv_skyname", "desert"},
    };
    auto registerRows = [&server](const auto &rows) {
        for (const auto &row : rows) {
            TheEngine().ownCvarNames.push_back(std::make_unique<std::string>(row[0]));
            auto var = std::make_unique<cvar_t>();
            *var = cvar_t{&(*TheEngine().ownCvarNames.back())[0], const_cast<char *>(row[1]), 0, 0.0f, nullptr};
            CVarRegister(var.get());
            TheEngine().ownCvars.push_back(std::move(var));
        }
    };
    registerRows(kNames);
    registerRows(kNetworkNames);
    registerRows(kMovementNames);
}

cvar_t *ServerState::FindCvar(const std::string &name) {
    for (cvar_t *var = TheEngine().cvarList; var != nullptr; var = var->next)
        if (strcasecmp(var->name, name.c_str()) == 0) return var;
    return nullptr;
}

void ServerState::SetCvar(const std::string &name, const std::string &value) {
    cvar_t *var = FindCvar(name);
    if (var == nullptr) {
        Fault("no console variable %s to set", name.c_str());
        return;
    }
    CvarSetText(var, value);
}

// Commands are separated by ';' or a line end outside quotes; "//" starts a comment.
std::vector<std::string> SplitCommands(const std::string &line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            while (i < line.size() && line[i] != '\n') ++i;
            if (i >= line.size()) break;
            c = '\n';
        }
        if (!quoted && (c == ';' || c == '\n' || c == '\r')) {
            out.push_back(cur);
            cur.clear();
            if (c == '\n') quoted = false;
            continue;
        }
        cur += c;
    }
    out.push_back(cur);
    return out;
}

// Blanks separate words; double quotes keep a word whole (and are not part of it).
std::vector<std::string> SplitWords(const std::string &command) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && static_cast<unsigned char>(command[i]) <= ' ') ++i;
        if (i >= command.size()) break;
        std::string word;
        if (command[i] == '"') {
            size_t end = command.find('"', i + 1);
            if (end == std::string::npos) end = command.size();
            word = command.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < command.size() && static_cast<unsigned char>(command[i]) > ' ' && command[i] != '"')
                word += command[i++];
        }
        words.push_back(word);
    }
    return words;
}

bool IsEngineCommand(const std::string &name) { return FindEngineCommand(name.c_str()) != nullptr; }

bool Engine::ExecWords(const std::vector<std::string> &words) { return RunConsoleCommand(words); }

bool RunConsoleCommand(const std::vector<std::string> &words) {
    ServerState &sv = TheServer();
    if (words.empty()) return true;
    const char *const *own = FindEngineCommand(words[0].c_str());
    if (own != nullptr && own < kEngineCommands + kClientOnlyCommands) {
        if (!ForwardToLocalPlayer(sv, words)) sv.Print("Can't \"" + words[0] + "\", not connected\n");
        return true;
    }
    if (RunEngineCommand(sv, words)) return true;
    for (const CommandEntry &c : TheEngine().commands) {
        if (strcasecmp(c.name, words[0].c_str()) != 0) continue;
        TheEngine().argv = words;
        TheEngine().args.clear();
        for (size_t i = 1; i < words.size(); ++i) TheEngine().args += (i > 1 ? " " : "") + words[i];
        c.function();
        TheEngine().argv.clear();
        TheEngine().args.clear();
        return true;
    }
    if (cvar_t *var = sv.FindCvar(words[0])) {
        if (words.size() == 1)
            sv.Print(std::string("\"") + var->name + "\" is \"" + var->string + "\"\n");
        else
            sv.SetCvar(var->name, words[1]);
        return true;
    }
    return false;
}

void Engine::Exec(const std::string &line) { RunConsoleLine(line); }
void Engine::ExecTyped(const std::string &line) { RunConsoleLine(line, true); }

void Engine::AddTypedCommand(TypedCommand command) {
    for (TypedCommand &own : TheEngine().typedCommands)
        if (own.name == command.name) {
            own = std::move(command);
            return;
        }
    TheEngine().typedCommands.push_back(std::move(command));
}

void Engine::SetTypedUnknown(std::function<std::string(const std::string &word)> line) {
    TheEngine().typedUnknown = std::move(line);
}

// A command that runs itself through the command buffer re-enters it at each turn; a real server
// runs out of stack some way down, so the sandbox stops well before its own would.
constexpr int kMaxConsoleDepth = 64;

void RunConsoleLine(const std::string &line, bool typed) {
    if (line.size() >= kCommandBufferSize) {
        TheServer().Print("Cbuf_AddText: overflow\n");
        return;
    }
    static int depth = 0;
    if (depth >= kMaxConsoleDepth) {
        const std::vector<std::string> words = SplitWords(line);
        TheServer().Fault("the command buffer re-entered %d deep (%.64s): a real server overflows its stack", depth,
                          words.empty() ? "" : words[0].c_str());
        return;
    }
    struct Deeper {
        Deeper() { ++depth; }
        ~Deeper() { --depth; }
    } deeper;
    for (const std::string &command : SplitCommands(line)) {
        std::vector<std::string> words = SplitWords(command);
        if (words.empty() || RunConsoleCommand(words)) continue;
        const TypedCommand *own = nullptr;
        if (typed)
            for (const TypedCommand &c : TheEngine().typedCommands)
                if (c.name == words[0]) own = &c;
        if (own == nullptr) {
            // The console's answer for a name mistyped; any other line is the engine's to place.
            const std::string answer =
                typed && TheEngine().typedUnknown ? TheEngine().typedUnknown(words[0]) : std::string();
            if (!answer.empty() && !IsEngineCommand(words[0]))
                TheServer().Print(answer);
            else
                RunUnknownCommand(command, typed);
        } else if (!own->run(words)) {
            return;  // the command ended the line
        }
    }
}

}  // namespace sandbox
