// What a file given as a plugin is, read from its first bytes before the system is asked to load
// it: a folder, a file that is no shared library, or a library of the other word size each get
// a line that says so, where the system's own words would not.
#pragma once

#include <string>

namespace sandbox {

// Empty when the file may be a library this sandbox can load (a missing file included: the
// loader says so itself); else what the file is, said of it: "is a folder, not a plugin
// library", "is not a shared library", "is built for 64-bit; ...".
std::string LibraryFileProblem(const std::string &path);

}  // namespace sandbox
