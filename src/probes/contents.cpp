// tracetexture and pointcontents: the local-client test is in place; the probes are not built yet.
#include "../frame/handlers.h"
#include "../output/localstate.h"

void CmdTracetexture() {
    if (!RequireLocalClient()) return;
}

void CmdPointcontents() {
    if (!RequireLocalClient()) return;
}
