// printent: not built yet.
#include "../frame/handlers.h"

void CmdPrintent() {}
