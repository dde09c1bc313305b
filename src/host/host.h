// Everything of the platform in one include.
#pragma once

#include "constants.h"
#include "dllfuncs.h"
#include "enginefuncs.h"
#include "metamod.h"
#include "newer.h"
#include "records.h"
#include "types.h"
