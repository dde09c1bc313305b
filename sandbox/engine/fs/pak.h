// PAK archives in the classic format: "PACK", then the directory's offset and length (int32,
// little-endian); the directory is a run of 64-byte entries, each a 56-byte name (ended by a
// zero byte inside it) and the file's offset and length (int32, little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

constexpr int kPakNameSize = 56;
constexpr int kPakEntrySize = 64;
constexpr int kPakHeaderSize = 12;

struct PakEntry {
    std::string name;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// One file to pack: its name in the archive and its bytes.
struct PakFile {
    std::string name;
    std::string data;
};

// The bytes of an archive holding the files in the given order: header, file data, directory.
// False (with the reason) when a name is empty or does not fit 55 characters.
bool BuildPak(const std::vector<PakFile> &files, std::string *archive, std::string *error);
bool WritePak(const std::string &path, const std::vector<PakFile> &files, std::string *error = nullptr);

// Reads an archive's directory. False (with the reason) when the file is not a well-formed
// archive: wrong magic, a directory or an entry outside the file, a name without its end.
bool ReadPakDirectory(const std::string &path, std::vector<PakEntry> *entries, std::string *error);

}  // namespace sandbox
