// cutoff_driver FILE
//
// Calls the Quelvane export once through the shared library, as a host
// would, and prints the report: the frame count, then label and count pairs.
#include <cstdio>
#include <string>

#include "quelvane.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cutoff_driver FILE\n");
        return 2;
    }
    // The benchmark's file names are ASCII, which widens unchanged.
    const std::string name = argv[1];
    const std::u16string path(name.begin(), name.end());
    int32_t report[19] = {};
    const int32_t result = Quelvane(path.c_str(), report);
    std::printf("%d frames:", report[0]);
    for (int k = 1; k < 19; k += 2) std::printf(" %d=%d", report[k], report[k + 1]);
    std::printf("\n");
    return result;
}
