// traceline and tracehull: the local-client test is in place; the traces are not built yet.
#include "../frame/handlers.h"
#include "../output/localstate.h"

void CmdTraceline() {
    if (!RequireLocalClient()) return;
}

void CmdTracehull() {
    if (!RequireLocalClient()) return;
}
