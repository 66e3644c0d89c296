// quelvane: whether audio files are what they claim (how far up the spectrum
// their audio reaches, and what its edge says), and spectrograms people can read.
#include <cstdio>
#include <exception>
#include <new>

#include "interrupt.h"
#include "options.h"
#include "standard_output.h"

namespace {

using namespace quelvane::cli;

// The first four alternatives are tested in turn; whatever is left must be PictureOptions, the
// variant's fifth, so std::get cannot fail here.
int RunCommand(const Command& command)
{
    if (const auto* cutoff = std::get_if<CutoffOptions>(&command)) return RunCutoffCommand(*cutoff);
    if (const auto* frames = std::get_if<FramesOptions>(&command)) return RunFramesCommand(*frames);
    if (const auto* scan = std::get_if<ScanOptions>(&command)) return RunScanCommand(*scan);
    if (const auto* report = std::get_if<ReportOptions>(&command)) return RunReportCommand(*report);
    return RunPictureCommand(std::get<PictureOptions>(command));
}

}  // namespace

int main(int argc, char** argv)
{
    ReportClosedPipesAsErrors();
    RemoveSavesInProgressWhenInterrupted();
    // Stays 1 when an exception leaves the try before a command has returned a status.
    int status = 1;
    try {
        const auto parsed = ParseCommandLine(argc, argv);
        // An int means stop at once; returning here also skips CloseStandardOutput.
        if (const int* parseStatus = std::get_if<int>(&parsed)) return *parseStatus;
        status = RunCommand(std::get<Command>(parsed));
        // Closing inside the try lets a failure it throws be caught by the handlers below.
        CloseStandardOutput();
    } catch (const StandardOutputFailed& failure) {
        status = ReportStandardOutputFailure(failure);
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught before std::exception, from which it derives, so it gets this fixed
        // message.
        std::fputs("quelvane: out of memory\n", stderr);
        status = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quelvane: %s\n", error.what());
        status = 1;
    }
    return status;
}
