// The engine slots a bot (or a game) calls for its players on its way: speed, ids, voice,
// aim, turning, the floor and a step of walking, the view, the crosshair and the volume. Each
// takes an entity as the engine does: a pointer that is no edict of the server is fatal.
#include <cmath>
#include <cstring>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

constexpr int kSvcSetView = 5;
constexpr int kSvcCrosshairAngle = 47;
constexpr int kSvcSoundFade = 48;
constexpr float kStepSize = 18.0f;
constexpr float kPi = 3.14159265358979f;
constexpr int kWalkMoveCheckOnly = 2;  // WALKMOVE_CHECKONLY: the move is tried, not made

// The entity's number, or -1 with the engine's fatal error recorded.
int NumberOf(const edict_t *e, const char *slot) {
    ServerState &sv = TheServer();
    if (e == nullptr || !sv.OwnsEdict(e)) {
        sv.Fault("%s: NUM_FOR_EDICT: bad pointer", slot);
        return -1;
    }
    return sv.IndexOf(e);
}

bool IsClient(int index) { return index >= 1 && index <= TheServer().options.maxClients; }

// A real client connected in that slot: one that gets the engine's messages.
bool GetsMessages(int index) { return TheServer().IsConnected(index) && !TheEngine().clients[index].fakeClient; }

void SendToClient(int client, int type, std::vector<MessageField> fields) {
    Message m;
    m.dest = MSG_ONE;
    m.type = type;
    m.target = client;
    for (const MessageField &f : fields) {
        static const int kBytes[] = {1, 1, 2, 4, 1, 2, 0, 2};
        m.size += f.kind == MessageField::String ? static_cast<int>(f.s.size()) + 1 : kBytes[f.kind];
    }
    m.fields = std::move(fields);
    SendEngineMessage(m);
}

MessageField Field(MessageField::Kind kind, int value) {
    MessageField f;
    f.kind = kind;
    f.i = value;
    return f;
}

void SetClientMaxspeed(const edict_t *pEdict, float fNewMaxspeed) {
    const int index = NumberOf(pEdict, "pfnSetClientMaxspeed");
    if (index < 0) return;
    if (!IsClient(index)) TheServer().Print("tried to PF_SetClientMaxspeed a non-client\n");
    const_cast<edict_t *>(pEdict)->v.maxspeed = fNewMaxspeed;
}

// WON ids are gone: every player's is the engine's "none".
unsigned int GetPlayerWONId(edict_t *e) {
    if (NumberOf(e, "pfnGetPlayerWONId") < 0) return 0xFFFFFFFFu;
    return 0xFFFFFFFFu;
}

// Whether the client predicts its own weapons (cl_lw 1), so the server may leave it out.
int CanSkipPlayer(const edict_t *player) {
    const int index = NumberOf(player, "pfnCanSkipPlayer");
    if (!IsClient(index) || !GetsMessages(index)) return 0;
    return InfoValue(TheEngine().clients[index].info, "cl_lw") == "1" ? 1 : 0;
}

bool VoiceSlots(int iReceiver, int iSender) {
    const int clients = TheServer().options.maxClients;
    return iReceiver >= 1 && iReceiver <= clients && iSender >= 1 && iSender <= clients;
}

qboolean Voice_GetClientListening(int iReceiver, int iSender) {
    if (!VoiceSlots(iReceiver, iSender)) return 0;
    return (TheEngine().clients[iReceiver].voiceListening >> (iSender - 1)) & 1u;
}

qboolean Voice_SetClientListening(int iReceiver, int iSender, qboolean bListen) {
    if (!VoiceSlots(iReceiver, iSender)) return 0;
    unsigned &mask = TheEngine().clients[iReceiver].voiceListening;
    const unsigned bit = 1u << (iSender - 1);
    mask = bListen ? (mask | bit) : (mask & ~bit);
    return 1;
}

// The way the entity aims: its view's forward vector (no aim assistance); a bot's, and a null
// entity's, the last one made by pfnMakeVectors.
void GetAimVector(edict_t *ent, float, float *rgflReturn) {
    ServerState &sv = TheServer();
    if (rgflReturn == nullptr) {
        sv.Fault("pfnGetAimVector given a null result");
        return;
    }
    Vector forward = TheEngine().globals.v_forward;
    if (ent != nullptr && NumberOf(ent, "pfnGetAimVector") >= 0 && !(ent->v.flags & FL_FAKECLIENT)) {
        Vector right, up;
        sv.engineTable.pfnAngleVectors(ent->v.v_angle.Base(), forward.Base(), right.Base(), up.Base());
    }
    std::memcpy(rgflReturn, forward.Base(), sizeof(float) * 3);
}

float AngleMod(float a) {
    return (360.0f / 65536) * static_cast<float>(static_cast<int>(a * (65536 / 360.0f)) & 65535);
}

// One turn towards the ideal angle, at most the entity's speed, the short way round.
float Turn(float current, float ideal, float speed) {
    current = AngleMod(current);
    float move = ideal - current;
    if (ideal > current) {
        if (move >= 180) move -= 360;
    } else if (move <= -180) {
        move += 360;
    }
    move = move > 0 ? std::fmin(move, speed) : std::fmax(move, -speed);
    return AngleMod(current + move);
}

void ChangeYaw(edict_t *ent) {
    if (NumberOf(ent, "pfnChangeYaw") < 0) return;
    ent->v.angles.y = Turn(ent->v.angles.y, ent->v.ideal_yaw, ent->v.yaw_speed);
}

void ChangePitch(edict_t *ent) {
    if (NumberOf(ent, "pfnChangePitch") < 0) return;
    ent->v.angles.x = Turn(ent->v.angles.x, ent->v.idealpitch, ent->v.pitch_speed);
}

// The entity's box moved from one point to another, as its hull meets the world and the rest.
TraceResult TraceBox(edict_t *e, const Vector &from, const Vector &to) {
    TraceResult tr{};
    const int hull = e->v.maxs.z - e->v.mins.z > 36.0f ? 1 : 3;  // standing or crouching size
    TheServer().engineTable.pfnTraceHull(from.Base(), to.Base(), 0, hull, e, &tr);
    return tr;
}

// Down to the floor within 256 units: moved there and on the ground; 0 when there is none.
int DropToFloor(edict_t *e) {
    if (NumberOf(e, "pfnDropToFloor") < 0) return 0;
    const Vector start = e->v.origin;
    const TraceResult tr = TraceBox(e, start, start - Vector(0, 0, 256));
    if (tr.flFraction == 1.0f || tr.fAllSolid) return 0;
    TheServer().engineTable.pfnSetOrigin(e, tr.vecEndPos.Base());
    e->v.flags |= FL_ONGROUND;
    e->v.groundentity = tr.pHit;
    return 1;
}

// Whether the ground is right below the entity's box.
int EntIsOnFloor(edict_t *e) {
    if (NumberOf(e, "pfnEntIsOnFloor") < 0) return 0;
    const TraceResult tr = TraceBox(e, e->v.origin, e->v.origin - Vector(0, 0, 1));
    return tr.fStartSolid || tr.flFraction < 1.0f ? 1 : 0;
}

// A step along the yaw: up a stair of at most a step's height, then down to the ground; 0
// when the way is blocked or the entity is neither on the ground, flying nor swimming.
int WalkMove(edict_t *ent, float yaw, float dist, int iMode) {
    if (NumberOf(ent, "pfnWalkMove") < 0) return 0;
    if (!(ent->v.flags & (FL_ONGROUND | FL_FLY | FL_SWIM))) return 0;
    const float radians = yaw * kPi / 180;
    const Vector move(std::cos(radians) * dist, std::sin(radians) * dist, 0);
    const Vector up(0, 0, kStepSize);
    TraceResult tr = TraceBox(ent, ent->v.origin + up, ent->v.origin + up + move);
    if (tr.fAllSolid || tr.fStartSolid || tr.flFraction < 1.0f) return 0;
    tr = TraceBox(ent, tr.vecEndPos, tr.vecEndPos - up * 2);
    if (tr.fAllSolid || tr.fStartSolid) return 0;
    if (iMode != kWalkMoveCheckOnly) TheServer().engineTable.pfnSetOrigin(ent, tr.vecEndPos.Base());
    return 1;
}

void SetView(const edict_t *pClient, const edict_t *pViewent) {
    ServerState &sv = TheServer();
    const int client = NumberOf(pClient, "pfnSetView");
    const int view = NumberOf(pViewent, "pfnSetView");
    if (client < 0 || view < 0) return;
    if (!IsClient(client)) {
        sv.Fault("Host_Error: PF_setview_I: not a client");
        return;
    }
    if (GetsMessages(client)) SendToClient(client, kSvcSetView, {Field(MessageField::Short, view)});
}

void CrosshairAngle(const edict_t *pClient, float pitch, float yaw) {
    const int client = NumberOf(pClient, "pfnCrosshairAngle");
    if (!IsClient(client) || !GetsMessages(client)) return;
    pitch = std::fmax(-50.0f, std::fmin(50.0f, pitch > 180.0f ? pitch - 360.0f : pitch));
    yaw = std::fmax(-50.0f, std::fmin(50.0f, yaw > 180.0f ? yaw - 360.0f : yaw));
    SendToClient(
        client, kSvcCrosshairAngle,
        {Field(MessageField::Char, static_cast<int>(pitch * 5)), Field(MessageField::Char, static_cast<int>(yaw * 5))});
}

void FadeClientVolume(const edict_t *pEdict, int fadePercent, int fadeOutSeconds, int holdTime, int fadeInSeconds) {
    const int client = NumberOf(pEdict, "pfnFadeClientVolume");
    if (!IsClient(client) || !GetsMessages(client)) return;
    SendToClient(client, kSvcSoundFade,
                 {Field(MessageField::Byte, fadePercent), Field(MessageField::Byte, holdTime),
                  Field(MessageField::Byte, fadeOutSeconds), Field(MessageField::Byte, fadeInSeconds)});
}

}  // namespace

void FillPlayerSlots(enginefuncs_sdk_t *t) {
    t->pfnSetClientMaxspeed = SetClientMaxspeed;
    t->pfnGetPlayerWONId = GetPlayerWONId;
    t->pfnCanSkipPlayer = CanSkipPlayer;
    t->pfnVoice_GetClientListening = Voice_GetClientListening;
    t->pfnVoice_SetClientListening = Voice_SetClientListening;
    t->pfnGetAimVector = GetAimVector;
    t->pfnChangeYaw = ChangeYaw;
    t->pfnChangePitch = ChangePitch;
    t->pfnDropToFloor = DropToFloor;
    t->pfnEntIsOnFloor = EntIsOnFloor;
    t->pfnWalkMove = WalkMove;
    t->pfnSetView = SetView;
    t->pfnCrosshairAngle = CrosshairAngle;
    t->pfnFadeClientVolume = FadeClientVolume;
}

}  // namespace sandbox
