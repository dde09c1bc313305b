// The save data an engine hands the game's pfnSave and pfnRestore. It is opaque to a plugin;
// this is its content as the sandbox's engine and game agree on it: a save writes the entity's
// bytes to pWrite, a restore reads them from pRead, starting at readPos.
#pragma once

#include <cstddef>
#include <vector>

struct SAVERESTOREDATA {
    std::vector<unsigned char> *pWrite = nullptr;
    const std::vector<unsigned char> *pRead = nullptr;
    size_t readPos = 0;
};
