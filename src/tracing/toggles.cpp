// Per-frame god mode and no-clip of the local client. Not built yet.
#include "../frame/handlers.h"

void ObserveStartFrame() {}
