/*
 * Wraps the platform's dynamic loader, LoadLibrary on Windows and dlopen elsewhere, behind one set
 * of functions. OpenLibrary's handle serves LibrarySymbol and CloseLibrary; when it is null the
 * error text is set, otherwise that text is left untouched.
 */
#include "loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sandbox {

#if defined(_WIN32)
// The error is given as the system words it, after its number.
void *OpenLibrary(const std::string &path, std::string *error) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) {
        // Read before any other system call can overwrite it.
        DWORD code = GetLastError();
        // Starts empty, so a code the system has no words for is reported by number alone.
        char text[256] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof(text),
                       nullptr);
        std::string words(text);
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
            words.pop_back();
        *error = "LoadLibrary failed with error " + std::to_string(code);
        if (!words.empty()) *error += " (" + words + ")";
    }
    return reinterpret_cast<void *>(h);
}
void *LibrarySymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
bool LibraryResident(const std::string &path) { return GetModuleHandleA(path.c_str()) != nullptr; }
#else
// Immediate binding and local symbols, as a Linux host opens a plugin.
void *OpenLibrary(const std::string &path, std::string *error) {
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) *error = dlerror();
    return h;
}
void *LibrarySymbol(void *handle, const char *name) { return dlsym(handle, name); }
void CloseLibrary(void *handle) { dlclose(handle); }
bool LibraryResident(const std::string &path) {
    // RTLD_NOLOAD yields a handle only for a library already loaded, but it adds a reference,
    // which must be dropped or the query would keep the library mapped.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}
#endif

}  // namespace sandbox
