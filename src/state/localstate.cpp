/*
 * Holds the plugin's shared record of the local client and the world, written by hook-side
 * functions and read through globals and small queries. RecognizeLocalClient picks the client by
 * its address, NoteClientInGame then raises the in-game flag, and NoteLevelEnd or
 * ForgetLocalClient lowers it. Recognition has to come first, because the later steps act only on
 * the entity it stored.
 */
#include "localstate.h"

#include <cstring>

#include "../host/hostapi.h"

edict_t *pLocalClient = nullptr;
edict_t *pWorldEntity = nullptr;
int iBeamSprite = 0;
int iWorldSpawns = 0;
static bool bLocalClientInGame = false;  // kept by the connect, put-in, level-end and disconnect hooks

bool IsValidEntity(const edict_t *pEntity) {
    return pEntity != nullptr && g_engfuncs.pfnEntOffsetOfPEntity(pEntity) != 0;
}

bool IsLocalClientInGame() { return bLocalClientInGame && IsValidEntity(pLocalClient); }

const char *EntityDisplayName(const edict_t *pEntity) {
    return (pEntity->v.flags & FL_CLIENT) ? STRING(pEntity->v.netname) : STRING(pEntity->v.classname);
}

const char *TextOrNull(const char *psz) { return psz != nullptr ? psz : "(null)"; }

const char *EntityNetnameOrClassname(const edict_t *pEntity) {
    const char *netname = STRING(pEntity->v.netname);
    return netname[0] != '\0' ? netname : STRING(pEntity->v.classname);
}

namespace {

// "127.0.0.1", bare or followed by ':' and a port of 1 to 5 digits: how a game on the server's
// own machine arrives when it connects through the network stack ("127.0.0.1:27005").
bool IsLoopbackAddress(const char *pszAddress) {
    static constexpr char kLoopbackIp[] = "127.0.0.1";
    constexpr size_t kIpLength = sizeof(kLoopbackIp) - 1;
    if (std::strncmp(pszAddress, kLoopbackIp, kIpLength) != 0) return false;
    const char *pPort = pszAddress + kIpLength;
    if (*pPort == '\0') return true;
    if (*pPort++ != ':') return false;
    int iDigits = 0;
    for (; *pPort != '\0'; ++pPort, ++iDigits)
        if (*pPort < '0' || *pPort > '9') return false;
    return iDigits >= 1 && iDigits <= 5;
}

}  // namespace

void RecognizeLocalClient(edict_t *pEntity, const char *pszAddress) {
    if (std::strcmp(pszAddress, "loopback") == 0 || IsLoopbackAddress(pszAddress)) pLocalClient = pEntity;
    // Tested after the assignment, so a client recognized just now also starts as not in the game.
    if (pEntity == pLocalClient) bLocalClientInGame = false;
}

void NoteClientInGame(const edict_t *pEntity) {
    // With no local client known, a null entity would compare equal, hence the second test.
    if (pEntity == pLocalClient && pEntity != nullptr) bLocalClientInGame = true;
}

// The pointer stays, so the next put-in raises the flag without a new connect.
void NoteLevelEnd() { bLocalClientInGame = false; }

bool ForgetLocalClient(edict_t *pEntity) {
    if (pEntity != pLocalClient || pEntity == nullptr) return false;
    pLocalClient = nullptr;
    bLocalClientInGame = false;
    return true;
}

bool IsWorldSpawn(const edict_t *pEntity) { return std::strcmp(STRING(pEntity->v.classname), "worldspawn") == 0; }

bool RecordWorldSpawn(edict_t *pEntity) {
    if (!IsWorldSpawn(pEntity)) return false;
    // Model indices belong to one level, so the sprite is precached again at each world spawn.
    iBeamSprite = g_engfuncs.pfnPrecacheModel(const_cast<char *>("sprites/lgtning.spr"));
    pWorldEntity = pEntity;
    ++iWorldSpawns;
    return true;
}
