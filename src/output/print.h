// The bottom of the output: ConsolePrintf (the server console), the log file every output
// routine appends its text to, tagged, and the refusal of a command that needs the local
// client. HudPrintf, the route to the local player's chat area, is above the outbox (hud.h).
#pragma once

#include <cstdarg>

#include "numbers.h"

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

void ConsolePrintf(const char *fmt, ...) QUORBEX_PRINTF(1, 2);

// A console line built piece by piece, for the lines printed once an entity or a field, which
// printf's formatting would make costly: ConsoleLine() starts it in the console's buffer, and
// PrintConsoleLine() cuts it as FormatLine cuts a long text, then prints and logs it as
// ConsolePrintf does.
TextWriter ConsoleLine();
void PrintConsoleLine(const TextWriter &line);

// Formats into the buffer: a text over 1023 characters is cut between UTF-8 characters to at
// most 1022 and ends with a line end, so that it never runs into the next line.
void FormatLine(char (&szBuffer)[kOutputBufferSize], const char *fmt, va_list args);
// Formats a text the host ends with a line end of its own (its console and log lines): at most
// 1022 characters, cut between UTF-8 characters, so that the host's line keeps to 1023.
void FormatHostText(char (&szBuffer)[kOutputBufferSize], const char *fmt, va_list args);

// Appends the tag and the text to the log file when logfile names one; a path that cannot be
// opened or written is reported once, on the server console.
void AppendToLog(const char *tag, const char *text);

// Text that came from outside the plugin (an entity's texts, a player's name or address, a
// map's key values, a message's string field) made fit for one line: each control character
// (below 0x20, and 0x7f) as an escape such as \x0d, so that a line end, a carriage return or
// an ESC in it neither ends nor breaks the line, nor reaches the operator's terminal raw; other
// bytes, UTF-8 among them, stand as themselves. A text longer than iLimit characters (once
// escaped) is cut before the first character or escape that would not fit. A null text gives
// "(null)". The result is the text itself when it needs no change, else one of
// kPrintableSlots static buffers taken in turn: one line may use that many at once.
constexpr int kPrintableSlots = 8;
const char *Printable(const char *sz, int iLimit = kOutputBufferSize - 1);

// True when the local client is present; otherwise prints the refusal line naming the command.
bool RequireLocalClient();
