// quelvane: how far up the spectrum the audio of MPEG audio files reaches,
// and their spectrograms.
#include <cstdio>
#include <exception>
#include <new>

#include "options.h"

int main(int argc, char** argv)
{
    using namespace quelvane::cli;
    try {
        const auto parsed = ParseCommandLine(argc, argv);
        if (const int* status = std::get_if<int>(&parsed)) return *status;
        const Command& command = std::get<Command>(parsed);
        if (const auto* cutoff = std::get_if<CutoffOptions>(&command)) return RunCutoffCommand(*cutoff);
        if (const auto* frames = std::get_if<FramesOptions>(&command)) return RunFramesCommand(*frames);
        return RunPictureCommand(std::get<PictureOptions>(command));
    } catch (const std::bad_alloc&) {
        std::fputs("quelvane: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quelvane: %s\n", error.what());
    }
    return 1;
}
