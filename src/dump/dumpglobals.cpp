// dumpglobals: not built yet.
#include "../frame/handlers.h"

void CmdDumpglobals() {}
