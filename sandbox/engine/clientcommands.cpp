// A client's typed line as the engine takes it: the engine's own client commands run in the
// engine; every other line is cut to 127 characters, split into words (Cmd_Argc, Cmd_Argv and
// Cmd_Args give them for the length of the call) and handed to the game's ClientCommand
// through every plugin's hooks. And the other way round, the engine slot pfnClientCommand: the
// server makes a client run a line (svc_stufftext in its reliable buffer; a bot has none).
#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

constexpr size_t kMaxClientLine = 127;
constexpr int kSvcStufftext = 9;

// The words and the text after the first word, set for one call and put back after it: a
// command may run inside another's call.
class ArgsScope {
public:
    ArgsScope(ServerState &sv, std::vector<std::string> words, std::string args)
        : sv_(sv), argv_(std::move(TheEngine().argv)), args_(std::move(TheEngine().args)) {
        TheEngine().argv = std::move(words);
        TheEngine().args = std::move(args);
    }
    ~ArgsScope() {
        TheEngine().argv = std::move(argv_);
        TheEngine().args = std::move(args_);
    }
    ArgsScope(const ArgsScope &) = delete;
    ArgsScope &operator=(const ArgsScope &) = delete;

private:
    ServerState &sv_;
    std::vector<std::string> argv_;
    std::string args_;
};

// The line after its first word, as typed (quotes kept), with the blanks before it skipped.
std::string ArgsOf(const std::string &line) {
    size_t at = 0;
    while (at < line.size() && static_cast<unsigned char>(line[at]) <= ' ') ++at;
    if (at < line.size() && line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        at = end == std::string::npos ? line.size() : end + 1;
    } else {
        while (at < line.size() && static_cast<unsigned char>(line[at]) > ' ' && line[at] != '"') ++at;
    }
    while (at < line.size() && static_cast<unsigned char>(line[at]) <= ' ') ++at;
    return line.substr(at);
}

void TellClient(ServerState &sv, int client, const std::string &text) {
    sv.engineTable.pfnClientPrintf(sv.Edict(client), print_console, text.c_str());
}

// god, notarget, noclip and fly: only with sv_cheats on, for the client that types them.
void Cheat(ServerState &sv, int client, const std::vector<std::string> &words) {
    if (sv.FindCvar("sv_cheats")->value == 0.0f) return;
    entvars_t &v = sv.Edict(client)->v;
    const std::string &name = words[0];
    auto state = [](bool on) { return on ? std::string(" ON\n") : std::string(" OFF\n"); };
    if (strcasecmp(name.c_str(), "god") == 0) {
        v.flags ^= FL_GODMODE;
        TellClient(sv, client, "godmode" + state(v.flags & FL_GODMODE));
    } else if (strcasecmp(name.c_str(), "notarget") == 0) {
        v.flags ^= FL_NOTARGET;
        TellClient(sv, client, "notarget" + state(v.flags & FL_NOTARGET));
    } else {
        const int movetype = strcasecmp(name.c_str(), "fly") == 0 ? MOVETYPE_FLY : MOVETYPE_NOCLIP;
        v.movetype = v.movetype == movetype ? MOVETYPE_WALK : movetype;
        TellClient(sv, client, (movetype == MOVETYPE_FLY ? "flymode" : "noclip") + state(v.movetype == movetype));
    }
}

void Kill(ServerState &sv, int client, const std::vector<std::string> &) {
    edict_t *e = sv.Edict(client);
    if (e->v.health <= 0.0f) {
        TellClient(sv, client, "Can't suicide -- already dead!\n");
        return;
    }
    sv.routedGameTable.pfnClientKill(e);
}

void Name(ServerState &sv, int client, const std::vector<std::string> &words) {
    if (words.size() < 2) {
        TellClient(sv, client, "\"name\" is \"" + InfoValue(TheEngine().clients[client].info, "name") + "\"\n");
        return;
    }
    SetClientUserInfo(client, "name", words[1]);
}

void SetInfo(ServerState &sv, int client, const std::vector<std::string> &words) {
    if (words.size() != 3) {
        TellClient(sv, client, "usage: setinfo [ <key> <value> ]\n");
        return;
    }
    SetClientUserInfo(client, words[1], words[2]);
}

void Ping(ServerState &sv, int client, const std::vector<std::string> &) {
    std::string text = "Client ping times:\n";
    for (int i = 1; i <= sv.options.maxClients; ++i) {
        if (!sv.IsConnected(i)) continue;
        char line[64];
        std::snprintf(line, sizeof(line), "%4d %s\n", 0, sv.String(sv.Edict(i)->v.netname));
        text += line;
    }
    TellClient(sv, client, text);
}

void Drop(ServerState &sv, int client, const std::vector<std::string> &) {
    sv.Print(std::string("Dropped ") + sv.String(sv.Edict(client)->v.netname) +
             " from server\nReason:  Client sent 'drop'\n");
    DropClient(sv.Edict(client));
}

using ClientCommandFn = void (*)(ServerState &, int, const std::vector<std::string> &);

// The engine's client commands; a null function: one the sandbox does not run.
struct EngineClientCommand {
    const char *name;
    ClientCommandFn run;
};
const EngineClientCommand kEngineClientCommands[] = {
    {"status", nullptr},   {"god", Cheat},       {"notarget", Cheat},   {"fly", Cheat},        {"name", Name},
    {"noclip", Cheat},     {"kill", Kill},       {"pause", nullptr},    {"spawn", nullptr},    {"new", nullptr},
    {"sendres", nullptr},  {"dropclient", Drop}, {"kick", nullptr},     {"ping", Ping},        {"dlfile", nullptr},
    {"nextdl", nullptr},   {"setinfo", SetInfo}, {"showinfo", nullptr}, {"sendents", nullptr}, {"fullupdate", nullptr},
    {"setpause", nullptr}, {"unpause", nullptr},
};

const EngineClientCommand *FindEngineClientCommand(const std::string &name) {
    for (const EngineClientCommand &c : kEngineClientCommands)
        if (strcasecmp(c.name, name.c_str()) == 0) return &c;
    return nullptr;
}

void StuffText(ServerState &sv, edict_t *pEdict, const std::string &line) {
    const int client = pEdict && sv.OwnsEdict(pEdict) ? sv.IndexOf(pEdict) : -1;
    if (client < 0) {
        sv.Fault("pfnClientCommand: NUM_FOR_EDICT: bad pointer");
        return;
    }
    if (client < 1 || client > sv.options.maxClients) {
        sv.Print("\n!!!\n\nStuffCmd:  Some entity tried to stuff '" + line + "' to console buffer of entity " +
                 std::to_string(client) + " when maxclients was set to " + std::to_string(sv.options.maxClients) +
                 ", ignoring\n\n");
        return;
    }
    if (!sv.IsConnected(client) || TheEngine().clients[client].fakeClient) return;  // a bot has no console
    Message m;
    m.dest = MSG_ONE;
    m.type = kSvcStufftext;
    m.target = client;
    MessageField text;
    text.kind = MessageField::String;
    text.s = line;
    m.fields.push_back(text);
    m.size = static_cast<int>(line.size()) + 1;
    SendEngineMessage(m);
}

void ClientCommandSlot(edict_t *pEdict, char *szFmt, ...) {
    if (szFmt == nullptr) {
        TheServer().Fault("pfnClientCommand given a null format");
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, szFmt);
    std::vsnprintf(text, sizeof(text), szFmt, args);
    va_end(args);
    StuffText(TheServer(), pEdict, text);
}

}  // namespace

void RunClientLine(ServerState &sv, int client, const std::string &line) {
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return;
    if (const EngineClientCommand *own = FindEngineClientCommand(words[0])) {
        if (own->run == nullptr) {
            sv.Unsupported(("client command " + words[0]).c_str());
            return;
        }
        own->run(sv, client, words);
        return;
    }
    const std::string cut = line.substr(0, kMaxClientLine);
    ArgsScope scope(sv, SplitWords(cut), ArgsOf(cut));
    sv.routedGameTable.pfnClientCommand(sv.Edict(client));
}

void Server::ClientCommand(int index, const std::string &line) {
    if (!IsConnected(index)) {
        Fault("a line typed by slot %d, which holds no client", index);
        return;
    }
    RunClientLine(*this, index, line);
}

void FillClientCommandSlots(enginefuncs_sdk_t *t) { t->pfnClientCommand = ClientCommandSlot; }

}  // namespace sandbox
