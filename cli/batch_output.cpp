/*
 * Results go to standard output, and notes and errors to stderr. Every write clears the progress
 * line first and draws it again after, so the two never mix on the terminal.
 */
#include "batch_output.h"

#include "standard_output.h"

namespace quelvane::cli {

void BatchOutput::result(std::string_view text)
{
    // Empty text returns before touching the progress line.
    if (text.empty()) return;
    progress_.clear();
    WriteToStandardOutput(text);
    progress_.draw();
}

void BatchOutput::note(std::string_view name, std::string_view text)
{
    progress_.clear();
    std::string line = "quelvane: ";
    line.append(name).append(": ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    progress_.draw();
}

void BatchOutput::error(std::string_view name, std::string_view reason)
{
    // Nothing resets this, so one failed file makes exitStatus 1.
    failed_ = true;
    progress_.clear();
    std::string line = "quelvane: ";
    line.append(name).append(": ").append(reason).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    progress_.draw();
}

}  // namespace quelvane::cli
