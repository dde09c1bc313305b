// The local player's outbox: the plugin's own chat lines and beams, kept within a budget of each
// packet the engine sends that client (kPacketBudget) and within half the client's rate, in the
// order they were made; what cannot wait is reported, never lost without a word. Why and how it
// counts (the engine's datagram, packets, the windows before the first UpdateClientData):
// docs/outbox.md.
#pragma once

#include "../../sdk/sdk.h"

// A beam's values after its two points and its sprite: the starting frame, the frame rate in
// tenths, then the look (life, width, noise, red, green, blue, brightness, speed); each goes to
// the byte writer unchanged. The beam layer makes them from its named styles.
struct BeamWire {
    int iBytes[10];
};

constexpr int kPacketBudget = 1000;   // the plugin's bytes in any one packet to the local player
constexpr int kImmediateBytes = 200;  // bytes sent at once (nothing waiting) in one window
constexpr int kBeamWireSize = 26;     // a TE_BEAMPOINTS message: type byte and 25 bytes of data
constexpr int kChatWireOverhead = 4;  // a SayText message: type, length, entity byte, terminator

constexpr int kBeamQueueSlots = 16384;  // beams waiting (a thousand entities' boxes and eyes)
constexpr int kChatQueueSlots = 512;    // chat lines waiting
constexpr int kChatQueueText = 32768;   // bytes of their text (64 a line)

// One TE_BEAMPOINTS beam to the local player, which the caller found valid: sent now, or queued
// behind what waits. The values are kept by address until the beam is sent: a named style's.
void PostBeam(Vector vecStart, Vector vecEnd, const BeamWire &wire);
// A chat line (the SayText message iSayText) to the local player, which the caller found
// in the game: sent now, queued, or, when the queue has no room for it, printed on the server console.
void PostChatLine(int iSayText, const char *text);

// The game DLL's own message is open between its begin and end (seen by the message hooks);
// nothing of the outbox's may start inside it.
void NoteGameMessageOpen(bool bOpen);
bool IsGameMessageOpen();

// StartFrame: ends the window, sends what waits within the budget, reports the runs that found
// the queue full.
void DrainOutbox();
// UpdateClientData: the engine builds a packet for this client; for the local player, the
// bytes sent so far are in it and a new count begins.
void NotePacket(const edict_t *pClient);
// A new local player: its packets are not yet seen; a loopback one is never held by its rate.
void StartPacing(bool bLoopbackClient);
// Empties the queue without sending, saying why ("the local client left").
void DiscardOutbox(const char *szReason);
