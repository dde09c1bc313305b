// Console lines through libedit's readline interface at a terminal, else read plainly.
#include "lineinput.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#if !defined(_WIN32)
#include <poll.h>
#endif

#if defined(QUORBEX_LINE_EDITING)
#include <editline/readline.h>
#endif

namespace sandbox::console {

namespace {

constexpr int kHistoryLines = 1000;

#if defined(QUORBEX_LINE_EDITING)
// The library takes a typed character only when the locale's character type knows it: in the
// C locale an accented letter is dropped. The user's locale is taken, or, where it is not
// UTF-8, C.UTF-8, as terminals send UTF-8 today. Only the character type: numbers print as
// before.
void UseUtf8Input() {
    const char *chosen = std::setlocale(LC_CTYPE, "");
    const std::string name = chosen ? chosen : "";
    auto isUtf8 = [](std::string text) {
        for (char &ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
    };
    if (isUtf8(name)) return;
    for (const char *fallback : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, fallback)) return;
    std::setlocale(LC_CTYPE, chosen ? chosen : "C");
}
#endif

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
        UseUtf8Input();
        g_complete = std::move(complete);
        rl_readline_name = const_cast<char *>("quorbex-sandbox");
        rl_catch_signals = 0;  // Ctrl-C is the program's own (it stops a run or the frames)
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

namespace {

// Waits up to timeoutMs for standard input to have something to read (a terminal or a pipe).
bool InputReady(int timeoutMs) {
#if defined(_WIN32)
    (void)timeoutMs;
    return true;
#else
    pollfd input{0, POLLIN, 0};
    return poll(&input, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0;  // not when a signal ended the wait
#endif
}

#if defined(QUORBEX_LINE_EDITING)
// The library's callback interface hands over a whole line through a plain C function.
bool g_lineDone = false;
char *g_lineText = nullptr;
void TakeLine(char *text) {
    g_lineDone = true;
    g_lineText = text;
}
#endif

}  // namespace

void LineInput::Remember(const std::string &line) {
#if defined(QUORBEX_LINE_EDITING)
    // Blank lines and repeats of the last line are not kept.
    if (line.find_first_not_of(" \t") == std::string::npos || line == last_) return;
    add_history(line.c_str());
    last_ = line;
    if (!historyFile_.empty()) write_history(historyFile_.c_str());
#else
    (void)line;
#endif
}

bool LineInput::ReadEdited(const char *prompt, std::string *line, const Idle &idle) {
#if defined(QUORBEX_LINE_EDITING)
    std::fflush(stdout);
    char *text = nullptr;
    if (!idle) {
        text = readline(prompt);
    } else {
        // The callback interface, so that frames run while the line is typed.
        g_lineDone = false;
        g_lineText = nullptr;
        rl_callback_handler_install(prompt, TakeLine);
        reading_ = true;
        typed_ = false;
        while (!g_lineDone) {
            if (!InputReady(idle())) continue;
            typed_ = true;
            rl_callback_read_char();
        }
        reading_ = false;
        rl_callback_handler_remove();
        text = g_lineText;
        std::fputs(held_.c_str(), stdout);
        held_.clear();
    }
    if (text == nullptr) return false;
    *line = text;
    std::free(text);
    Remember(*line);
    return true;
#else
    (void)prompt, (void)line, (void)idle;
    return false;
#endif
}

bool LineInput::ReadPlain(const char *prompt, std::string *line, const Idle &idle) {
    if (terminal_) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
    }
    // A line already in the stream's buffer is taken at once; a script file is read as fast
    // as it goes.
    if (idle && &in_ == &std::cin)
        while (in_.rdbuf()->in_avail() <= 0 && !InputReady(idle())) {
        }
    if (!std::getline(in_, *line)) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

bool LineInput::Read(const char *prompt, std::string *line, const Idle &idle) {
    return editing_ ? ReadEdited(prompt, line, idle) : ReadPlain(prompt, line, idle);
}

void LineInput::ShowAbove(const std::string &text, [[maybe_unused]] bool now) {
#if defined(QUORBEX_LINE_EDITING)
    if (reading_) {
        // Above the prompt, which is then drawn again; once a key has been pressed for the line
        // the text waits until the line is entered, so that the typing is never mixed with it.
        if (typed_ && !now) {
            held_ += text;
            return;
        }
        std::fputs("\r\033[K", stdout);
        std::fputs(text.c_str(), stdout);
        rl_forced_update_display();
        std::fflush(stdout);
        return;
    }
#endif
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace sandbox::console
