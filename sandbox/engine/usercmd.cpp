// The players' user commands as the engine runs them: a bot's from pfnRunPlayerMove, each
// simulated client's once a frame, one after another from CmdStart to CmdEnd, each game call
// through the plugins' hooks. Players are out of the frame's physics: their PreThink, think,
// movement and PostThink happen only here.
#include <cmath>

#include "moves.h"
#include "shared.h"
#include "state.h"

namespace sandbox {

MoveState &TheMoves() {
    if (!TheEngine().moves) TheEngine().moves = std::make_shared<MoveState>();
    return *TheEngine().moves;
}

namespace {

// The player's own think, when it is due within the command: at its time, or the command's
// start when it was due before.
void RunPlayerThink(ServerState &sv, edict_t *player, float frametime, double time) {
    const float thinktime = player->v.nextthink;
    if (thinktime <= 0.0f || thinktime > time + frametime) return;
    player->v.nextthink = 0.0f;
    TheEngine().globals.time = thinktime < time ? static_cast<float>(time) : thinktime;
    sv.routedGameTable.pfnThink(player);
}

// The entity a touch of the move met: its physent's entity.
edict_t *TouchedEntity(ServerState &sv, const playermove_t &pm, const pmtrace_t &touch) {
    if (touch.ent < 0 || touch.ent >= pm.numphysent) return nullptr;
    const int info = pm.physents[touch.ent].info;
    return info >= 0 && info < TheEngine().globals.maxEntities ? sv.Edict(info) : nullptr;
}

// Touch both ways with each entity the move ran into, as an impact: the other's Touch first.
void TouchWhatTheMoveMet(ServerState &sv, edict_t *player, const playermove_t &pm) {
    const int count = pm.numtouch < MAX_PHYSENTS ? pm.numtouch : MAX_PHYSENTS;
    for (int i = 0; i < count; ++i) {
        edict_t *other = TouchedEntity(sv, pm, pm.touchindex[i]);
        if (other == nullptr || other == player || other->free) continue;
        if (other->v.solid != SOLID_NOT) sv.routedGameTable.pfnTouch(other, player);
        if (player->v.solid != SOLID_NOT && !other->free) sv.routedGameTable.pfnTouch(player, other);
    }
}

// One command of at most 50 ms.
void RunCommandPart(ServerState &sv, int index, const usercmd_t &cmd, unsigned int randomSeed) {
    edict_t *player = sv.Edict(index);
    ClientSlot &slot = TheEngine().clients[index];
    globalvars_t &g = TheEngine().globals;
    sv.routedGameTable.pfnCmdStart(player, &cmd, randomSeed);
    const float frametime = cmd.msec * 0.001f;
    slot.commandTime += frametime;
    const double time = slot.commandTime;
    if (cmd.impulse) player->v.impulse = cmd.impulse;
    player->v.button = cmd.buttons;
    player->v.clbasevelocity = Vector();
    if (!player->v.fixangle) player->v.v_angle = cmd.viewangles;
    g.time = static_cast<float>(time);
    sv.routedGameTable.pfnPlayerPreThink(player);
    RunPlayerThink(sv, player, frametime, time);
    if (slot.connected) {
        const playermove_t &pm = MovePlayer(sv, player, cmd, frametime, time);
        TouchWhatTheMoveMet(sv, player, pm);
    }
    g.time = static_cast<float>(time);
    g.frametime = frametime;
    sv.routedGameTable.pfnPlayerPostThink(player);
    sv.routedGameTable.pfnCmdEnd(player);
}

bool IsClientSlot(ServerState &sv, const edict_t *e) {
    if (e == nullptr || !sv.OwnsEdict(e)) return false;
    const int index = sv.IndexOf(e);
    return index >= 1 && index <= TheEngine().globals.maxClients && sv.IsConnected(index);
}

// The current player is the bot for the call; its commands' time is set so that the command
// ends at the frame's time.
void RunPlayerMove(edict_t *fakeclient, const float *viewangles, float forwardmove, float sidemove, float upmove,
                   unsigned short buttons, byte impulse, byte msec) {
    ServerState &sv = TheServer();
    if (!IsClientSlot(sv, fakeclient)) {
        sv.Fault("pfnRunPlayerMove given an entity that is no connected client");
        return;
    }
    if (viewangles == nullptr) {
        sv.Fault("pfnRunPlayerMove given no view angles");
        return;
    }
    const int index = sv.IndexOf(fakeclient);
    usercmd_t cmd{};
    cmd.msec = msec;
    cmd.viewangles = Vector(viewangles);
    cmd.forwardmove = forwardmove;
    cmd.sidemove = sidemove;
    cmd.upmove = upmove;
    cmd.buttons = buttons;
    cmd.impulse = impulse;
    TheEngine().clients[index].commandTime = TheEngine().globals.time - msec / 1000.0;
    RunUserCommand(sv, index, cmd, 0);
}

int GetCurrentPlayer() { return TheMoves().currentPlayer; }

// The milliseconds of a frame's command: the frame's time, at most what a command can carry.
byte FrameMsec(double frameTime) {
    const long msec = std::lround(frameTime * 1000.0);
    return static_cast<byte>(msec < 1 ? 1 : (msec > 255 ? 255 : msec));
}

}  // namespace

void RunUserCommand(ServerState &sv, int index, const usercmd_t &cmd, unsigned int randomSeed) {
    MoveState &moves = TheMoves();
    const int previous = moves.currentPlayer;
    moves.currentPlayer = index - 1;
    if (cmd.msec > 50) {
        usercmd_t half = cmd;
        half.msec = static_cast<byte>(cmd.msec / 2);
        RunUserCommand(sv, index, half, randomSeed);
        half.impulse = 0;
        if (sv.IsConnected(index)) RunUserCommand(sv, index, half, randomSeed);
    } else {
        RunCommandPart(sv, index, cmd, randomSeed);
    }
    moves.currentPlayer = previous;
}

void RunClientCommands(ServerState &sv) {
    const double frameTime = TheEngine().globals.frametime;
    const float time = TheEngine().globals.time;
    for (int i = 1; i <= TheEngine().globals.maxClients; ++i) {
        ClientSlot &slot = TheEngine().clients[i];
        if (!slot.connected || !slot.inGame || slot.fakeClient) continue;
        const ClientCommandSettings &says = slot.commands;
        usercmd_t cmd{};
        cmd.msec = FrameMsec(frameTime);
        cmd.viewangles = Vector(says.viewangles);
        cmd.forwardmove = says.forwardmove;
        cmd.sidemove = says.sidemove;
        cmd.upmove = says.upmove;
        cmd.buttons = says.buttons;
        cmd.impulse = says.impulse;
        slot.commands.impulse = 0;  // sent once
        slot.commandTime = TheEngine().globals.time - cmd.msec / 1000.0;
        RunUserCommand(sv, i, cmd, ++TheMoves().randomSeed);
    }
    // The frame's physics runs at the frame's time, whatever the commands ended at.
    TheEngine().globals.time = time;
    TheEngine().globals.frametime = static_cast<float>(frameTime);
}

void SendFixedAngles(int client) {
    ClientSlot &slot = TheEngine().clients[client];
    edict_t *player = TheServer().Edict(client);
    if (slot.fakeClient || !player->v.fixangle) return;
    const Vector angles = player->v.angles;
    slot.commands.viewangles[0] = angles.x, slot.commands.viewangles[1] = angles.y, slot.commands.viewangles[2] = angles.z;
    player->v.fixangle = 0;
}

void Engine::SetClientCommands(int index, const ClientCommandSettings &settings) {
    ServerState &sv = TheServer();
    if (!sv.IsConnected(index)) {
        sv.Fault("client commands set for slot %d, which holds no client", index);
        return;
    }
    TheEngine().clients[index].commands = settings;
}

void FillMoveSlots(enginefuncs_t *t) {
    t->pfnRunPlayerMove = RunPlayerMove;
    t->pfnGetCurrentPlayer = GetCurrentPlayer;
}

}  // namespace sandbox
