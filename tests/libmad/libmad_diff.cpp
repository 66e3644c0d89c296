// Compares the project's libmad with Debian's libmad0 (see mad_backends.h):
//
//   libmad_diff streams PATH...                 every file (folders: every file in them)
//   libmad_diff damaged SEED COUNT PATH...      COUNT damaged streams made from the files
//   libmad_diff write SEED INDEX OUT PATH...    writes damaged stream INDEX to OUT
//   libmad_diff write-set SEED COUNT KIND DIR PATH...
//                                               writes the damaged streams below COUNT
//                                               of kind KIND ("all": every kind) to DIR,
//                                               as INDEX-KIND.mp3
//
// Prints lines per stream (its name or index and kind, frames, errors and
// the digest of everything decoded, equal for both libraries; for all
// channels and for the first alone, each with every code of the project's
// libmad: its fastest, its code without AVX2 and its scalar code, see
// ProjectCode) on standard output, so that two runs can be compared; a
// difference goes to standard error, with where it starts, and makes the
// exit status 1.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "damage.h"
#include "mad_backends.h"

using namespace quelvane::madcheck;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ExpandPaths(char** begin, char** end)
{
    std::vector<fs::path> files;
    for (char** p = begin; p != end; ++p) {
        const fs::path path(*p);
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes with both, every channel and then the first channel alone (the
// project's libmad with MAD_OPTION_FIRSTCHANNEL), the project's libmad once
// with each of its codes; prints the lines; true when all agree with Debian's.
bool Compare(const std::string& name, const Bytes& data, std::map<std::string, int>* differences, const char* kind)
{
    bool same = true;
    for (const Compared compared : {Compared::allChannels, Compared::firstChannel}) {
        const DecodeResult system = DecodeWithSystemLibmad(data.data(), data.size(), compared);
        for (const ProjectCode code : {ProjectCode::fastest, ProjectCode::noAvx2, ProjectCode::scalar}) {
            const DecodeResult project = DecodeWithProjectLibmad(data.data(), data.size(), compared, code);
            const char* channels = compared == Compared::allChannels ? "all" : "first";
            // The fastest code, the one the tool runs, goes unnamed.
            const std::string label = code == ProjectCode::fastest ? "" : std::string(" ") + ProjectCodeName(code);
            std::printf("%s %s%s: frames %u errors %u digest %016" PRIx64 "\n", name.c_str(), channels, label.c_str(),
                        project.frames, project.errors, Digest(project));
            if (project == system) continue;
            std::fprintf(stderr, "DIFFERENT %s (%s channels, %s code): %s\n", name.c_str(), channels,
                         ProjectCodeName(code), DescribeDifference(project, system).c_str());
            same = false;
        }
    }
    if (!same && differences != nullptr) ++(*differences)[kind];
    return same;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: libmad_diff streams PATH... | damaged SEED COUNT PATH... | write SEED INDEX OUT PATH...\n"
                 "       | write-set SEED COUNT KIND DIR PATH...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    std::string why;
    if (!SystemLibmadAvailable(&why)) {
        std::fprintf(stderr, "libmad_diff: cannot load Debian's libmad0: %s\n", why.c_str());
        return 1;
    }
    const std::string mode = argv[1];
    if (mode == "streams") {
        int different = 0;
        const auto files = ExpandPaths(argv + 2, argv + argc);
        for (const auto& file : files)
            if (!Compare(file.string(), ReadFile(file), nullptr, "")) ++different;
        std::fprintf(stderr, "libmad_diff: %zu streams, %d different\n", files.size(), different);
        return different == 0 ? 0 : 1;
    }
    const bool writeSet = mode == "write-set" && argc >= 7;
    if ((mode == "damaged" && argc >= 5) || (mode == "write" && argc >= 6) || writeSet) {
        const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
        const uint64_t count = std::strtoull(argv[3], nullptr, 10);
        const int firstPath = mode == "damaged" ? 4 : mode == "write" ? 5 : 6;
        std::vector<Bytes> bases;
        for (const auto& file : ExpandPaths(argv + firstPath, argv + argc)) {
            Bytes data = ReadFile(file);
            if (!HeaderOffsets(data).empty()) bases.push_back(std::move(data));
        }
        if (bases.empty()) {
            std::fprintf(stderr, "libmad_diff: no MPEG audio among the inputs\n");
            return 1;
        }
        if (mode == "write") {
            const Bytes data = DamagedStream(bases, seed, count);
            std::ofstream(argv[4], std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            return 0;
        }
        if (writeSet) {
            const std::string kind = argv[4];
            const fs::path dir = argv[5];
            bool known = kind == "all";
            for (int k = 0; k < kindCount; ++k) known = known || kind == DamageName(static_cast<Damage>(k));
            if (!known) {
                std::fprintf(stderr, "libmad_diff: no damage called %s\n", kind.c_str());
                return 2;
            }
            fs::create_directories(dir);
            for (uint64_t i = 0; i < count; ++i) {
                // The kind follows from the index alone; only the chosen ones are made.
                const char* name = DamageName(static_cast<Damage>(i % kindCount));
                if (kind != "all" && kind != name) continue;
                char file[64];
                std::snprintf(file, sizeof file, "%04" PRIu64 "-%s.mp3", i, name);
                const Bytes data = DamagedStream(bases, seed, i);
                std::ofstream out(dir / file, std::ios::binary);
                out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
                if (!out) {
                    std::fprintf(stderr, "libmad_diff: cannot write %s\n", (dir / file).string().c_str());
                    return 1;
                }
            }
            return 0;
        }
        std::map<std::string, int> differences;
        std::map<std::string, int> made;
        int different = 0;
        for (uint64_t i = 0; i < count; ++i) {
            Damage kind;
            const Bytes data = DamagedStream(bases, seed, i, &kind);
            ++made[DamageName(kind)];
            if (!Compare(std::to_string(i) + " " + DamageName(kind), data, &differences, DamageName(kind))) ++different;
        }
        std::fprintf(stderr,
                     "libmad_diff: %" PRIu64 " damaged streams from %zu bases (seed %" PRIu64 "), %d different\n",
                     count, bases.size(), seed, different);
        for (const auto& [kind, n] : made)
            std::fprintf(stderr, "  %-16s %5d streams, %d different\n", kind.c_str(), n,
                         differences.count(kind) ? differences[kind] : 0);
        return different == 0 ? 0 : 1;
    }
    return Usage();
}
