// search and asearch: the local-client test is in place; the search itself is not built yet.
#include "../frame/handlers.h"
#include "../output/localstate.h"

void CmdSearch() {
    if (!RequireLocalClient()) return;
}

void CmdAsearch() {
    if (!RequireLocalClient()) return;
}
