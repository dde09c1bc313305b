// The library's static memory: the sizes of its sections by kind, read from the ELF file the
// host loads, and its largest static objects. (Heap allocations per hooked call and per
// command are counted exactly by tests/alloc_test.cpp, not here.)
#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

namespace {

struct Section {
    std::string name;
    uint32_t type;
    uint64_t flags, size;
};

struct Object {
    std::string name;
    uint64_t size;
    bool bss;
};

template <typename Ehdr, typename Shdr, typename Sym>
void ReadElf(const std::string &bytes, std::vector<Section> *sections, std::vector<Object> *objects) {
    auto at = [&](uint64_t offset, size_t size) {
        if (offset + size > bytes.size()) Fail("memory: the library is not a whole ELF file");
        return bytes.data() + offset;
    };
    Ehdr eh;
    std::memcpy(&eh, at(0, sizeof(eh)), sizeof(eh));
    std::vector<Shdr> sh(eh.e_shnum);
    for (size_t i = 0; i < sh.size(); ++i)
        std::memcpy(&sh[i], at(eh.e_shoff + i * eh.e_shentsize, sizeof(Shdr)), sizeof(Shdr));
    const Shdr &names = sh.at(eh.e_shstrndx);
    for (const Shdr &s : sh)
        sections->push_back({at(names.sh_offset + s.sh_name, 1), s.sh_type, s.sh_flags, s.sh_size});
    for (const Shdr &s : sh) {
        if (s.sh_type != SHT_SYMTAB) continue;
        const Shdr &strings = sh.at(s.sh_link);
        for (uint64_t off = 0; off + sizeof(Sym) <= s.sh_size; off += sizeof(Sym)) {
            Sym sym;
            std::memcpy(&sym, at(s.sh_offset + off, sizeof(Sym)), sizeof(Sym));
            if ((sym.st_info & 0xf) != STT_OBJECT || sym.st_size == 0 || sym.st_shndx >= sh.size()) continue;
            const Shdr &home = sh[sym.st_shndx];
            if (!(home.sh_flags & SHF_WRITE)) continue;
            objects->push_back({at(strings.sh_offset + sym.st_name, 1), sym.st_size, home.sh_type == SHT_NOBITS});
        }
    }
}

std::string Demangled(const std::string &name) {
    int status = 0;
    char *text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string out = (status == 0 && text) ? text : name;
    std::free(text);
    return out;
}

// Kilobytes of the mappings of one file that are resident in this process (/proc/self/smaps:
// a line "START-END PERMS OFFSET DEV INODE PATH" opens each mapping, its "Rss:" line follows).
long ResidentKiB(const std::string &path) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool bOurs = false;
    long kib = 0;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
            bOurs = line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
        } else if (bOurs && line.rfind("Rss:", 0) == 0) {
            kib += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return kib;
}

}  // namespace

void BenchMemory() {
    Heading("6. static memory of the library");
    std::ifstream in(QUORBEX_PLUGIN_PATH, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) Fail("memory: not an ELF file");
    std::vector<Section> sections;
    std::vector<Object> objects;
    if (bytes[EI_CLASS] == ELFCLASS32)
        ReadElf<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(bytes, &sections, &objects);
    else
        ReadElf<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(bytes, &sections, &objects);

    // Sections the loader relocates and then makes read-only (RELRO).
    auto relro = [](const std::string &name) {
        return name.rfind(".data.rel.ro", 0) == 0 || name == ".got" || name == ".dynamic" || name == ".init_array" ||
               name == ".fini_array";
    };
    uint64_t text = 0, rodata = 0, data = 0, relroData = 0, bss = 0;
    for (const Section &s : sections) {
        if (!(s.flags & SHF_ALLOC)) continue;
        if (s.flags & SHF_EXECINSTR)
            text += s.size;
        else if (!(s.flags & SHF_WRITE))
            rodata += s.size;
        else if (s.type == SHT_NOBITS)
            bss += s.size;
        else {
            data += s.size;
            if (relro(s.name)) relroData += s.size;
        }
    }
    Report("memory", "code (executable sections)", static_cast<double>(text), "bytes");
    Report("memory", "read-only data (incl. symbol and relocation tables)", static_cast<double>(rodata), "bytes");
    Report("memory", "data (writable at load, initialised)", static_cast<double>(data), "bytes");
    Report("memory", "  of which read-only after relocation (.data.rel.ro .got ...)", static_cast<double>(relroData),
           "bytes");
    Report("memory", "bss (writable, zeroed)", static_cast<double>(bss), "bytes");
    // What a server pays for the library once it has loaded and attached it, a map runs and the
    // local player is in: its pages made resident, against the size of its file. Zeroed storage
    // that nothing has used (the outbox's rings) stays out of it.
    {
        sandbox::Options options;
        auto server = MakeServer(Variant::Quorbex, options, nullptr);
        if (!server->LoadMapText(GridMap(1, {"monster_bench"}), "memory")) Fail("memory: map did not load");
        if (!server->Connect("Dev", "loopback")) Fail("memory: local client refused");
        server->RunFrames(1);
        const long kib = ResidentKiB(server->Plugin().realPath);
        Report("memory", "resident after load, attach, a map and a frame", static_cast<double>(kib) * 1024.0, "bytes");
        Report("memory", "  the library's file", static_cast<double>(bytes.size()), "bytes",
               "(goal: resident within 64 KB of it)");
        Drain(*server, "memory");
    }
    std::sort(objects.begin(), objects.end(), [](const Object &a, const Object &b) { return a.size > b.size; });
    for (size_t i = 0; i < objects.size() && i < 10; ++i)
        Report("memory", "  " + Demangled(objects[i].name), static_cast<double>(objects[i].size), "bytes",
               objects[i].bss ? "(bss)" : "(data)");
}

}  // namespace bench
