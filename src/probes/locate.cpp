// locate and teleport: the local-client test is in place; the moves are not built yet.
#include "../frame/handlers.h"
#include "../output/localstate.h"

void CmdLocate() {
    if (!RequireLocalClient()) return;
}

void CmdTeleport() {
    if (!RequireLocalClient()) return;
}
