// listent: not built yet.
#include "../frame/handlers.h"

void CmdListent() {}
