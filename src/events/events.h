// The observers of game-DLL calls, engine calls and alerts: the bodies behind the hook tables;
// and the commands that switch god mode and no-clip.
#pragma once

#include <cstdarg>

#include "../../sdk/sdk.h"
#include "../state/variables.h"

// Game-DLL observers.
void ObserveSpawn(edict_t *pent);
void ObserveThink(edict_t *pent);
void ObserveUse(edict_t *pentUsed, edict_t *pentOther);
void ObserveTouch(edict_t *pentTouched, edict_t *pentOther);
void ObserveBlocked(edict_t *pentBlocked, edict_t *pentOther);
void ObserveKeyValue(edict_t *pentKeyvalue, KeyValueData *pkvd);
void ObserveSave(edict_t *pent, SAVERESTOREDATA *pSaveData);
void ObserveRestore(edict_t *pent, SAVERESTOREDATA *pSaveData, int globalEntity);
void ObserveSetAbsBox(edict_t *pent);
void ObserveClientConnect(edict_t *pEntity, const char *pszName, const char *pszAddress, char szRejectReason[128]);
void ObserveClientDisconnect(edict_t *pEntity);
void ObserveServerDeactivate();
void ObserveStartFrame();
void ObserveUpdateClientData(const edict_t *pEntity, int sendweapons, clientdata_t *cd);
// Game-DLL observer after the call (the post table).
void ObserveClientPutInServer(edict_t *pEntity);

// Engine observers.
void ObserveMessageBegin(int msg_dest, int msg_type, const float *pOrigin, edict_t *ed);
void ObserveMessageEnd();
void ObserveWriteByte(int iValue);
void ObserveWriteChar(int iValue);
void ObserveWriteShort(int iValue);
void ObserveWriteLong(int iValue);
void ObserveWriteAngle(float flValue);
void ObserveWriteCoord(float flValue);
void ObserveWriteString(const char *sz);
void ObserveWriteEntity(int iValue);
// The body of the variadic alert hook, with the hook's arguments taken (the hook is in the
// entry layer, which sets the call's result), and the quick test the hook makes before it
// takes them.
void ObserveAlertMessage(ALERT_TYPE atype, const char *szFmt, va_list args);
inline bool AlertMayBeTraced() { return VariableMayExceed(kHookAlert, 0.0f); }

// The commands godmode and noclipmode.
void CmdGodmode();
void CmdNoclipmode();
