// What the plugin knows of the running game: the local client, the world, the beam sprite;
// the validity test and the two naming rules. Nothing here prints.
#pragma once

#include "../../sdk/sdk.h"

extern edict_t *pLocalClient;  // the client playing on the server's own machine, or null
extern edict_t *pWorldEntity;  // the world, recorded when it spawns
extern int iBeamSprite;        // model index of the beam sprite
extern int iWorldSpawns;       // the worlds spawned so far: one more at each map

// Non-null with a non-zero engine offset: never the world.
bool IsValidEntity(const edict_t *pEntity);
// A valid local client that is in the game: put in the server, and the level not ended since,
// so that what it is sent reaches it. The engine sends a client nothing from its sign-on (its
// ClientConnect) to the end of its ClientPutInServer, and again from a level's end until it is
// put in on the next one.
bool IsLocalClientInGame();

// The netname of a client (FL_CLIENT), else the classname.
const char *EntityDisplayName(const edict_t *pEntity);
// The netname when not empty, else the classname.
const char *EntityNetnameOrClassname(const edict_t *pEntity);

// A text the engine or the game handed over, or "(null)" when it gave none, so that no null
// pointer reaches a format.
const char *TextOrNull(const char *psz);

// Shared-state work of the connect, disconnect and spawn hooks.
// The local client connects from "loopback", "127.0.0.1" or "127.0.0.1:PORT"; it signs on,
// and is not in the game until it is put in the server.
void RecognizeLocalClient(edict_t *pEntity, const char *pszAddress);
// The end of a client's ClientPutInServer: the local client is in the game.
void NoteClientInGame(const edict_t *pEntity);
// The level ends: the local client signs on again on the next one.
void NoteLevelEnd();
// Give true when the entity was the local client, and the world.
bool ForgetLocalClient(edict_t *pEntity);
bool RecordWorldSpawn(edict_t *pEntity);
// Whether a spawning entity is the world (its classname is "worldspawn").
bool IsWorldSpawn(const edict_t *pEntity);
