// Observers of the game's network messages. The message traces are not built yet; the hooks
// keep track of whether the game has a message open, which the output routines need.
#include "../frame/handlers.h"
#include "../output/print.h"

void ObserveMessageBegin(int, int, const float *, edict_t *) { NoteGameMessageOpen(true); }
void ObserveMessageEnd() { NoteGameMessageOpen(false); }
void ObserveWriteByte(int) {}
void ObserveWriteChar(int) {}
void ObserveWriteShort(int) {}
void ObserveWriteLong(int) {}
void ObserveWriteAngle(float) {}
void ObserveWriteCoord(float) {}
void ObserveWriteString(const char *) {}
void ObserveWriteEntity(int) {}
