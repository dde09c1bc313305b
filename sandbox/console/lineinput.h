// Console lines from the terminal, with line editing, a history kept in a file and completion
// where the build has the line-editing library; from a pipe, a file or a build without it,
// lines are read plainly.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace sandbox::console {

class LineInput {
public:
    // The words that may stand for the word being typed, given the line and where the word
    // starts in it. A folder's name ends in '/'.
    using Completer =
        std::function<std::vector<std::string>(const std::string &line, size_t start, const std::string &word)>;
    // terminal: in is the terminal (standard input); then the prompt is shown.
    LineInput(std::istream &in, bool terminal, const std::string &historyFile, Completer complete);
    ~LineInput();
    LineInput(const LineInput &) = delete;
    LineInput &operator=(const LineInput &) = delete;
    // While waiting for a line the server runs on: idle runs the frames whose time has come and
    // gives the milliseconds until the next is due. Without it (stepping), Read just waits.
    using Idle = std::function<int()>;
    // The next line without its line end; false at the end of the input.
    bool Read(const char *prompt, std::string *line, const Idle &idle = Idle());
    // Text the server printed while waiting for a line: shown above the prompt, or, once a line
    // is being typed, when it has been entered (now: at once, the line drawn again below it).
    void ShowAbove(const std::string &text, bool now = false);

private:
    bool ReadEdited(const char *prompt, std::string *line, const Idle &idle);
    bool ReadPlain(const char *prompt, std::string *line, const Idle &idle);
    void Remember(const std::string &line);

    std::istream &in_;
    bool terminal_;
    bool editing_ = false;
    bool reading_ = false;  // a line is being typed at the terminal
    bool typed_ = false;    // a key has been pressed for that line
    std::string held_;      // what the server printed since then
    std::string historyFile_;
    std::string last_;
};

}  // namespace sandbox::console
