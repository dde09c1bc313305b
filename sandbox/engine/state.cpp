// The one engine.
#include "state.h"

namespace sandbox {

namespace {
Engine *g_engine = nullptr;
}

Engine::Engine() : state_(new EngineState) { g_engine = this; }

Engine::~Engine() {
    // The newest Engine holds the pointer, so an older one's end leaves it alone.
    if (g_engine == this) g_engine = nullptr;
}

EngineState &TheEngine() { return *g_engine->state_; }

}  // namespace sandbox
