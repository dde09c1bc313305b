// Saving and restoring a game, as the engine does it: each entity in use is handed to the
// game's Save with the engine's save data, and on a load each saved entity is handed back to
// the game's Restore; entities spawned since the save are removed. The save lives in memory.
#include "../../sdk/savedata.h"
#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

bool Saveable(const edict_t &e) { return !e.free && e.v.classname != 0; }

}  // namespace

bool Engine::SaveGame() {
    ServerState &sv = TheServer();
    if (TheEngine().mapName.empty()) {
        sv.Print("save: no map is running\n");
        return false;
    }
    TheEngine().savedMap = TheEngine().mapName;
    TheEngine().savedEntities.clear();
    for (int i = 0; i < TheEngine().globals.maxEntities; ++i) {
        if (!Saveable(TheEngine().edicts[i])) continue;
        TheEngine().savedEntities.push_back({i, TheEngine().edicts[i].v.classname, {}});
        SAVERESTOREDATA data;
        data.pWrite = &TheEngine().savedEntities.back().data;
        sv.routedGameTable.pfnSave(&TheEngine().edicts[i], &data);
    }
    return true;
}

bool Engine::LoadGame() {
    ServerState &sv = TheServer();
    if (TheEngine().savedEntities.empty() || TheEngine().savedMap != TheEngine().mapName) {
        sv.Print(TheEngine().savedEntities.empty() ? "load: no saved game\n"
                                           : "load: the saved game is of map " + TheEngine().savedMap + "\n");
        return false;
    }
    // Entities that were not saved did not exist then.
    std::vector<bool> saved(TheEngine().globals.maxEntities, false);
    for (const SavedEntity &entry : TheEngine().savedEntities) saved[entry.index] = true;
    for (int i = TheEngine().globals.maxClients + 1; i < TheEngine().globals.maxEntities; ++i) {
        if (saved[i] || TheEngine().edicts[i].free) continue;
        ClearEdict(&TheEngine().edicts[i]);
        TheEngine().edicts[i].free = 1;
        TheEngine().edicts[i].freetime = TheEngine().globals.time;
    }
    for (const SavedEntity &entry : TheEngine().savedEntities) {
        const int i = entry.index;
        // A client that has left since the save is not brought back.
        if (i >= 1 && i <= TheEngine().globals.maxClients && !sv.IsConnected(i)) continue;
        edict_t *e = &TheEngine().edicts[i];
        if (e->free) {
            e->free = 0;
            e->serialnumber++;
        }
        // Made again by its class, as the engine does from its entity table, then restored.
        ClearEdict(e);
        e->v.classname = entry.classname;
        SAVERESTOREDATA data;
        data.pRead = &entry.data;
        sv.routedGameTable.pfnRestore(e, &data, 0);
    }
    return true;
}

}  // namespace sandbox
