// The engine's public face: the records of it others read (a client's slot, a command, a user
// message) and the Engine itself, whose state only the engine's own files see (engine/state.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../sdk/current.h"

namespace sandbox {

// What a simulated client's commands say, one a frame, kept until changed: its view angles,
// its forward, side and up speeds and its buttons (IN_JUMP, IN_DUCK...); an impulse goes with
// the next command only, as a client sends one for a key pressed.
struct ClientCommandSettings {
    float viewangles[3] = {0.0f, 0.0f, 0.0f};
    float forwardmove = 0.0f, sidemove = 0.0f, upmove = 0.0f;
    unsigned short buttons = 0;
    unsigned char impulse = 0;
};

struct ClientSlot {
    bool connected = false;
    bool fakeClient = false;  // a bot: no packets, messages to it thrown away, dropped at a map change
    // Put in the server (the end of its ClientPutInServer): until then, from its ClientConnect on
    // and again from a level's end, a real client hears nothing and gets no packets.
    bool inGame = false;
    std::string address;
    std::string info;  // the info key buffer, "\key\value..."
    // The client's network buffers, in wire bytes: the datagram (unreliable), which gathers from
    // one of its packets to the next, and the reliable buffer, which waits while the last
    // reliable payload sent is unacknowledged.
    int datagramBytes = 0;
    int pluginDatagramBytes = 0;  // of the datagram, what did not come through the game's table
    bool datagramOverflowed = false;
    int reliableBytes = 0;
    bool reliableOverflowed = false;
    bool reliableUnacknowledged = false;
    int acknowledgedByFrame = 0;
    // Packets: the client data and entity updates each packet carries before the datagram (a
    // stated number, as a crowded map's), when the last one went, the rate's clear time, and
    // the frames choked by the rate.
    int entityBytes = 0;
    bool sentPacket = false;
    double lastPacketTime = 0.0;
    double clearTime = 0.0;
    int chokes = 0;
    ClientCommandSettings commands;  // what its commands say (a bot's come from its plugin)
    double commandTime = 0.0;        // the time its commands have reached
};

// The engine's network limits, in wire bytes.
constexpr int kDatagramSize = 4000;
constexpr int kReliableSize = 3990;
constexpr int kPacketSize = 4000;       // time, client data, entity updates and datagram
constexpr int kPacketTimeBytes = 5;     // the time at the head of every packet
constexpr int kPacketHeaderBytes = 28;  // the UDP and IP headers, counted against the rate

struct CommandEntry {
    const char *name;  // kept as given: the registrant's text
    void (*function)();
};

struct UserMessage {
    std::string name;
    int size;
};

struct EngineState;

// The engine: the entities, strings, variables and commands, messages, clients and files. Its
// table is plain C functions, which reach the one engine's state through TheEngine().
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

private:
    friend EngineState &TheEngine();
    std::unique_ptr<EngineState> state_;
};

}  // namespace sandbox
