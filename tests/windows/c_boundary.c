/*
 * The public header compiled as C, as a C host includes it, and both
 * functions reached through the import library rather than by GetProcAddress.
 */
#include "quelvane.h"

int32_t CallQuelvaneFromC(const wchar_t* path, int32_t* report)
{
    return Quelvane(path, report);
}

int32_t CallPictureFromC(const wchar_t* path, const wchar_t* outPath, uint32_t firstFrame, int32_t maxColumns)
{
    return DarwFreqPicture(path, outPath, firstFrame, maxColumns);
}
