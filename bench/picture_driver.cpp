// picture_driver FILE OUT.jpg
//
// Calls the DarwFreqPicture export once through the shared library, as a
// host would: every frame of FILE becomes a column of the JPEG file OUT.jpg.
#include <cstdio>
#include <string>

#include "quelvane.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_driver FILE OUT.jpg\n");
        return 2;
    }
    // The benchmark's file names are ASCII, which widens unchanged.
    const std::string name = argv[1];
    const std::string outName = argv[2];
    const std::u16string path(name.begin(), name.end());
    const std::u16string outPath(outName.begin(), outName.end());
    return DarwFreqPicture(path.c_str(), outPath.c_str(), 0, 0);
}
