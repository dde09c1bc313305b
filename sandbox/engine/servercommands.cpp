// Server console commands the engine runs itself: kick, say and say_team (on a listen server
// the local player's, as its console forwards them), cmd; the game mode the engine sets from
// maxplayers and copies into the globals at each map; and what becomes of a line no command
// took.
#include <strings.h>
#include <cstdlib>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

// The words from `from` on, as one text; a word with a blank is quoted again.
std::string Rest(const std::vector<std::string> &words, size_t from) {
    std::string text;
    for (size_t i = from; i < words.size(); ++i) {
        const bool quote = words[i].find_first_of(" \t") != std::string::npos;
        text += (i > from ? " " : "") + (quote ? "\"" + words[i] + "\"" : words[i]);
    }
    return text;
}

// The client kick names: "# USERID", "#USERID" or a name; 0 when none matches.
int KickTarget(ServerState &sv, const std::vector<std::string> &words, size_t *reasonFrom) {
    const std::string &first = words[1];
    int userid = -1;
    if (first == "#" && words.size() > 2) {
        userid = std::atoi(words[2].c_str());
        *reasonFrom = 3;
    } else if (first.size() > 1 && first[0] == '#') {
        userid = std::atoi(first.c_str() + 1);
        *reasonFrom = 2;
    } else {
        *reasonFrom = 2;
    }
    for (int i = 1; i <= sv.options.maxClients; ++i) {
        if (!sv.IsConnected(i)) continue;
        edict_t *e = sv.Edict(i);
        if (userid >= 0 ? sv.engineTable.pfnGetPlayerUserId(e) == userid
                        : strcasecmp(sv.String(e->v.netname), first.c_str()) == 0)
            return i;
    }
    return 0;
}

// kick NAME | # USERID [reason]: the client is told, the log says so, the game sees it leave.
void Kick(ServerState &sv, const std::vector<std::string> &words) {
    if (words.size() < 2) {
        sv.Print("usage: kick < name > | < # userid >\n");
        return;
    }
    size_t reasonFrom = 2;
    const int client = KickTarget(sv, words, &reasonFrom);
    if (client == 0) return;
    if (TheEngine().clients[client].address == "loopback") {
        sv.Print("The local player cannot be kicked!\n");
        return;
    }
    edict_t *e = sv.Edict(client);
    const std::string name = sv.String(e->v.netname);
    const std::string reason = Rest(words, reasonFrom);
    const std::string told = "Kicked by Console" + (reason.empty() ? "" : ": " + reason);
    sv.engineTable.pfnClientPrintf(e, print_console, (told + "\n").c_str());
    sv.recorder.HostLog("Kick: \"" + name + "<" + std::to_string(sv.engineTable.pfnGetPlayerUserId(e)) + "><" +
                        sv.engineTable.pfnGetPlayerAuthId(e) + "><>\" was kicked by \"Console\"" +
                        (reason.empty() ? "" : " (message \"" + reason + "\")"));
    sv.Print("Dropped " + name + " from server\nReason:  " + told + "\n");
    DropClient(e);
}

// The server's own chat line (a dedicated server's console): to every client, on the console
// and in the log.
void ServerSay(ServerState &sv, const std::vector<std::string> &words) {
    if (words.size() < 2) return;
    std::string text = Rest(words, 1);
    const std::string line = "<" + std::string(sv.FindCvar("hostname")->string) + "> " + text + "\n";
    const int sayText = sv.UserMsgId("SayText");
    for (int i = 1; i <= sv.options.maxClients && sayText != 0; ++i) {
        if (!sv.IsConnected(i) || TheEngine().clients[i].fakeClient) continue;
        sv.engineTable.pfnMessageBegin(MSG_ONE, sayText, nullptr, sv.Edict(i));
        sv.engineTable.pfnWriteByte(0);
        sv.engineTable.pfnWriteString(line.c_str());
        sv.engineTable.pfnMessageEnd();
    }
    sv.Print(line);
    sv.recorder.HostLog("Server say \"" + text + "\"");
}

}  // namespace

bool ForwardToLocalPlayer(ServerState &sv, const std::vector<std::string> &words) {
    edict_t *local = sv.LocalPlayer();
    if (local == nullptr) return false;
    RunClientLine(sv, sv.IndexOf(local), Rest(words, 0));
    return true;
}

bool RunEngineCommand(ServerState &sv, const std::vector<std::string> &words) {
    const std::string &name = words[0];
    if (strcasecmp(name.c_str(), "kick") == 0) {
        Kick(sv, words);
        return true;
    }
    const bool say = strcasecmp(name.c_str(), "say") == 0 || strcasecmp(name.c_str(), "say_team") == 0;
    if (!say && strcasecmp(name.c_str(), "cmd") != 0) return false;
    // A listen server's console is its player's: it forwards say, say_team and cmd's line.
    if (sv.LocalPlayer() != nullptr) {
        if (say || words.size() > 1)
            ForwardToLocalPlayer(sv, say ? words : std::vector<std::string>(words.begin() + 1, words.end()));
    } else if (say) {
        ServerSay(sv, words);
    } else {
        sv.Print("Can't \"cmd\", not connected\n");
    }
    return true;
}

void Server::NotACommand(const std::string &command, bool forward) { RunUnknownCommand(command, forward); }

void RunUnknownCommand(const std::string &command, bool forward) {
    ServerState &sv = TheServer();
    const std::vector<std::string> words = SplitWords(command);
    if (words.empty()) return;
    if (IsEngineCommand(words[0])) {
        sv.Unsupported(("engine command " + words[0]).c_str());
    } else if (edict_t *local = forward ? sv.LocalPlayer() : nullptr) {
        RunClientLine(sv, sv.IndexOf(local), command);
    } else {
        sv.Print("Unknown command: " + Printable(words[0]) + "\n");
    }
}

void SetMaxPlayers(ServerState &sv) {
    const int players = sv.options.maxClients;
    sv.SetCvar("maxplayers", std::to_string(players));
    sv.SetCvar("deathmatch", players >= 2 ? "1" : "0");
}

void SetGameModeGlobals(ServerState &sv) {
    globalvars_t &g = TheEngine().globals;
    const float coop = sv.FindCvar("coop")->value;
    if (coop != 0.0f)
        g.coop = coop;
    else
        g.deathmatch = sv.FindCvar("deathmatch")->value;
    g.teamplay = sv.FindCvar("teamplay")->value;
}

}  // namespace sandbox
