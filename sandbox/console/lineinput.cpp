// Console lines through libedit's readline interface at a terminal, else read plainly.
#include "lineinput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(QUORBEX_LINE_EDITING)
#include <editline/readline.h>
#endif

namespace sbc {

namespace {

constexpr int kHistoryLines = 1000;

LineInput::Names g_names;  // the library's completion calls are plain C functions

#if defined(QUORBEX_LINE_EDITING)
// Gives the names that begin with text one by one, as the library asks for them.
char *NextName(const char *text, int state) {
    static std::vector<std::string> names;
    static size_t next;
    if (state == 0) {
        names = g_names ? g_names() : std::vector<std::string>();
        next = 0;
    }
    const size_t length = std::strlen(text);
    while (next < names.size()) {
        const std::string &name = names[next++];
        if (name.compare(0, length, text) == 0) return strdup(name.c_str());
    }
    return nullptr;
}

// The first word of a line completes to a command or variable name; later words to file names.
char **Complete(const char *text, int start, int) {
    if (start != 0) return nullptr;
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, NextName);
}
#endif

}  // namespace

LineInput::LineInput(std::istream &in, bool terminal, const std::string &historyFile, Names names)
    : in_(in), terminal_(terminal), historyFile_(historyFile) {
#if defined(QUORBEX_LINE_EDITING)
    if (terminal_) {
        editing_ = true;
        g_names = std::move(names);
        rl_readline_name = const_cast<char *>("quorbex-sandbox");
        rl_attempted_completion_function = Complete;
        using_history();
        stifle_history(kHistoryLines);
        if (!historyFile_.empty()) read_history(historyFile_.c_str());
    }
#else
    (void)names;
#endif
}

LineInput::~LineInput() {
#if defined(QUORBEX_LINE_EDITING)
    if (editing_) g_names = nullptr;
#endif
}

bool LineInput::Read(const char *prompt, std::string *line) {
#if defined(QUORBEX_LINE_EDITING)
    if (editing_) {
        std::fflush(stdout);
        char *text = readline(prompt);
        if (text == nullptr) return false;
        *line = text;
        std::free(text);
        // Blank lines and repeats of the last line are not kept.
        if (line->find_first_not_of(" \t") != std::string::npos && *line != last_) {
            add_history(line->c_str());
            last_ = *line;
            if (!historyFile_.empty()) write_history(historyFile_.c_str());
        }
        return true;
    }
#endif
    if (terminal_) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
    }
    if (!std::getline(in_, *line)) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

}  // namespace sbc
