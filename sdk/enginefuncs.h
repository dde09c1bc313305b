// The engine's function table handed to the game DLL and to plugins: 155 slots, all cdecl.
#pragma once

#include "constants.h"
#include "records.h"

typedef void (*pfnUnused_t)(void);  // a slot the plugin and the sandbox never call

// The slot numbers stay in their hand-aligned column.
// clang-format off
struct enginefuncs_t {
    int (*pfnPrecacheModel)(char *s);                                  // 0
    int (*pfnPrecacheSound)(char *s);                                  // 1
    void (*pfnSetModel)(edict_t *e, const char *m);                    // 2
    int (*pfnModelIndex)(const char *m);                               // 3
    int (*pfnModelFrames)(int modelIndex);                             // 4
    void (*pfnSetSize)(edict_t *e, const float *rgflMin, const float *rgflMax);  // 5
    void (*pfnChangeLevel)(char *s1, char *s2);                        // 6
    pfnUnused_t pfnGetSpawnParms;                                      // 7
    pfnUnused_t pfnSaveSpawnParms;                                     // 8
    float (*pfnVecToYaw)(const float *rgflVector);                     // 9
    void (*pfnVecToAngles)(const float *rgflVectorIn, float *rgflVectorOut);  // 10
    pfnUnused_t pfnMoveToOrigin;                                       // 11
    void (*pfnChangeYaw)(edict_t *ent);                                // 12
    void (*pfnChangePitch)(edict_t *ent);                              // 13
    edict_t *(*pfnFindEntityByString)(edict_t *pEdictStartSearchAfter, const char *pszField, const char *pszValue);  // 14
    pfnUnused_t pfnGetEntityIllum;                                     // 15
    edict_t *(*pfnFindEntityInSphere)(edict_t *pEdictStartSearchAfter, const float *org, float rad);  // 16
    pfnUnused_t pfnFindClientInPVS;                                    // 17
    pfnUnused_t pfnEntitiesInPVS;                                      // 18
    void (*pfnMakeVectors)(const float *rgflVector);                   // 19
    void (*pfnAngleVectors)(const float *rgflVector, float *forward, float *right, float *up);  // 20
    edict_t *(*pfnCreateEntity)(void);                                 // 21
    void (*pfnRemoveEntity)(edict_t *e);                               // 22
    edict_t *(*pfnCreateNamedEntity)(int className);                   // 23
    pfnUnused_t pfnMakeStatic;                                         // 24
    int (*pfnEntIsOnFloor)(edict_t *e);                                // 25
    int (*pfnDropToFloor)(edict_t *e);                                 // 26
    int (*pfnWalkMove)(edict_t *ent, float yaw, float dist, int iMode); // 27
    void (*pfnSetOrigin)(edict_t *e, const float *rgflOrigin);         // 28
    void (*pfnEmitSound)(edict_t *entity, int channel, const char *sample, float volume, float attenuation, int fFlags, int pitch); // 29
    void (*pfnEmitAmbientSound)(edict_t *entity, float *pos, const char *samp, float vol, float attenuation, int fFlags, int pitch); // 30
    void (*pfnTraceLine)(const float *v1, const float *v2, int fNoMonsters, edict_t *pentToSkip, TraceResult *ptr);  // 31
    pfnUnused_t pfnTraceToss;                                          // 32
    pfnUnused_t pfnTraceMonsterHull;                                   // 33
    void (*pfnTraceHull)(const float *v1, const float *v2, int fNoMonsters, int hullNumber, edict_t *pentToSkip, TraceResult *ptr);  // 34
    pfnUnused_t pfnTraceModel;                                         // 35
    const char *(*pfnTraceTexture)(edict_t *pTextureEntity, const float *v1, const float *v2);  // 36
    pfnUnused_t pfnTraceSphere;                                        // 37
    void (*pfnGetAimVector)(edict_t *ent, float speed, float *rgflReturn); // 38
    void (*pfnServerCommand)(char *str);                               // 39
    void (*pfnServerExecute)(void);                                    // 40
    void (*pfnClientCommand)(edict_t *pEdict, char *szFmt, ...);       // 41
    void (*pfnParticleEffect)(const float *org, const float *dir, float color, float count); // 42
    void (*pfnLightStyle)(int style, char *val);                       // 43
    int (*pfnDecalIndex)(const char *name);                            // 44
    int (*pfnPointContents)(const float *rgflVector);                  // 45
    void (*pfnMessageBegin)(int msg_dest, int msg_type, const float *pOrigin, edict_t *ed);  // 46
    void (*pfnMessageEnd)(void);                                       // 47
    void (*pfnWriteByte)(int iValue);                                  // 48
    void (*pfnWriteChar)(int iValue);                                  // 49
    void (*pfnWriteShort)(int iValue);                                 // 50
    void (*pfnWriteLong)(int iValue);                                  // 51
    void (*pfnWriteAngle)(float flValue);                              // 52
    void (*pfnWriteCoord)(float flValue);                              // 53
    void (*pfnWriteString)(const char *sz);                            // 54
    void (*pfnWriteEntity)(int iValue);                                // 55
    void (*pfnCVarRegister)(cvar_t *pCvar);                            // 56
    float (*pfnCVarGetFloat)(const char *szVarName);                   // 57
    const char *(*pfnCVarGetString)(const char *szVarName);            // 58
    void (*pfnCVarSetFloat)(const char *szVarName, float flValue);     // 59
    void (*pfnCVarSetString)(const char *szVarName, const char *szValue);  // 60
    void (*pfnAlertMessage)(ALERT_TYPE atype, char *szFmt, ...);       // 61
    pfnUnused_t pfnEngineFprintf;                                      // 62
    void *(*pfnPvAllocEntPrivateData)(edict_t *pEdict, int cb);        // 63
    void *(*pfnPvEntPrivateData)(edict_t *pEdict);                     // 64
    void (*pfnFreeEntPrivateData)(edict_t *pEdict);                    // 65
    const char *(*pfnSzFromIndex)(int iString);                        // 66
    int (*pfnAllocString)(const char *szValue);                        // 67
    entvars_t *(*pfnGetVarsOfEnt)(edict_t *pEdict);                    // 68
    edict_t *(*pfnPEntityOfEntOffset)(int iEntOffset);                 // 69
    int (*pfnEntOffsetOfPEntity)(const edict_t *pEdict);               // 70
    int (*pfnIndexOfEdict)(const edict_t *pEdict);                     // 71
    edict_t *(*pfnPEntityOfEntIndex)(int iEntIndex);                   // 72
    edict_t *(*pfnFindEntityByVars)(entvars_t *pvars);                 // 73
    void *(*pfnGetModelPtr)(edict_t *pEdict);                          // 74
    int (*pfnRegUserMsg)(const char *pszName, int iSize);              // 75
    pfnUnused_t pfnAnimationAutomove;                                  // 76
    pfnUnused_t pfnGetBonePosition;                                    // 77
    pfnUnused_t pfnFunctionFromName;                                   // 78
    pfnUnused_t pfnNameForFunction;                                    // 79
    void (*pfnClientPrintf)(edict_t *pEdict, PRINT_TYPE ptype, const char *szMsg);  // 80
    void (*pfnServerPrint)(const char *szMsg);                         // 81
    const char *(*pfnCmd_Args)(void);                                  // 82
    const char *(*pfnCmd_Argv)(int argc);                              // 83
    int (*pfnCmd_Argc)(void);                                          // 84
    pfnUnused_t pfnGetAttachment;                                      // 85
    pfnUnused_t pfnCRC32_Init;                                         // 86
    pfnUnused_t pfnCRC32_ProcessBuffer;                                // 87
    pfnUnused_t pfnCRC32_ProcessByte;                                  // 88
    pfnUnused_t pfnCRC32_Final;                                        // 89
    int (*pfnRandomLong)(int lLow, int lHigh);                         // 90
    float (*pfnRandomFloat)(float flLow, float flHigh);                // 91
    void (*pfnSetView)(const edict_t *pClient, const edict_t *pViewent); // 92
    float (*pfnTime)(void);                                            // 93
    void (*pfnCrosshairAngle)(const edict_t *pClient, float pitch, float yaw); // 94
    byte *(*pfnLoadFileForMe)(char *filename, int *pLength);           // 95
    void (*pfnFreeFile)(void *buffer);                                 // 96
    pfnUnused_t pfnEndSection;                                         // 97
    pfnUnused_t pfnCompareFileTime;                                    // 98
    void (*pfnGetGameDir)(char *szGetGameDir);                         // 99
    pfnUnused_t pfnCvar_RegisterVariable;                              // 100
    void (*pfnFadeClientVolume)(const edict_t *pEdict, int fadePercent, int fadeOutSeconds, int holdTime, int fadeInSeconds); // 101
    void (*pfnSetClientMaxspeed)(const edict_t *pEdict, float fNewMaxspeed); // 102
    edict_t *(*pfnCreateFakeClient)(const char *netname);              // 103
    void (*pfnRunPlayerMove)(edict_t *fakeclient, const float *viewangles, float forwardmove, float sidemove,
                             float upmove, unsigned short buttons, byte impulse, byte msec);  // 104
    int (*pfnNumberOfEntities)(void);                                  // 105
    char *(*pfnGetInfoKeyBuffer)(edict_t *e);                          // 106
    char *(*pfnInfoKeyValue)(char *infobuffer, char *key);             // 107
    void (*pfnSetKeyValue)(char *infobuffer, char *key, char *value);  // 108
    void (*pfnSetClientKeyValue)(int clientIndex, char *infobuffer, char *key, char *value);  // 109
    pfnUnused_t pfnIsMapValid;                                         // 110
    void (*pfnStaticDecal)(const float *origin, int decalIndex, int entityIndex, int modelIndex); // 111
    int (*pfnPrecacheGeneric)(char *s);                                // 112
    int (*pfnGetPlayerUserId)(edict_t *e);                             // 113
    pfnUnused_t pfnBuildSoundMsg;                                      // 114
    int (*pfnIsDedicatedServer)(void);                                 // 115
    cvar_t *(*pfnCVarGetPointer)(const char *szVarName);               // 116
    unsigned int (*pfnGetPlayerWONId)(edict_t *e);                     // 117
    void (*pfnInfo_RemoveKey)(char *s, const char *key);               // 118
    const char *(*pfnGetPhysicsKeyValue)(const edict_t *pClient, const char *key); // 119
    void (*pfnSetPhysicsKeyValue)(const edict_t *pClient, const char *key, const char *value); // 120
    const char *(*pfnGetPhysicsInfoString)(const edict_t *pClient);    // 121
    unsigned short (*pfnPrecacheEvent)(int type, const char *psz);     // 122
    void (*pfnPlaybackEvent)(int flags, const edict_t *pInvoker, unsigned short eventindex, float delay, float *origin, float *angles, float fparam1, float fparam2, int iparam1, int iparam2, int bparam1, int bparam2); // 123
    pfnUnused_t pfnSetFatPVS;                                          // 124
    pfnUnused_t pfnSetFatPAS;                                          // 125
    pfnUnused_t pfnCheckVisibility;                                    // 126
    pfnUnused_t pfnDeltaSetField;                                      // 127
    pfnUnused_t pfnDeltaUnsetField;                                    // 128
    pfnUnused_t pfnDeltaAddEncoder;                                    // 129
    int (*pfnGetCurrentPlayer)(void);                                  // 130
    int (*pfnCanSkipPlayer)(const edict_t *player);                    // 131
    pfnUnused_t pfnDeltaFindField;                                     // 132
    pfnUnused_t pfnDeltaSetFieldByIndex;                               // 133
    pfnUnused_t pfnDeltaUnsetFieldByIndex;                             // 134
    pfnUnused_t pfnSetGroupMask;                                       // 135
    pfnUnused_t pfnCreateInstancedBaseline;                            // 136
    pfnUnused_t pfnCvar_DirectSet;                                     // 137
    pfnUnused_t pfnForceUnmodified;                                    // 138
    void (*pfnGetPlayerStats)(const edict_t *pClient, int *ping, int *packet_loss);  // 139
    void (*pfnAddServerCommand)(char *cmd_name, void (*function)(void));  // 140
    qboolean (*pfnVoice_GetClientListening)(int iReceiver, int iSender); // 141
    qboolean (*pfnVoice_SetClientListening)(int iReceiver, int iSender, qboolean bListen); // 142
    const char *(*pfnGetPlayerAuthId)(edict_t *e);                     // 143
    pfnUnused_t pfnSequenceGet;                                        // 144
    pfnUnused_t pfnSequencePickSentence;                               // 145
    int (*pfnGetFileSize)(char *filename);                             // 146
    pfnUnused_t pfnGetApproxWavePlayLen;                               // 147
    pfnUnused_t pfnIsCareerMatch;                                      // 148
    pfnUnused_t pfnGetLocalizedStringLength;                           // 149
    pfnUnused_t pfnRegisterTutorMessageShown;                          // 150
    pfnUnused_t pfnGetTimesTutorMessageShown;                          // 151
    pfnUnused_t pfnProcessTutorMessageDecayBuffer;                     // 152
    pfnUnused_t pfnConstructTutorMessageDecayBuffer;                   // 153
    pfnUnused_t pfnResetTutorMessageDecayData;                         // 154
};
// clang-format on

constexpr int ENGINE_FUNCS_SLOTS = 155;
static_assert(sizeof(enginefuncs_t) == ENGINE_FUNCS_SLOTS * sizeof(void *), "one pointer per slot");

// Every slot of the table in order, X(number, member): one list, from which the layout check
// below, the sandbox's slot names and its host's routes all come. A new slot is one row here
// and its member above.
// clang-format off
#define ENGINE_FUNCS_SLOT_LIST(X) \
    X(0, pfnPrecacheModel)                      \
    X(1, pfnPrecacheSound)                      \
    X(2, pfnSetModel)                           \
    X(3, pfnModelIndex)                         \
    X(4, pfnModelFrames)                        \
    X(5, pfnSetSize)                            \
    X(6, pfnChangeLevel)                        \
    X(7, pfnGetSpawnParms)                      \
    X(8, pfnSaveSpawnParms)                     \
    X(9, pfnVecToYaw)                           \
    X(10, pfnVecToAngles)                       \
    X(11, pfnMoveToOrigin)                      \
    X(12, pfnChangeYaw)                         \
    X(13, pfnChangePitch)                       \
    X(14, pfnFindEntityByString)                \
    X(15, pfnGetEntityIllum)                    \
    X(16, pfnFindEntityInSphere)                \
    X(17, pfnFindClientInPVS)                   \
    X(18, pfnEntitiesInPVS)                     \
    X(19, pfnMakeVectors)                       \
    X(20, pfnAngleVectors)                      \
    X(21, pfnCreateEntity)                      \
    X(22, pfnRemoveEntity)                      \
    X(23, pfnCreateNamedEntity)                 \
    X(24, pfnMakeStatic)                        \
    X(25, pfnEntIsOnFloor)                      \
    X(26, pfnDropToFloor)                       \
    X(27, pfnWalkMove)                          \
    X(28, pfnSetOrigin)                         \
    X(29, pfnEmitSound)                         \
    X(30, pfnEmitAmbientSound)                  \
    X(31, pfnTraceLine)                         \
    X(32, pfnTraceToss)                         \
    X(33, pfnTraceMonsterHull)                  \
    X(34, pfnTraceHull)                         \
    X(35, pfnTraceModel)                        \
    X(36, pfnTraceTexture)                      \
    X(37, pfnTraceSphere)                       \
    X(38, pfnGetAimVector)                      \
    X(39, pfnServerCommand)                     \
    X(40, pfnServerExecute)                     \
    X(41, pfnClientCommand)                     \
    X(42, pfnParticleEffect)                    \
    X(43, pfnLightStyle)                        \
    X(44, pfnDecalIndex)                        \
    X(45, pfnPointContents)                     \
    X(46, pfnMessageBegin)                      \
    X(47, pfnMessageEnd)                        \
    X(48, pfnWriteByte)                         \
    X(49, pfnWriteChar)                         \
    X(50, pfnWriteShort)                        \
    X(51, pfnWriteLong)                         \
    X(52, pfnWriteAngle)                        \
    X(53, pfnWriteCoord)                        \
    X(54, pfnWriteString)                       \
    X(55, pfnWriteEntity)                       \
    X(56, pfnCVarRegister)                      \
    X(57, pfnCVarGetFloat)                      \
    X(58, pfnCVarGetString)                     \
    X(59, pfnCVarSetFloat)                      \
    X(60, pfnCVarSetString)                     \
    X(61, pfnAlertMessage)                      \
    X(62, pfnEngineFprintf)                     \
    X(63, pfnPvAllocEntPrivateData)             \
    X(64, pfnPvEntPrivateData)                  \
    X(65, pfnFreeEntPrivateData)                \
    X(66, pfnSzFromIndex)                       \
    X(67, pfnAllocString)                       \
    X(68, pfnGetVarsOfEnt)                      \
    X(69, pfnPEntityOfEntOffset)                \
    X(70, pfnEntOffsetOfPEntity)                \
    X(71, pfnIndexOfEdict)                      \
    X(72, pfnPEntityOfEntIndex)                 \
    X(73, pfnFindEntityByVars)                  \
    X(74, pfnGetModelPtr)                       \
    X(75, pfnRegUserMsg)                        \
    X(76, pfnAnimationAutomove)                 \
    X(77, pfnGetBonePosition)                   \
    X(78, pfnFunctionFromName)                  \
    X(79, pfnNameForFunction)                   \
    X(80, pfnClientPrintf)                      \
    X(81, pfnServerPrint)                       \
    X(82, pfnCmd_Args)                          \
    X(83, pfnCmd_Argv)                          \
    X(84, pfnCmd_Argc)                          \
    X(85, pfnGetAttachment)                     \
    X(86, pfnCRC32_Init)                        \
    X(87, pfnCRC32_ProcessBuffer)               \
    X(88, pfnCRC32_ProcessByte)                 \
    X(89, pfnCRC32_Final)                       \
    X(90, pfnRandomLong)                        \
    X(91, pfnRandomFloat)                       \
    X(92, pfnSetView)                           \
    X(93, pfnTime)                              \
    X(94, pfnCrosshairAngle)                    \
    X(95, pfnLoadFileForMe)                     \
    X(96, pfnFreeFile)                          \
    X(97, pfnEndSection)                        \
    X(98, pfnCompareFileTime)                   \
    X(99, pfnGetGameDir)                        \
    X(100, pfnCvar_RegisterVariable)            \
    X(101, pfnFadeClientVolume)                 \
    X(102, pfnSetClientMaxspeed)                \
    X(103, pfnCreateFakeClient)                 \
    X(104, pfnRunPlayerMove)                    \
    X(105, pfnNumberOfEntities)                 \
    X(106, pfnGetInfoKeyBuffer)                 \
    X(107, pfnInfoKeyValue)                     \
    X(108, pfnSetKeyValue)                      \
    X(109, pfnSetClientKeyValue)                \
    X(110, pfnIsMapValid)                       \
    X(111, pfnStaticDecal)                      \
    X(112, pfnPrecacheGeneric)                  \
    X(113, pfnGetPlayerUserId)                  \
    X(114, pfnBuildSoundMsg)                    \
    X(115, pfnIsDedicatedServer)                \
    X(116, pfnCVarGetPointer)                   \
    X(117, pfnGetPlayerWONId)                   \
    X(118, pfnInfo_RemoveKey)                   \
    X(119, pfnGetPhysicsKeyValue)               \
    X(120, pfnSetPhysicsKeyValue)               \
    X(121, pfnGetPhysicsInfoString)             \
    X(122, pfnPrecacheEvent)                    \
    X(123, pfnPlaybackEvent)                    \
    X(124, pfnSetFatPVS)                        \
    X(125, pfnSetFatPAS)                        \
    X(126, pfnCheckVisibility)                  \
    X(127, pfnDeltaSetField)                    \
    X(128, pfnDeltaUnsetField)                  \
    X(129, pfnDeltaAddEncoder)                  \
    X(130, pfnGetCurrentPlayer)                 \
    X(131, pfnCanSkipPlayer)                    \
    X(132, pfnDeltaFindField)                   \
    X(133, pfnDeltaSetFieldByIndex)             \
    X(134, pfnDeltaUnsetFieldByIndex)           \
    X(135, pfnSetGroupMask)                     \
    X(136, pfnCreateInstancedBaseline)          \
    X(137, pfnCvar_DirectSet)                   \
    X(138, pfnForceUnmodified)                  \
    X(139, pfnGetPlayerStats)                   \
    X(140, pfnAddServerCommand)                 \
    X(141, pfnVoice_GetClientListening)         \
    X(142, pfnVoice_SetClientListening)         \
    X(143, pfnGetPlayerAuthId)                  \
    X(144, pfnSequenceGet)                      \
    X(145, pfnSequencePickSentence)             \
    X(146, pfnGetFileSize)                      \
    X(147, pfnGetApproxWavePlayLen)             \
    X(148, pfnIsCareerMatch)                    \
    X(149, pfnGetLocalizedStringLength)         \
    X(150, pfnRegisterTutorMessageShown)        \
    X(151, pfnGetTimesTutorMessageShown)        \
    X(152, pfnProcessTutorMessageDecayBuffer)   \
    X(153, pfnConstructTutorMessageDecayBuffer) \
    X(154, pfnResetTutorMessageDecayData)
// clang-format on

#define ENGINE_SLOT(member) (offsetof(enginefuncs_t, member) / sizeof(void *))
#define ENGINE_SLOT_CHECK(number, member) static_assert(ENGINE_SLOT(member) == number, #member " is slot " #number);
ENGINE_FUNCS_SLOT_LIST(ENGINE_SLOT_CHECK)
#undef ENGINE_SLOT_CHECK
#define ENGINE_SLOT_COUNT(number, member) +1
static_assert(0 ENGINE_FUNCS_SLOT_LIST(ENGINE_SLOT_COUNT) == ENGINE_FUNCS_SLOTS, "one row for each slot");
#undef ENGINE_SLOT_COUNT
#if HOST_ABI_32
static_assert(sizeof(enginefuncs_t) == 620, "enginefuncs_t size");
#endif
