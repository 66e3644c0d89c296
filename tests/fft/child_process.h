// Runs code or a program in a child process and collects what it wrote, for
// the behaviours that end the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quelvane::testing {

struct ChildOutcome {
    bool exited = false;  // false if the child was killed by a signal
    int status = -1;      // the exit status when exited
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// Runs body in a forked child with standard output and error captured. If
// body returns, the child exits with status 0 through the normal exit.
ChildOutcome RunInChild(const std::function<void()>& body);

// Runs the program with the arguments, feeding input on standard input.
ChildOutcome RunProgram(const std::string& path, const std::vector<std::string>& args, const std::string& input);

}  // namespace quelvane::testing
