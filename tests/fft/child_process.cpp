/*
 * Runs work in a forked child whose standard output and error go to temporary files, waits for it,
 * then reads both files back into a ChildOutcome. RunInChild wraps a function so that returning
 * from it ends the child with status 0. RunProgram first writes the input into another temporary
 * file, which becomes the child's standard input, and then replaces the child with the program.
 * All files are opened before the fork so the child inherits them, and the parent reads them only
 * after waitpid.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quelvane::testing {

namespace {

// Temporary files rather than pipes: the child can write any amount without
// the parent reading concurrently.
std::FILE* OpenTemporary()
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        throw std::runtime_error("tmpfile failed");
    }
    return file;
}

std::string ReadAll(std::FILE* file)
{
    std::string text;
    // The child wrote through a duplicate of this descriptor, which shares its offset, so reading
    // must restart from the start; the file is closed afterwards, so each can be read once.
    std::rewind(file);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

template <typename ChildBody>
ChildOutcome Run(std::FILE* input, ChildBody childBody)
{
    std::FILE* out = OpenTemporary();
    std::FILE* err = OpenTemporary();
    // Anything still buffered here would otherwise be written twice, once by
    // each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (input != nullptr) {
            dup2(fileno(input), STDIN_FILENO);
        }
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        childBody();
        // For RunProgram this line is reached only when execv fails, so status 127 marks a program
        // that could not be started.
        _exit(127);  // not reached unless the body falls through
    }
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    ChildOutcome outcome;
    outcome.exited = WIFEXITED(waitStatus);
    // A signal leaves exited false and status at -1.
    outcome.status = outcome.exited ? WEXITSTATUS(waitStatus) : -1;
    outcome.out = ReadAll(out);
    outcome.err = ReadAll(err);
    return outcome;
}

}  // namespace

ChildOutcome RunInChild(const std::function<void()>& body)
{
    return Run(nullptr, [&body] {
        body();
        // exit rather than _exit, so the child's buffered stdio output is flushed into the
        // captured files.
        std::exit(0);
    });
}

ChildOutcome RunProgram(const std::string& path, const std::vector<std::string>& args, const std::string& input)
{
    std::FILE* in = OpenTemporary();
    std::fwrite(input.data(), 1, input.size(), in);
    // Flush so the bytes are in the file before the child reads the descriptor, and rewind because
    // the child shares the offset.
    std::fflush(in);
    std::rewind(in);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    ChildOutcome outcome = Run(in, [&] { execv(path.c_str(), argv.data()); });
    std::fclose(in);
    return outcome;
}

}  // namespace quelvane::testing
