// The bottom of the output: ConsolePrintf (the server console), the log file every output
// routine appends its text to, tagged, and the refusal of a command that needs the local
// client. HudPrintf, the route to the local player's chat area, is above the outbox (hud.h).
#pragma once

#if defined(__GNUC__)
#define QUORBEX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QUORBEX_PRINTF(fmt, args)
#endif

constexpr int kOutputBufferSize = 1024;  // 1023 characters of text and the terminator

void ConsolePrintf(const char *fmt, ...) QUORBEX_PRINTF(1, 2);

// Appends the tag and the text to the log file when logfile names one; a path that cannot be
// opened is reported once, on the server console.
void AppendToLog(const char *tag, const char *text);

// True when the local client is present; otherwise prints the refusal line naming the command.
bool RequireLocalClient();
