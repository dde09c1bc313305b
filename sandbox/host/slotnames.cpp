// Slot names of the two tables, for the host's fault reports.
#include "slotnames.h"

namespace sandbox {

// The names keep their hand-laid rows.
// clang-format off
const char *const kEngineSlotNames[155] = {
    "pfnPrecacheModel", "pfnPrecacheSound", "pfnSetModel", "pfnModelIndex",
    "pfnModelFrames", "pfnSetSize", "pfnChangeLevel", "pfnGetSpawnParms",
    "pfnSaveSpawnParms", "pfnVecToYaw", "pfnVecToAngles", "pfnMoveToOrigin",
    "pfnChangeYaw", "pfnChangePitch", "pfnFindEntityByString", "pfnGetEntityIllum",
    "pfnFindEntityInSphere", "pfnFindClientInPVS", "pfnEntitiesInPVS", "pfnMakeVectors",
    "pfnAngleVectors", "pfnCreateEntity", "pfnRemoveEntity", "pfnCreateNamedEntity",
    "pfnMakeStatic", "pfnEntIsOnFloor", "pfnDropToFloor", "pfnWalkMove",
    "pfnSetOrigin", "pfnEmitSound", "pfnEmitAmbientSound", "pfnTraceLine",
    "pfnTraceToss", "pfnTraceMonsterHull", "pfnTraceHull", "pfnTraceModel",
    "pfnTraceTexture", "pfnTraceSphere", "pfnGetAimVector", "pfnServerCommand",
    "pfnServerExecute", "pfnClientCommand", "pfnParticleEffect", "pfnLightStyle",
    "pfnDecalIndex", "pfnPointContents", "pfnMessageBegin", "pfnMessageEnd",
    "pfnWriteByte", "pfnWriteChar", "pfnWriteShort", "pfnWriteLong",
    "pfnWriteAngle", "pfnWriteCoord", "pfnWriteString", "pfnWriteEntity",
    "pfnCVarRegister", "pfnCVarGetFloat", "pfnCVarGetString", "pfnCVarSetFloat",
    "pfnCVarSetString", "pfnAlertMessage", "pfnEngineFprintf", "pfnPvAllocEntPrivateData",
    "pfnPvEntPrivateData", "pfnFreeEntPrivateData", "pfnSzFromIndex", "pfnAllocString",
    "pfnGetVarsOfEnt", "pfnPEntityOfEntOffset", "pfnEntOffsetOfPEntity", "pfnIndexOfEdict",
    "pfnPEntityOfEntIndex", "pfnFindEntityByVars", "pfnGetModelPtr", "pfnRegUserMsg",
    "pfnAnimationAutomove", "pfnGetBonePosition", "pfnFunctionFromName", "pfnNameForFunction",
    "pfnClientPrintf", "pfnServerPrint", "pfnCmd_Args", "pfnCmd_Argv",
    "pfnCmd_Argc", "pfnGetAttachment", "pfnCRC32_Init", "pfnCRC32_ProcessBuffer",
    "pfnCRC32_ProcessByte", "pfnCRC32_Final", "pfnRandomLong", "pfnRandomFloat",
    "pfnSetView", "pfnTime", "pfnCrosshairAngle", "pfnLoadFileForMe",
    "pfnFreeFile", "pfnEndSection", "pfnCompareFileTime", "pfnGetGameDir",
    "pfnCvar_RegisterVariable", "pfnFadeClientVolume", "pfnSetClientMaxspeed", "pfnCreateFakeClient",
    "pfnRunPlayerMove", "pfnNumberOfEntities", "pfnGetInfoKeyBuffer", "pfnInfoKeyValue",
    "pfnSetKeyValue", "pfnSetClientKeyValue", "pfnIsMapValid", "pfnStaticDecal",
    "pfnPrecacheGeneric", "pfnGetPlayerUserId", "pfnBuildSoundMsg", "pfnIsDedicatedServer",
    "pfnCVarGetPointer", "pfnGetPlayerWONId", "pfnInfo_RemoveKey", "pfnGetPhysicsKeyValue",
    "pfnSetPhysicsKeyValue", "pfnGetPhysicsInfoString", "pfnPrecacheEvent", "pfnPlaybackEvent",
    "pfnSetFatPVS", "pfnSetFatPAS", "pfnCheckVisibility", "pfnDeltaSetField",
    "pfnDeltaUnsetField", "pfnDeltaAddEncoder", "pfnGetCurrentPlayer", "pfnCanSkipPlayer",
    "pfnDeltaFindField", "pfnDeltaSetFieldByIndex", "pfnDeltaUnsetFieldByIndex", "pfnSetGroupMask",
    "pfnCreateInstancedBaseline", "pfnCvar_DirectSet", "pfnForceUnmodified", "pfnGetPlayerStats",
    "pfnAddServerCommand", "pfnVoice_GetClientListening", "pfnVoice_SetClientListening", "pfnGetPlayerAuthId",
    "pfnSequenceGet", "pfnSequencePickSentence", "pfnGetFileSize", "pfnGetApproxWavePlayLen",
    "pfnIsCareerMatch", "pfnGetLocalizedStringLength", "pfnRegisterTutorMessageShown", "pfnGetTimesTutorMessageShown",
    "pfnProcessTutorMessageDecayBuffer", "pfnConstructTutorMessageDecayBuffer", "pfnResetTutorMessageDecayData",
};

const char *const kDllSlotNames[50] = {
    "pfnGameInit", "pfnSpawn", "pfnThink", "pfnUse",
    "pfnTouch", "pfnBlocked", "pfnKeyValue", "pfnSave",
    "pfnRestore", "pfnSetAbsBox", "pfnSaveWriteFields", "pfnSaveReadFields",
    "pfnSaveGlobalState", "pfnRestoreGlobalState", "pfnResetGlobalState", "pfnClientConnect",
    "pfnClientDisconnect", "pfnClientKill", "pfnClientPutInServer", "pfnClientCommand",
    "pfnClientUserInfoChanged", "pfnServerActivate", "pfnServerDeactivate", "pfnPlayerPreThink",
    "pfnPlayerPostThink", "pfnStartFrame", "pfnParmsNewLevel", "pfnParmsChangeLevel",
    "pfnGetGameDescription", "pfnPlayerCustomization", "pfnSpectatorConnect", "pfnSpectatorDisconnect",
    "pfnSpectatorThink", "pfnSys_Error", "pfnPM_Move", "pfnPM_Init",
    "pfnPM_FindTextureType", "pfnSetupVisibility", "pfnUpdateClientData", "pfnAddToFullPack",
    "pfnCreateBaseline", "pfnRegisterEncoders", "pfnGetWeaponData", "pfnCmdStart",
    "pfnCmdEnd", "pfnConnectionlessPacket", "pfnGetHullBounds", "pfnCreateInstancedBaselines",
    "pfnInconsistentFile", "pfnAllowLagCompensation",
};
// clang-format on

}  // namespace sandbox
