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

// The library's completion calls are plain C functions: they reach the completer and its
// answer through these.
LineInput::Completer g_complete;
std::vector<std::string> g_matches;

#if defined(QUORBEX_LINE_EDITING)
// Gives the matches one by one, as the library asks for them.
char *NextMatch(const char *, int state) {
    static size_t next;
    if (state == 0) next = 0;
    return next < g_matches.size() ? strdup(g_matches[next++].c_str()) : nullptr;
}

char **Complete(const char *text, int start, int) {
    rl_attempted_completion_over = 1;  // no completion of the library's own
    g_matches = g_complete(rl_line_buffer ? rl_line_buffer : "", static_cast<size_t>(start), text);
    // A lone folder is not closed by a blank: its files come next.
    rl_completion_append_character = g_matches.size() == 1 && g_matches[0].back() == '/' ? '\0' : ' ';
    return g_matches.empty() ? nullptr : rl_completion_matches(text, NextMatch);
}
#endif

}  // namespace

LineInput::LineInput(std::istream &in, bool terminal, const std::string &historyFile, Completer complete)
    : in_(in), terminal_(terminal), historyFile_(historyFile) {
#if defined(QUORBEX_LINE_EDITING)
    if (terminal_) {
        editing_ = true;
        g_complete = std::move(complete);
        rl_readline_name = const_cast<char *>("quorbex-sandbox");
        rl_attempted_completion_function = Complete;
        using_history();
        stifle_history(kHistoryLines);
        if (!historyFile_.empty()) read_history(historyFile_.c_str());
    }
#else
    (void)complete;
#endif
}

LineInput::~LineInput() {
#if defined(QUORBEX_LINE_EDITING)
    if (editing_) g_complete = nullptr;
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
