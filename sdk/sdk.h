// The platform as the plugin knows it, in one include: the records, the engine and game tables
// and the host's, at the sizes Quorbex is built against. A host of other plugins adds current.h.
#pragma once

#include "constants.h"
#include "dllfuncs.h"
#include "enginefuncs.h"
#include "metamod.h"
#include "records.h"
#include "types.h"
