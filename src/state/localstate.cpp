#include "localstate.h"

#include <cstring>

#include "../host/hostapi.h"

edict_t *pLocalClient = nullptr;
edict_t *pWorldEntity = nullptr;
int iBeamSprite = 0;

bool IsValidEntity(const edict_t *pEntity) {
    return pEntity != nullptr && g_engfuncs.pfnEntOffsetOfPEntity(pEntity) != 0;
}

const char *EntityDisplayName(const edict_t *pEntity) {
    return (pEntity->v.flags & FL_CLIENT) ? STRING(pEntity->v.netname) : STRING(pEntity->v.classname);
}

const char *EntityNetnameOrClassname(const edict_t *pEntity) {
    const char *netname = STRING(pEntity->v.netname);
    return netname[0] != '\0' ? netname : STRING(pEntity->v.classname);
}

void RecognizeLocalClient(edict_t *pEntity, const char *pszAddress) {
    if (std::strcmp(pszAddress, "loopback") == 0 || std::strcmp(pszAddress, "127.0.0.1") == 0) pLocalClient = pEntity;
}

void ForgetLocalClient(edict_t *pEntity) {
    if (pEntity == pLocalClient) pLocalClient = nullptr;
}

void RecordWorldSpawn(edict_t *pEntity) {
    if (std::strcmp(STRING(pEntity->v.classname), "worldspawn") != 0) return;
    iBeamSprite = g_engfuncs.pfnPrecacheModel(const_cast<char *>("sprites/lgtning.spr"));
    pWorldEntity = pEntity;
}
