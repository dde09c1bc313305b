// extract: not built yet.
#include "../frame/handlers.h"

void CmdExtract() {}
