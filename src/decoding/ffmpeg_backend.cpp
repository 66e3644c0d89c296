#include "decoding/ffmpeg_backend.h"

#include <dlfcn.h>
#include <link.h>

#include <vector>

namespace quelvane {

namespace {

struct Loaded {
    const FfmpegBackend* backend = nullptr;
    std::string problem;
};

// The folder of the program or library that this code is part of: the
// tool's own program, or the Python module that carries it.
std::filesystem::path HomeFolder()
{
    Dl_info self{};
    link_map* object = nullptr;
    const bool found = dladdr1(reinterpret_cast<void*>(&LoadFfmpegBackend), &self, reinterpret_cast<void**>(&object),
                               RTLD_DL_LINKMAP) != 0;
    if (!found || object == nullptr) return {};
    // The program itself has no name of its own in the list of loaded
    // objects (and its argv[0] need not be a path).
    std::error_code error;
    const std::filesystem::path file = object->l_name[0] != '\0'
                                           ? std::filesystem::path(object->l_name)
                                           : std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || file.empty()) return {};
    return std::filesystem::weakly_canonical(file, error).parent_path();
}

// Where the module is: beside the build's own programs, the one the build
// made; installed, the one in the library folder of the installation that
// this code was installed with (found from its own place, so that a moved
// installation still finds its module), else where it was installed to.
std::vector<std::string> Candidates()
{
    const std::filesystem::path home = HomeFolder();
    const std::string buildDir = QUELVANE_BUILD_DIR "/";
    if (!home.empty() && (home.string() + "/").starts_with(buildDir)) return {QUELVANE_FFMPEG_MODULE_BUILT};
    std::vector<std::string> candidates;
    if (!home.empty()) candidates.push_back((home / QUELVANE_FFMPEG_MODULE_FROM_BIN).lexically_normal().string());
    candidates.push_back(QUELVANE_FFMPEG_MODULE_INSTALLED);
    return candidates;
}

Loaded Load()
{
    Loaded loaded;
    for (const std::string& path : Candidates()) {
        // Kept loaded for the life of the process: its functions may be in
        // use on other threads until the very end.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            if (loaded.problem.empty()) loaded.problem = dlerror();
            continue;
        }
        using Entry = const FfmpegBackend* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, ffmpegBackendSymbol));
        if (entry != nullptr && (loaded.backend = entry()) != nullptr) return loaded;
        loaded.problem = path + ": not the decoder's FFmpeg module";
    }
    return loaded;
}

}  // namespace

const FfmpegBackend* LoadFfmpegBackend(std::string& problem)
{
    static const Loaded loaded = Load();
    if (loaded.backend == nullptr) problem = "FFmpeg (" + loaded.problem + ")";
    return loaded.backend;
}

}  // namespace quelvane
