// A script's expectations: "expect TEXT" and "expect-no TEXT" lines say what the output of the
// next line must show, or must not. That line's output (standard output and error, in order) is
// caught in a file, then shown on standard output and checked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sandbox::console {

struct Expectations {
    struct Pending {
        bool present;
        std::string text;
        int line;
    };
    std::vector<Pending> pending;
    int failed = 0;
    std::string file;  // where a line's output is caught

    // Takes an expect line; false for any other line.
    bool Take(const std::string &line, int number);
    // Runs the line with its output caught, shows the output and checks it.
    void Run(const std::string &line, const std::function<void()> &run);
    // Expectations with no line after them fail.
    void End();
};

}  // namespace sandbox::console
