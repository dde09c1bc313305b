// The message channel: begin, fields, end; with the faults of a real engine, decoders for chat
// lines ("SayText") and beams (TE_BEAMPOINTS), and each client's network buffers: the datagram
// (4000 bytes), which gathers from one of the client's packets to the next, and the reliable
// buffer (3990 bytes). A loopback client gets a packet at the end of every frame; any other
// real client at its update interval and as its rate allows; a bot none, nor a client that signs
// on, which hears nothing until it is put in the server.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

const char *MessageName(int type) {
    if (const UserMessage *message = TheServer().UserMessageOf(type)) return message->name.c_str();
    return type == SVC_TEMPENTITY ? "svc_tempentity" : "engine message";
}

// A message begins: the game's (through the host's route) or a plugin's own, which bypasses it.
void BeginMessage(int msg_dest, int msg_type, const float *pOrigin, edict_t *ed, bool byGame) {
    ServerState &sv = TheServer();
    if (TheEngine().messageOpen) {
        sv.Fault("Host_Error: MESSAGE_BEGIN: New message started when msg '%s' has not been sent yet",
                 MessageName(TheEngine().current.type));
    }
    if (ed != nullptr && !sv.OwnsEdict(ed)) sv.Fault("NUM_FOR_EDICT: bad pointer (pfnMessageBegin)");
    if (msg_dest == MSG_ONE || msg_dest == MSG_ONE_UNRELIABLE) {
        int index = (ed && sv.OwnsEdict(ed)) ? sv.IndexOf(ed) : -1;
        if (index < 1 || !sv.IsConnected(index))
            sv.Fault("MSG_ONE/MSG_ONE_UNRELIABLE of '%s' with no connected client as target", MessageName(msg_type));
    }
    if (msg_dest < MSG_BROADCAST || msg_dest > MSG_SPEC)
        sv.Fault("MESSAGE_BEGIN of '%s' with bad destination %d", MessageName(msg_type), msg_dest);
    if (msg_type >= FIRST_USER_MSG && sv.UserMessageOf(msg_type) == nullptr)
        sv.Fault("MESSAGE_BEGIN of unregistered user message type %d", msg_type);
    TheEngine().messageOpen = true;
    TheEngine().current = Message();
    TheEngine().current.dest = msg_dest;
    TheEngine().current.type = msg_type;
    TheEngine().current.hasOrigin = pOrigin != nullptr;
    if (pOrigin) TheEngine().current.origin = Vector(pOrigin);
    TheEngine().current.target = (ed && sv.OwnsEdict(ed)) ? sv.IndexOf(ed) : -1;
    TheEngine().current.byGame = byGame;
}

void MessageBegin(int msg_dest, int msg_type, const float *pOrigin, edict_t *ed) {
    BeginMessage(msg_dest, msg_type, pOrigin, ed, false);
}
void GameMessageBegin(int msg_dest, int msg_type, const float *pOrigin, edict_t *ed) {
    BeginMessage(msg_dest, msg_type, pOrigin, ed, true);
}

void AddField(MessageField::Kind kind, int i, float f, const char *s, int bytes) {
    ServerState &sv = TheServer();
    if (!TheEngine().messageOpen) {
        sv.Fault("a message field written with no message begun");
        return;
    }
    MessageField field;
    field.kind = kind;
    field.i = i;
    field.f = f;
    if (s) field.s = s;
    TheEngine().current.fields.push_back(field);
    TheEngine().current.size += bytes;
}

void WriteByte(int v) { AddField(MessageField::Byte, v, 0, nullptr, 1); }
void WriteChar(int v) { AddField(MessageField::Char, v, 0, nullptr, 1); }
void WriteShort(int v) { AddField(MessageField::Short, v, 0, nullptr, 2); }
void WriteLong(int v) { AddField(MessageField::Long, v, 0, nullptr, 4); }
void WriteAngle(float v) { AddField(MessageField::Angle, 0, v, nullptr, 1); }
void WriteCoord(float v) { AddField(MessageField::Coord, 0, v, nullptr, 2); }
void WriteEntity(int v) { AddField(MessageField::Entity, v, 0, nullptr, 2); }
void WriteString(const char *sz) {
    if (sz == nullptr) {
        TheServer().Fault("pfnWriteString given null");
        sz = "";
    }
    AddField(MessageField::String, 0, 0, sz, static_cast<int>(std::strlen(sz)) + 1);
}

bool IsBot(int client) { return TheServer().IsConnected(client) && TheEngine().clients[client].fakeClient; }

bool AimedAtBot(const Message &m) { return (m.dest == MSG_ONE || m.dest == MSG_ONE_UNRELIABLE) && IsBot(m.target); }

// A real client between its sign-on and the end of its ClientPutInServer: it hears nothing.
bool IsSigningOn(int client) { return TheServer().IsConnected(client) && !IsBot(client) && !TheEngine().clients[client].inGame; }

bool AimedAtSigningOn(const Message &m) {
    return (m.dest == MSG_ONE || m.dest == MSG_ONE_UNRELIABLE) && IsSigningOn(m.target);
}

// The clients a message reaches: those in the game; never a bot, which gets no packets.
std::vector<int> Receivers(const Message &m) {
    std::vector<int> out;
    auto hears = [](int client) { return TheServer().IsConnected(client) && !IsBot(client) && !IsSigningOn(client); };
    if (m.dest == MSG_ONE || m.dest == MSG_ONE_UNRELIABLE) {
        if (m.target >= 1 && hears(m.target)) out.push_back(m.target);
        return out;
    }
    if (m.dest == MSG_INIT) return out;
    for (int i = 1; i <= TheEngine().globals.maxClients; ++i)
        if (hears(i)) out.push_back(i);
    return out;
}

void DecodeChat(const Message &m) {
    ServerState &sv = TheServer();
    if (m.fields.size() != 2 || m.fields[0].kind != MessageField::Byte || m.fields[1].kind != MessageField::String) {
        sv.Fault("SayText message with fields other than a byte and a string");
        return;
    }
    for (int client : Receivers(m)) {
        ChatLine line{client, m.fields[0].i, m.fields[1].s};
        sv.recorder.Chat(line);
    }
}

void DecodeTempEntity(const Message &m) {
    ServerState &sv = TheServer();
    if (m.fields.empty() || m.fields[0].kind != MessageField::Byte) {
        sv.Fault("temporary entity message without its type byte");
        return;
    }
    if (m.fields[0].i != TE_BEAMPOINTS) return;  // other temporary entities are not decoded
    static const MessageField::Kind kLayout[] = {
        MessageField::Byte,  MessageField::Coord, MessageField::Coord, MessageField::Coord, MessageField::Coord,
        MessageField::Coord, MessageField::Coord, MessageField::Short, MessageField::Byte,  MessageField::Byte,
        MessageField::Byte,  MessageField::Byte,  MessageField::Byte,  MessageField::Byte,  MessageField::Byte,
        MessageField::Byte,  MessageField::Byte,  MessageField::Byte,
    };
    bool ok = m.fields.size() == std::size(kLayout);
    for (size_t i = 0; ok && i < std::size(kLayout); ++i) ok = m.fields[i].kind == kLayout[i];
    if (!ok) {
        sv.Fault("TE_BEAMPOINTS message whose fields do not follow the beam layout");
        return;
    }
    const auto &f = m.fields;
    for (int client : Receivers(m)) {
        Beam b{client,
               Vector(f[1].f, f[2].f, f[3].f),
               Vector(f[4].f, f[5].f, f[6].f),
               f[7].i,
               f[8].i,
               f[9].i,
               f[10].i,
               f[11].i,
               f[12].i,
               f[13].i,
               f[14].i,
               f[15].i,
               f[16].i,
               f[17].i,
               TheEngine().globals.time};
        sv.recorder.SentBeam(b);
    }
}

// Bytes on the wire: the type, the length of a user message of variable size, the data.
int WireSize(const Message &m) {
    int bytes = 1 + m.size;
    const UserMessage *message = TheServer().UserMessageOf(m.type);
    if (message != nullptr && message->size == -1) ++bytes;
    return bytes;
}

bool IsReliable(int dest) {
    return dest == MSG_ONE || dest == MSG_ALL || dest == MSG_PVS_R || dest == MSG_PAS_R || dest == MSG_SPEC;
}

std::string ClientName(int client) {
    const char *name = TheServer().String(TheServer().Edict(client)->v.netname);
    return name[0] != '\0' ? name : "#" + std::to_string(client);
}

std::string WithoutLineEnd(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

bool HasFields(const Message &m, std::initializer_list<MessageField::Kind> kinds) {
    if (m.fields.size() != kinds.size()) return false;
    size_t i = 0;
    for (MessageField::Kind kind : kinds)
        if (m.fields[i++].kind != kind) return false;
    return true;
}

// What a thrown-away message was, in the transcript's words: a chat line's text, a beam's ends,
// a printed text, else the message's name and wire bytes.
std::string ThrownAwayText(const Message &m) {
    using K = MessageField::Kind;
    const std::vector<MessageField> &f = m.fields;
    if (m.type == TheServer().UserMsgId("SayText") && m.type != 0 && HasFields(m, {K::Byte, K::String}))
        return "chat: " + WithoutLineEnd(f[1].s);
    if ((m.type == SVC_PRINT || m.type == SVC_CENTERPRINT) && HasFields(m, {K::String}))
        return "print: " + WithoutLineEnd(f[0].s);
    if (m.type == SVC_TEMPENTITY && f.size() == 18 && f[0].kind == K::Byte && f[0].i == TE_BEAMPOINTS) {
        char text[160];
        std::snprintf(text, sizeof(text), "beam (%.1f %.1f %.1f) -> (%.1f %.1f %.1f)", f[1].f, f[2].f, f[3].f, f[4].f,
                      f[5].f, f[6].f);
        return text;
    }
    const int bytes = WireSize(m);
    return std::string(MessageName(m.type)) + " (" + std::to_string(bytes) + (bytes == 1 ? " byte)" : " bytes)");
}

// A message to a client that signs on: the engine throws it away, as it would any message to a
// client that is not yet in the game; the transcript shows it apart from what clients receive.
void ThrowAway(const Message &m) { TheServer().recorder.ThrewAway(ThrownAway{m.target, m, ThrownAwayText(m)}); }

// The message joins each receiver's datagram or reliable buffer. Past the datagram's room the
// engine drops the whole datagram for that client (everything since its last packet); past the
// reliable buffer's room it drops the client.
void Buffer(const Message &m) {
    ServerState &sv = TheServer();
    if (m.dest == MSG_INIT) return;  // the signon data of new clients: no client's buffer
    const int bytes = WireSize(m);
    for (int client : Receivers(m)) {
        ClientSlot &slot = TheEngine().clients[client];
        if (IsReliable(m.dest)) {
            slot.reliableBytes += bytes;
            if (slot.reliableBytes > kReliableSize && !slot.reliableOverflowed) {
                slot.reliableOverflowed = true;
                sv.Fault("Reliable channel overflowed for %s: %d bytes waiting, room for %d",
                         ClientName(client).c_str(), slot.reliableBytes, kReliableSize);
            }
        } else {
            slot.datagramBytes += bytes;
            if (!m.byGame) slot.pluginDatagramBytes += bytes;
            if (slot.datagramBytes > kDatagramSize && !slot.datagramOverflowed) {
                slot.datagramOverflowed = true;
                sv.Fault("WARNING: datagram overflowed for %s: %d bytes since its last packet, room for %d (at '%s')",
                         ClientName(client).c_str(), slot.datagramBytes, kDatagramSize, MessageName(m.type));
            }
        }
    }
}

void MessageEnd() {
    ServerState &sv = TheServer();
    if (!TheEngine().messageOpen) {
        sv.Fault("MESSAGE_END with no message begun");
        return;
    }
    TheEngine().messageOpen = false;
    Message m = TheEngine().current;
    if (m.type >= FIRST_USER_MSG && m.size > MAX_USER_MSG_DATA) {
        sv.Fault("SV_WriteUserMessages: user message '%s' of %d bytes exceeds %d; dropped", MessageName(m.type), m.size,
                 MAX_USER_MSG_DATA);
        return;
    }
    if (const UserMessage *message = sv.UserMessageOf(m.type)) {
        const int registered = message->size;
        if (registered != -1 && registered != m.size) {
            sv.Fault("user message '%s' sent with %d bytes, but registered with %d", MessageName(m.type), m.size,
                     registered);
            return;
        }
    }
    if (AimedAtBot(m)) return;  // the engine throws it away: nothing is sent
    if (AimedAtSigningOn(m)) return ThrowAway(m);
    sv.recorder.SentMessage(m);
    Buffer(m);
    ShowReceived(m);
    if (m.type == sv.UserMsgId("SayText") && m.type != 0) DecodeChat(m);
    if (m.type == SVC_TEMPENTITY) DecodeTempEntity(m);
}

// A text to one client's console, or the centre of its screen (svc_print, svc_centerprint), in
// its reliable buffer; a bot is sent nothing.
void ClientPrintf(edict_t *pEdict, PRINT_TYPE ptype, const char *szMsg) {
    ServerState &sv = TheServer();
    // The engine turns the entity into a number first: a pointer that is no edict stops it; a real
    // edict that is no client only prints.
    if (pEdict == nullptr || !sv.OwnsEdict(pEdict)) {
        sv.Fault("NUM_FOR_EDICT: bad pointer (pfnClientPrintf)");
        return;
    }
    const int client = sv.IndexOf(pEdict);
    if (client < 1 || client > sv.options.maxClients || !sv.IsConnected(client)) {
        sv.Print("tried to sprint to a non-client\n");
        return;
    }
    if (szMsg == nullptr) {
        sv.Fault("pfnClientPrintf given a null text");
        return;
    }
    if (IsBot(client)) return;
    Message m;
    m.dest = MSG_ONE;
    m.type = ptype == print_center ? SVC_CENTERPRINT : SVC_PRINT;
    m.target = client;
    MessageField text;
    text.kind = MessageField::String;
    text.s = szMsg;
    m.fields.push_back(text);
    m.size = static_cast<int>(text.s.size()) + 1;
    SendEngineMessage(m);
}

}  // namespace

std::vector<int> MessageReceivers(const Message &m) { return Receivers(m); }

void SendEngineMessage(const Message &m) {
    if (AimedAtSigningOn(m)) return ThrowAway(m);  // a client signing on hears nothing
    TheServer().recorder.SentMessage(m);
    Buffer(m);
    ShowReceived(m);
}

namespace {

// A number of the client's userinfo; `missing` when the key is absent or empty.
int InfoNumber(const ClientSlot &slot, const char *key, int missing) {
    const std::string value = InfoValue(slot.info, key);
    return value.empty() ? missing : std::atoi(value.c_str());
}

float CvarValue(const char *name) {
    const cvar_t *var = TheServer().FindCvar(name);
    return var ? var->value : 0.0f;
}

// Builds the packet: the game's client data (asked of the game through the host), the stated
// client data and entity updates, then the datagram whole, or none of it when it does not fit.
Packet BuildPacket(ServerState &sv, int client) {
    static unsigned char clientData[512];  // the game fills it; the sandbox sends its stated bytes
    ClientSlot &slot = TheEngine().clients[client];
    sv.routedGameTable.pfnUpdateClientData(sv.Edict(client), 1, reinterpret_cast<clientdata_t *>(clientData));
    Packet packet{TheEngine().frameNumber, client, 0, 0, slot.datagramOverflowed};
    packet.time = TheEngine().realtime;
    int unreliable = kPacketTimeBytes + slot.entityBytes;
    if (slot.datagramOverflowed) {
        sv.Print("WARNING: datagram overflowed for " + ClientName(client) + "\n");
    } else if (unreliable + slot.datagramBytes > kPacketSize) {
        packet.datagramLeftOut = true;
        sv.Fault(
            "Ignoring unreliable datagram for %s, would overflow on msg (%d bytes of client data and entity "
            "updates, %d of datagram, room for %d)",
            ClientName(client).c_str(), unreliable, slot.datagramBytes, kPacketSize);
    } else {
        packet.datagramBytes = slot.datagramBytes;
        packet.pluginBytes = slot.pluginDatagramBytes;
        unreliable += slot.datagramBytes;
    }
    slot.datagramBytes = 0;
    slot.pluginDatagramBytes = 0;
    slot.datagramOverflowed = false;
    packet.bytes = unreliable;
    return packet;
}

// Whether a packet goes to the client at the end of this frame: every frame for loopback, else
// once its update interval has passed since the last and its rate's clear time is past (a
// frame due but held back by the rate is a choke). A bot gets none.
bool PacketDue(int client) {
    ClientSlot &slot = TheEngine().clients[client];
    if (slot.fakeClient || !slot.inGame) return false;
    if (slot.address == "loopback") return true;
    // A frame time's thousandth of slack: the clock is a sum of frame times, inexact in binary.
    const double slack = TheEngine().globals.frametime * 1e-3;
    if (slot.sentPacket && TheEngine().realtime - slot.lastPacketTime + slack < ClientUpdateInterval(client))
        return false;
    if (slot.sentPacket && TheEngine().realtime + slack < slot.clearTime) {
        ++slot.chokes;
        return false;
    }
    return true;
}

}  // namespace

double ClientUpdateInterval(int client) {
    const int rate = InfoNumber(TheEngine().clients[client], "cl_updaterate", 20);
    double interval = rate < 10 ? 0.1 : 1.0 / rate;
    const float maxRate = CvarValue("sv_maxupdaterate"), minRate = CvarValue("sv_minupdaterate");
    if (maxRate > 0.0f) interval = std::max(interval, 1.0 / maxRate);
    if (minRate > 0.0f) interval = std::min(interval, 1.0 / minRate);
    return interval;
}

double ClientRate(int client) {
    double rate = std::clamp(InfoNumber(TheEngine().clients[client], "rate", 30000), 1000, 100000);
    const float maxRate = CvarValue("sv_maxrate"), minRate = CvarValue("sv_minrate");
    if (maxRate > 0.0f) rate = std::min(rate, static_cast<double>(maxRate));
    if (minRate > 0.0f) rate = std::max(rate, static_cast<double>(minRate));
    if (CvarValue("sv_lan") != 0.0f && CvarValue("sv_lan_rate") > 1000.0f) rate = CvarValue("sv_lan_rate");
    return rate;
}

void BeginSignOn(ClientSlot &slot) {
    slot.inGame = false;
    slot.datagramBytes = 0;
    slot.pluginDatagramBytes = 0;
    slot.datagramOverflowed = false;
    slot.reliableBytes = 0;
}

void SendPackets() {
    ServerState &sv = TheServer();
    std::vector<int> dropped;
    for (int client = 1; client <= TheEngine().globals.maxClients; ++client) {
        ClientSlot &slot = TheEngine().clients[client];
        if (!slot.connected || !PacketDue(client)) continue;
        Packet packet = BuildPacket(sv, client);
        // The game's UpdateClientData may have dropped the client.
        if (!slot.connected) continue;
        // The reliable buffer goes out once the last payload is acknowledged: every client of
        // the sandbox acknowledges by its next packet, as the local client does.
        if (slot.reliableUnacknowledged && slot.acknowledgedByFrame <= TheEngine().frameNumber)
            slot.reliableUnacknowledged = false;
        if (slot.reliableOverflowed) {
            dropped.push_back(client);
        } else if (!slot.reliableUnacknowledged && slot.reliableBytes > 0) {
            packet.reliableBytes = slot.reliableBytes;
            packet.bytes += slot.reliableBytes;
            slot.reliableBytes = 0;
            slot.reliableUnacknowledged = true;
            slot.acknowledgedByFrame = TheEngine().frameNumber + 1;
        }
        // Each packet pushes the clear time on by its bytes and the headers at the client's rate.
        if (slot.address != "loopback")
            slot.clearTime = std::max(slot.clearTime, TheEngine().realtime) +
                             (packet.bytes + kPacketHeaderBytes) / ClientRate(client);
        slot.sentPacket = true;
        slot.lastPacketTime = TheEngine().realtime;
        sv.recorder.SentPacket(packet);
        SendFixedAngles(client);
    }
    for (int client : dropped) {
        sv.Print("Dropped " + ClientName(client) + " from server\nReason:  Reliable channel overflowed\n");
        DropClient(sv.Edict(client));
    }
}

void FillGameCallSlots(enginefuncs_t *t) { t->pfnMessageBegin = GameMessageBegin; }

void FillMessageSlots(enginefuncs_t *t) {
    t->pfnMessageBegin = MessageBegin;
    t->pfnMessageEnd = MessageEnd;
    t->pfnWriteByte = WriteByte;
    t->pfnWriteChar = WriteChar;
    t->pfnWriteShort = WriteShort;
    t->pfnWriteLong = WriteLong;
    t->pfnWriteAngle = WriteAngle;
    t->pfnWriteCoord = WriteCoord;
    t->pfnWriteString = WriteString;
    t->pfnWriteEntity = WriteEntity;
    t->pfnClientPrintf = ClientPrintf;
}

const UserMessage *ServerState::UserMessageOf(int id) const {
    // Compared before subtracting: any int may arrive, INT_MIN included.
    if (id < FIRST_USER_MSG || id - FIRST_USER_MSG >= static_cast<int>(TheEngine().userMessages.size())) return nullptr;
    return &TheEngine().userMessages[id - FIRST_USER_MSG];
}

int ServerState::UserMsgId(const std::string &name) const {
    for (size_t i = 0; i < TheEngine().userMessages.size(); ++i)
        if (TheEngine().userMessages[i].name == name) return FIRST_USER_MSG + static_cast<int>(i);
    return 0;
}

}  // namespace sandbox
