// The call the host is making into a plugin, kept where a crash handler can read it, and the
// handler itself: a fatal signal (or, on Windows, an unhandled exception) while the sandbox runs
// is a named fault, never a silent end.
#pragma once

namespace sandbox {

// The plugin and the call the host is in: its entry point, its hooked slot or its command. The
// host points the marker at one of these around each call into a plugin and puts the outer one
// back after it: two stores a call, nothing formatted.
struct PluginCall {
    const char *plugin;  // the plugin's name, or its library's file name before its record is read
    const char *call;
};
extern const PluginCall *volatile g_pluginCall;

class InPluginCall {
public:
    InPluginCall(const char *plugin, const char *call) : mark_{plugin, call}, outer_(g_pluginCall) {
        g_pluginCall = &mark_;
    }
    ~InPluginCall() { g_pluginCall = outer_; }
    InPluginCall(const InPluginCall &) = delete;
    InPluginCall &operator=(const InPluginCall &) = delete;

private:
    PluginCall mark_;
    const PluginCall *outer_;
};

}  // namespace sandbox
