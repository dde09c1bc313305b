// The engine's client slots that plugins and bots call: fake clients, queries of a client's
// variables (answered to the game at the next frame), the command line.
#include <cstring>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

// A client answers with its info key of the variable's name ("Bad CVAR request" when it has
// none); a bot, which runs no client, with "Bad Player". Answers go to the game through the host.
void AnswerCvarQuery(ServerState &sv, const CvarQuery &q) {
    if (!sv.IsConnected(q.client)) return;
    const ClientSlot &slot = TheEngine().clients[q.client];
    std::string value = InfoValue(slot.info, q.name.c_str());
    if (slot.fakeClient)
        value = "Bad Player";
    else if (value.empty())
        value = "Bad CVAR request";
    const edict_t *e = sv.Edict(q.client);
    if (q.withId)
        sv.routedGameNewTable.pfnCvarValue2(e, q.requestID, q.name.c_str(), value.c_str());
    else
        sv.routedGameNewTable.pfnCvarValue(e, value.c_str());
}

bool IsClientIndex(int index) { return index >= 1 && index <= TheEngine().globals.maxClients; }

// A bot's slot: taken, marked a fake client with its name; the game hears of it only when the
// bot's code calls ClientConnect and ClientPutInServer, as with a real engine.
edict_t *CreateFakeClient(const char *netname) {
    ServerState &sv = TheServer();
    if (netname == nullptr) {
        sv.Fault("pfnCreateFakeClient given a null name");
        return nullptr;
    }
    for (int i = 1; i <= sv.options.maxClients; ++i) {
        ClientSlot &slot = TheEngine().clients[i];
        if (slot.connected) continue;
        slot = ClientSlot();
        slot.connected = true;
        slot.fakeClient = true;
        InfoAssign(slot.info, kInfoSize,
                   std::string("\\name\\") + netname + "\\model\\gordon\\topcolor\\30\\bottomcolor\\6");
        edict_t *e = sv.Edict(i);
        ClearEdict(e);
        e->v.netname = sv.AllocString(netname);
        e->v.flags = FL_FAKECLIENT;
        return e;
    }
    return nullptr;  // the server is full
}

// The engine asks the client; its answer comes at the next frame, to the game's CvarValue.
void QueryClientCvar(const edict_t *player, const char *cvarName, bool withId, int requestID) {
    ServerState &sv = TheServer();
    if (player == nullptr || cvarName == nullptr) {
        sv.Fault("pfnQueryClientCvarValue given a null player or name");
        return;
    }
    const int index = sv.IndexOf(player);
    if (!IsClientIndex(index) || !sv.IsConnected(index)) return;
    const CvarQuery query{index, cvarName, withId, requestID};
    if (TheEngine().clients[index].fakeClient)
        AnswerCvarQuery(sv, query);  // a bot: at once, there is no client to ask
    else
        TheEngine().cvarQueries.push_back(query);
}
void QueryClientCvarValue(const edict_t *player, const char *cvarName) { QueryClientCvar(player, cvarName, false, 0); }
void QueryClientCvarValue2(const edict_t *player, const char *cvarName, int requestID) {
    QueryClientCvar(player, cvarName, true, requestID);
}

// The sandbox's server has no command line: no parameter is given.
int EngCheckParm(const char *, char **next) {
    if (next) *next = nullptr;
    return 0;
}

}  // namespace

void AnswerCvarQueries(ServerState &sv) {
    std::vector<CvarQuery> queries;
    queries.swap(TheEngine().cvarQueries);
    for (const CvarQuery &q : queries) AnswerCvarQuery(sv, q);
}

void FillClientSlots(enginefuncs_sdk_t *t) {
    t->pfnCreateFakeClient = CreateFakeClient;
    t->pfnQueryClientCvarValue = QueryClientCvarValue;
    t->pfnQueryClientCvarValue2 = QueryClientCvarValue2;
    t->pfnEngCheckParm = EngCheckParm;
}

}  // namespace sandbox
