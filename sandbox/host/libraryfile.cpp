// A plugin file's kind from its header: ELF (its class, 32 or 64 bits) on Linux, PE (its
// machine) on Windows.
#include "libraryfile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace sandbox {

namespace {

constexpr int kOwnBits = sizeof(void *) * 8;

// The word size a library is built for, 0 when the header is not a library's.
int LibraryBits(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[512] = {};
    in.read(reinterpret_cast<char *>(head), sizeof(head));
    const size_t got = static_cast<size_t>(in.gcount());
#if defined(_WIN32)
    if (got < 64 || head[0] != 'M' || head[1] != 'Z') return 0;
    const uint32_t pe = head[0x3c] | head[0x3d] << 8 | head[0x3e] << 16 | static_cast<uint32_t>(head[0x3f]) << 24;
    if (pe + 6 > got || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0) return 0;
    const unsigned machine = head[pe + 4] | head[pe + 5] << 8;
    return machine == 0x8664 ? 64 : machine == 0x14c ? 32 : 0;
#else
    if (got < 20 || head[0] != 0x7f || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return 0;
    return head[4] == 2 ? 64 : head[4] == 1 ? 32 : 0;
#endif
}

}  // namespace

std::string LibraryFileProblem(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "is a folder, not a plugin library";
    if (!fs::exists(path, ec)) return "";
    const int bits = LibraryBits(path);
    if (bits == 0) return "is not a shared library";
    if (bits == kOwnBits) return "";
#if defined(_WIN32)
    return "is built for " + std::to_string(bits) + "-bit; build it as a 32-bit DLL (i686) for this sandbox";
#else
    if (bits == 64) return "is built for 64-bit; build it with -m32 or use the native sandbox";
    return "is built for 32-bit; load it in the i386 sandbox (build/i386/quorbex-sandbox)";
#endif
}

}  // namespace sandbox
