// Loading a shared library and looking up its names, as a host does on each platform.
#pragma once

#include <string>

namespace sandbox {

void *OpenLibrary(const std::string &path, std::string *error);
void *LibrarySymbol(void *handle, const char *name);
void CloseLibrary(void *handle);
// Whether the library at this path is still mapped in the process (after its close).
bool LibraryResident(const std::string &path);

}  // namespace sandbox
