// Console lines from the terminal, with line editing, a history kept in a file and completion
// of command and variable names where the build has the line-editing library; from a pipe,
// a file or a build without it, lines are read plainly.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace sbc {

class LineInput {
public:
    using Names = std::function<std::vector<std::string>()>;
    // terminal: in is the terminal (standard input); then the prompt is shown.
    LineInput(std::istream &in, bool terminal, const std::string &historyFile, Names names);
    ~LineInput();
    LineInput(const LineInput &) = delete;
    LineInput &operator=(const LineInput &) = delete;
    // The next line without its line end; false at the end of the input.
    bool Read(const char *prompt, std::string *line);

private:
    std::istream &in_;
    bool terminal_;
    bool editing_ = false;
    std::string historyFile_;
    std::string last_;
};

}  // namespace sbc
