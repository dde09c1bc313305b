// Reading and writing PAK archives.
#include "pak.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace sandbox {

namespace {

// The lowest byte goes first whatever the host's byte order: 0x0102 is appended as 02 01 00 00.
void PutInt32(std::string *out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The bytes pass through int32_t so that a set top bit reads as negative (FF FF FF FF gives -1)
// and the range checks can refuse it. The 64-bit result lets callers add two such values without
// overflow.
int64_t GetInt32(const unsigned char *p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(u);
}

// Gives false so that a caller can record the reason and return in one statement; error may be
// null.
bool Fail(std::string *error, const std::string &reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

// Lays out the header, then the files' data in the order given, then the directory. On failure
// *archive keeps its old content.
bool BuildPak(const std::vector<PakFile> &files, std::string *archive, std::string *error) {
    std::string out = "PACK";
    std::string directory;
    size_t dataSize = 0;
    for (const PakFile &f : files) dataSize += f.data.size();
    // The directory's place must be known before any data is appended, as the header comes first.
    // Two files of 5 and 3 bytes put the data at 12 and 17 and the directory at 20, with a length
    // of 128.
    const size_t dirOffset = kPakHeaderSize + dataSize;
    const size_t dirLength = files.size() * kPakEntrySize;
    // This bound also keeps each offset and size below within a signed 32-bit field, so the casts
    // lose nothing.
    if (dirOffset + dirLength > 0x7FFFFFFF) return Fail(error, "archive larger than 2 GiB");
    PutInt32(&out, static_cast<uint32_t>(dirOffset));
    PutInt32(&out, static_cast<uint32_t>(dirLength));
    size_t offset = kPakHeaderSize;
    for (const PakFile &f : files) {
        // A name as long as the field is refused too, as the reader needs a zero byte inside it.
        if (f.name.empty() || f.name.size() >= static_cast<size_t>(kPakNameSize))
            return Fail(error, "name does not fit an entry: \"" + f.name + "\"");
        if (f.name.find('\0') != std::string::npos) return Fail(error, "name holds a zero byte");
        char name[kPakNameSize] = {};
        std::memcpy(name, f.name.data(), f.name.size());
        directory.append(name, sizeof(name));
        PutInt32(&directory, static_cast<uint32_t>(offset));
        PutInt32(&directory, static_cast<uint32_t>(f.data.size()));
        out += f.data;
        offset += f.data.size();
    }
    out += directory;
    *archive = std::move(out);
    return true;
}

// The archive is built before the file is opened, so a failed build leaves an existing file at
// path untouched.
bool WritePak(const std::string &path, const std::vector<PakFile> &files, std::string *error) {
    std::string archive;
    if (!BuildPak(files, &archive, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    // Closing flushes what is still buffered, so the test after it also catches a late write
    // error, as well as a failed open.
    out.close();
    if (!out) return Fail(error, "cannot write " + path);
    return true;
}

// An empty directory is valid and gives no entries. When a later entry is bad, those before it
// stay in the list, so it counts only when the result is true.
bool ReadPakDirectory(const std::string &path, std::vector<PakEntry> *entries, std::string *error) {
    entries->clear();
    // Opened at its end, so that tellg gives the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return Fail(error, "cannot open");
    const int64_t fileSize = static_cast<int64_t>(in.tellg());
    unsigned char header[kPakHeaderSize];
    in.seekg(0);
    if (fileSize < kPakHeaderSize || !in.read(reinterpret_cast<char *>(header), sizeof(header)))
        return Fail(error, "shorter than a header");
    if (std::memcmp(header, "PACK", 4) != 0) return Fail(error, "not a packfile (no \"PACK\" magic)");
    const int64_t dirOffset = GetInt32(header + 4);
    const int64_t dirLength = GetInt32(header + 8);
    if (dirOffset < kPakHeaderSize || dirLength < 0 || dirOffset + dirLength > fileSize)
        return Fail(error, "directory lies outside the file");
    if (dirLength % kPakEntrySize != 0) return Fail(error, "directory length is not a multiple of 64");
    std::string directory(static_cast<size_t>(dirLength), '\0');
    in.seekg(dirOffset);
    if (!in.read(&directory[0], dirLength)) return Fail(error, "cannot read the directory");
    for (int64_t at = 0; at < dirLength; at += kPakEntrySize) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(directory.data()) + at;
        // The search stops at the name field's end, so an unterminated name can't run on into the
        // offset and length. Bytes after the first zero are ignored.
        const void *end = std::memchr(p, '\0', kPakNameSize);
        if (end == nullptr) return Fail(error, "entry name without its end");
        PakEntry e;
        e.name.assign(reinterpret_cast<const char *>(p), static_cast<const unsigned char *>(end) - p);
        const int64_t offset = GetInt32(p + kPakNameSize);
        const int64_t length = GetInt32(p + kPakNameSize + 4);
        // An entry may end exactly at the file's end.
        if (offset < 0 || length < 0 || offset + length > fileSize)
            return Fail(error, "entry \"" + e.name + "\" lies outside the file");
        e.offset = static_cast<uint32_t>(offset);
        e.length = static_cast<uint32_t>(length);
        entries->push_back(std::move(e));
    }
    return true;
}

}  // namespace sandbox
