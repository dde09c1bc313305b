// The local player's outbox: the plugin's own chat lines and beams, kept within a budget of each
// packet the engine sends that client, and within a share of the client's rate, in the order
// they were made.
//
// The engine gathers every unreliable message to a client in its datagram (4000 bytes) from one
// of its packets to the next, and drops the whole datagram, the game's own messages among them,
// past that; a packet that cannot fit the datagram after the client data and entity updates
// (on a crowded map 1000-2000 bytes) leaves it out whole. A loopback client gets a packet at the
// end of every frame; any other one (a game on the server's own machine, "127.0.0.1:27005") only
// at its update interval and as its rate allows, so many frames may gather in one datagram.
//
// The engine asks the game for the client's data (UpdateClientData) once for each packet it
// builds, just before it writes the datagram into it; the plugin sees that call. So the outbox
// counts its bytes to the local player since that player's last packet and keeps them within
// kPacketBudget, however many frames lie between packets (a choked frame builds no packet: the
// count keeps growing and nothing more goes out until the next packet). What waits goes out at
// the next StartFrame with room. For a client that is not loopback it also keeps within half
// the rate the engine computes for the client: a share that fills at that speed and holds at
// most kPacketBudget bytes, so the game's own traffic keeps the other half.
//
// Until UpdateClientData has been seen for the local player (a bot as the "local player" never
// gets a packet; the engine throws its messages away) the outbox counts in windows from one
// StartFrame to the next, as for a packet every frame:
// - an immediate send (made while nothing waits) counts towards its window, at most
//   kImmediateBytes a window;
// - the StartFrame drain sends what waits, in order, within kPacketBudget less the previous
//   window's immediate bytes (so at least kPacketBudget - kImmediateBytes while anything waits);
// - an immediate send must also fit within kPacketBudget less the previous window's immediate
//   bytes, less what this window's drain sent.
// Sends of one window may land in the packet before its end or after it, so one packet holds
// at most the previous window's immediate bytes, one drain and the immediate bytes of the window
// after it, which the rules keep within kPacketBudget. Sizes are the engine's wire sizes.
//
// While the local player signs on (from its ClientConnect to the end of its ClientPutInServer,
// and at a map change until it is put in again) the engine would throw away whatever it is sent:
// nothing goes out, and beams wait for it (HudPrintf's lines go to the server console then).
//
// What cannot wait in the queue is not lost without a word: a chat line goes to the server
// console (its log line was written when it was made), a beam is counted, and each such run is
// reported in one console line at the next StartFrame. When the local client leaves or the map
// changes, the queue empties without sending, and says so in one line.
#pragma once

#include "../host/host.h"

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
