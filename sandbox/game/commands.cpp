// The game's side of what players type: say and say_team as a multiplayer game handles them
// (the chat line to every player or to the team, the sender included, the console and the log
// line "NAME<UID><ID><TEAM>" say "TEXT"), an answer to any other command ("Unknown command: "
// to the player's console), and the kill command.
#include <strings.h>
#include <cstring>
#include <string>

#include "game.h"

namespace sandbox {

namespace {

constexpr int kHudPrintConsole = 2;  // TextMsg destination: the player's console
constexpr size_t kChatText = 128;    // the game's chat line buffer: the text, its line end and terminator

const char *Str(string_t s) { return GameGlobals().pStringBase + s; }

// A player's team: in teamplay its model, as Half-Life's teams go; else none.
std::string TeamOf(edict_t *pent) {
    if (GameGlobals().teamplay == 0.0f) return std::string();
    enginefuncs_t &e = GameEngine();
    return e.pfnInfoKeyValue(e.pfnGetInfoKeyBuffer(pent), const_cast<char *>("model"));
}

void SendChat(edict_t *to, edict_t *from, const std::string &line) {
    enginefuncs_t &e = GameEngine();
    e.pfnMessageBegin(MSG_ONE, GameMessageId("SayText"), nullptr, to);
    e.pfnWriteByte(e.pfnIndexOfEdict(from));
    e.pfnWriteString(line.c_str());
    e.pfnMessageEnd();
}

// The text of say or say_team: what follows the command, its quotes taken off.
void Say(edict_t *pEntity, bool teamOnly) {
    enginefuncs_t &e = GameEngine();
    if (e.pfnCmd_Argc() < 2) return;
    std::string text = e.pfnCmd_Args();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.find_first_not_of(" \t") == std::string::npos) return;
    const std::string name = Str(pEntity->v.netname);
    std::string line = (teamOnly ? "(TEAM) " : "") + name + ": ";
    // Cut as Half-Life's game cuts it, never inside a UTF-8 character.
    if (line.size() + text.size() > kChatText - 2) {
        size_t cut = line.size() < kChatText - 2 ? kChatText - 2 - line.size() : 0;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    line += text + "\n";
    const std::string team = TeamOf(pEntity);
    if (GameMessageId("SayText") != 0) {
        for (int i = 1; i <= GameGlobals().maxClients; ++i) {
            edict_t *client = e.pfnPEntityOfEntIndex(i);
            if (client == nullptr || client == pEntity || !(client->v.flags & FL_CLIENT)) continue;
            if (teamOnly && (team.empty() || TeamOf(client) != team)) continue;
            SendChat(client, pEntity, line);
        }
        SendChat(pEntity, pEntity, line);
    }
    e.pfnServerPrint(line.c_str());
    const std::string what = std::string(teamOnly ? "say_team" : "say") + " \"" + text + "\"";
    GameLogPlayer(pEntity, name.c_str(), team.c_str(), what.c_str());
}

}  // namespace

void ClientCommand(edict_t *pEntity) {
    enginefuncs_t &e = GameEngine();
    const char *command = e.pfnCmd_Argv(0);
    if (strcasecmp(command, "say") == 0) {
        Say(pEntity, false);
    } else if (strcasecmp(command, "say_team") == 0) {
        Say(pEntity, true);
    } else {
        char text[160];
        std::snprintf(text, sizeof(text), "Unknown command: %.127s\n", command);
        e.pfnMessageBegin(MSG_ONE, GameMessageId("TextMsg"), nullptr, pEntity);
        e.pfnWriteByte(kHudPrintConsole);
        e.pfnWriteString(text);
        e.pfnMessageEnd();
    }
}

// The player kills itself: dead where it stands, and the log says so.
void ClientKill(edict_t *pEntity) {
    entvars_t &v = pEntity->v;
    v.health = 0.0f;
    v.deadflag = DEAD_DEAD;
    v.takedamage = DAMAGE_NO;
    NoteDeath(pEntity);
    GameLogPlayer(pEntity, Str(v.netname), TeamOf(pEntity).c_str(), "committed suicide with \"world\"");
}

}  // namespace sandbox
