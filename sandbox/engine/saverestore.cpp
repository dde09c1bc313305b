// Saving and restoring a game, as the engine does it: each entity in use is handed to the
// game's Save with the engine's save data, and on a load each saved entity is handed back to
// the game's Restore; entities spawned since the save are removed. The save lives in memory.
#include "../game/game.h"
#include "internal.h"

namespace sandbox {

namespace {

bool Saveable(const edict_t &e) { return !e.free && e.v.classname != 0; }

}  // namespace

bool Server::SaveGame() {
    if (engine.mapName.empty()) {
        Print("save: no map is running\n");
        return false;
    }
    engine.savedMap = engine.mapName;
    engine.savedEntities.clear();
    for (int i = 0; i < engine.globals.maxEntities; ++i) {
        if (!Saveable(engine.edicts[i])) continue;
        engine.savedEntities.push_back({i, engine.edicts[i].v.classname, {}});
        SAVERESTOREDATA data;
        data.pWrite = &engine.savedEntities.back().data;
        engineToGame.pfnSave(&engine.edicts[i], &data);
    }
    return true;
}

bool Server::LoadGame() {
    if (engine.savedEntities.empty() || engine.savedMap != engine.mapName) {
        Print(engine.savedEntities.empty() ? "load: no saved game\n"
                                           : "load: the saved game is of map " + engine.savedMap + "\n");
        return false;
    }
    // Entities that were not saved did not exist then.
    std::vector<bool> saved(engine.globals.maxEntities, false);
    for (const SavedEntity &entry : engine.savedEntities) saved[entry.index] = true;
    for (int i = engine.globals.maxClients + 1; i < engine.globals.maxEntities; ++i) {
        if (saved[i] || engine.edicts[i].free) continue;
        ClearEdict(&engine.edicts[i]);
        engine.edicts[i].free = 1;
        engine.edicts[i].freetime = engine.globals.time;
    }
    for (const SavedEntity &entry : engine.savedEntities) {
        const int i = entry.index;
        // A client that has left since the save is not brought back.
        if (i >= 1 && i <= engine.globals.maxClients && !IsConnected(i)) continue;
        edict_t *e = &engine.edicts[i];
        if (e->free) {
            e->free = 0;
            e->serialnumber++;
        }
        // Made again by its class, as the engine does from its entity table, then restored.
        ClearEdict(e);
        e->v.classname = entry.classname;
        SAVERESTOREDATA data;
        data.pRead = &entry.data;
        engineToGame.pfnRestore(e, &data, 0);
    }
    return true;
}

}  // namespace sandbox
