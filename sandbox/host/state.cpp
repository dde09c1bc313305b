// The one host.
#include "state.h"

namespace sandbox {

namespace {
Host *g_host = nullptr;
}

Host::Host() : state_(new HostState) { g_host = this; }

Host::~Host() {
    // A Host made later has taken the pointer over and must keep it.
    if (g_host == this) g_host = nullptr;
}

HostState &TheHost() { return *g_host->state_; }

}  // namespace sandbox
