// The two output routines: HudPrintf (the local player's chat area, else the server console)
// and ConsolePrintf (the server console). Both append the text, tagged, to the log file. And
// the refusal of a command that needs the local client.
#pragma once

#if defined(__GNUC__)
#define QUORBEX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QUORBEX_PRINTF(fmt, args)
#endif

// A traced path, kept out of the hook that calls it: the hook itself stays a test and a return,
// with no stack frame, register saves or stack realignment of its own (i386 builds assume a
// 4-byte aligned incoming stack, so any function that makes a call realigns it).
#if defined(__GNUC__)
#define QUORBEX_COLD __attribute__((noinline))
#else
#define QUORBEX_COLD
#endif

constexpr int kOutputBufferSize = 1024;  // 1023 characters of text and the terminator

void HudPrintf(const char *fmt, ...) QUORBEX_PRINTF(1, 2);
void ConsolePrintf(const char *fmt, ...) QUORBEX_PRINTF(1, 2);

// A new map: the game's message ids are asked of the host again.
void ForgetSayTextId();

// The game DLL's own message is open between its begin and end (seen by the message hooks);
// a chat message must not start inside it.
void NoteGameMessageOpen(bool bOpen);
bool IsGameMessageOpen();

// True when the local client is present; otherwise prints the refusal line naming the command.
bool RequireLocalClient();
