// The sandbox's PAK reader with arbitrary archive bytes: the directory is read, and every
// file it names is looked up and lent through the engine, then given back.
#include <fstream>
#include <string>

#include "../sandbox/engine/fs/pak.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sandbox::Server &sv = fuzz::Sv();
    fuzz::BeginInput();
    const std::string path = sv.Settings().gameDirPath + "/pak1.pak";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<long>(size));
    std::vector<sandbox::PakEntry> entries;
    std::string error;
    if (sandbox::ReadPakDirectory(path, &entries, &error)) {
        for (const sandbox::PakEntry &entry : entries) {
            if (entry.offset > size || entry.length > size - entry.offset)
                fuzz::Finding("entry %s lies outside the archive", entry.name.c_str());
            int length = -1;
            std::string name = entry.name;
            byte *buffer = sv.Engine().pfnLoadFileForMe(&name[0], &length);
            if (buffer != nullptr) sv.Engine().pfnFreeFile(buffer);
        }
    } else if (error.empty()) {
        fuzz::Finding("an archive was refused without a reason");
    }
    std::remove(path.c_str());
    fuzz::EndInput();
    return 0;
}
