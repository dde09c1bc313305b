#include "loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace sb {

#if defined(_WIN32)
void *OpenLibrary(const std::string &path, std::string *error) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void *>(h);
}
void *LibrarySymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }
#else
// Immediate binding and local symbols, as a Linux host opens a plugin.
void *OpenLibrary(const std::string &path, std::string *error) {
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) *error = dlerror();
    return h;
}
void *LibrarySymbol(void *handle, const char *name) { return dlsym(handle, name); }
void CloseLibrary(void *handle) { dlclose(handle); }
long ProcessId() { return static_cast<long>(getpid()); }
#endif

}  // namespace sb
