// The two output routines: HudPrintf (the local player's chat area, else the server console)
// and ConsolePrintf (the server console). Both append the text, tagged, to the log file. And
// the refusal of a command that needs the local client.
#pragma once

#if defined(__GNUC__)
#define QUORBEX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QUORBEX_PRINTF(fmt, args)
#endif

constexpr int kOutputBufferSize = 1024;  // 1023 characters of text and the terminator

void HudPrintf(const char *fmt, ...) QUORBEX_PRINTF(1, 2);
void ConsolePrintf(const char *fmt, ...) QUORBEX_PRINTF(1, 2);

// The game DLL's own message is open between its begin and end (seen by the message hooks);
// a chat message must not start inside it.
void NoteGameMessageOpen(bool bOpen);
bool IsGameMessageOpen();

// True when the local client is present; otherwise prints the refusal line naming the command.
bool RequireLocalClient();
