// A script's expectations, checked against the output of the line that follows them.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "scripts.h"

namespace sandbox::console {

bool Expectations::Take(const std::string &line, int number) {
    for (const char *word : {"expect ", "expect-no "}) {
        // The space ending "expect " keeps it from matching an "expect-no" line, so the order of
        // the two words does not matter. A length of 7 means the text must show, 10 that it must
        // not.
        const size_t n = std::strlen(word);
        if (line.compare(0, n, word) != 0) continue;
        pending.push_back({n == 7, line.substr(n), number});
        return true;
    }
    return false;
}
void Expectations::Run(const std::string &line, const std::function<void()> &run) {
    // Text still buffered from earlier lines has to go out first, or it would land in the caught
    // file and be checked as this line's output.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE *caught = std::fopen(file.c_str(), "w+b");
    const int out = dup(1), err = dup(2);
    if (caught) {
        // Both descriptors share one open file and so one offset, which keeps output and errors in
        // the order written.
        dup2(fileno(caught), 1);
        dup2(fileno(caught), 2);
    }
    run();
    // Flushed while the descriptors still point at the file; later, the rest would miss the check.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    std::string text;
    if (caught) {
        std::rewind(caught);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), caught)) > 0;) text.append(buffer, n);
        std::fclose(caught);
        std::remove(file.c_str());
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    for (const Pending &p : pending)
        if ((text.find(p.text) != std::string::npos) != p.present) {
            ++failed;
            std::fprintf(stderr, "[EXPECT] line %d: the output of \"%s\" %s \"%s\"\n", p.line, line.c_str(),
                         p.present ? "does not show" : "shows", p.text.c_str());
        }
    // Expectations hold for one line only.
    pending.clear();
}
void Expectations::End() {
    for (const Pending &p : pending) {
        ++failed;
        std::fprintf(stderr, "[EXPECT] line %d: no line follows \"expect%s %s\"\n", p.line, p.present ? "" : "-no",
                     p.text.c_str());
    }
    pending.clear();
}

}  // namespace sandbox::console
