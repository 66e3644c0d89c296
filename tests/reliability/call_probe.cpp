// Runs one export in a process of its own and prints what it cost, for the
// tests that measure memory and time:
//
//   call_probe cutoff FILE                     -> result frames peak_kib cpu_seconds
//   call_probe picture FILE OUT FIRST MAX      -> result peak_kib cpu_seconds
//   call_probe repeat FILE OUT CALLS           -> kib_after_warm_up kib_after_calls
//
// peak_kib is the process's peak resident size after the call; repeat runs
// the picture export CALLS times after ten calls of warm-up and prints the
// resident size after each stretch.
#include "quelvane.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/utf16.h"

namespace {

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The peak resident size of this program alone: VmHWM starts afresh at
// exec, while getrusage's maximum carries the forking parent's over.
long PeakKib()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

long ResidentKib()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long pages = 0;
    long resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

std::u16string U16(const char* text)
{
    return quelvane::Utf8ToUtf16(text).value_or(std::u16string());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cutoff" && argc == 3) {
        int32_t report[19] = {};
        const double start = CpuSeconds();
        const int32_t result = Quelvane(U16(argv[2]).c_str(), report);
        std::printf("%d %d %ld %.3f\n", result, report[0], PeakKib(), CpuSeconds() - start);
        return 0;
    }
    if (mode == "picture" && argc == 6) {
        const double start = CpuSeconds();
        const int32_t result = DarwFreqPicture(U16(argv[2]).c_str(), U16(argv[3]).c_str(),
                                               static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)),
                                               static_cast<int32_t>(std::strtol(argv[5], nullptr, 10)));
        std::printf("%d %ld %.3f\n", result, PeakKib(), CpuSeconds() - start);
        return 0;
    }
    if (mode == "repeat" && argc == 5) {
        const std::u16string input = U16(argv[2]);
        const std::u16string out = U16(argv[3]);
        const long calls = std::strtol(argv[4], nullptr, 10);
        for (int i = 0; i < 10; ++i) DarwFreqPicture(input.c_str(), out.c_str(), 0, 0);
        const long warm = ResidentKib();
        for (long i = 0; i < calls; ++i) {
            int32_t report[19];
            Quelvane(input.c_str(), report);
            DarwFreqPicture(input.c_str(), out.c_str(), 0, 0);
        }
        std::printf("%ld %ld\n", warm, ResidentKib());
        return 0;
    }
    std::fprintf(stderr, "usage: call_probe cutoff|picture|repeat ...\n");
    return 2;
}
