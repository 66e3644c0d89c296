// GDI+'s flat interface as the Windows backend uses it: the C functions of
// gdiplus.dll and their types, without the C++ wrapper classes.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// gdiplus.h needs min and max for its inline helpers.
#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

namespace quelvane::gdiplus {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

}  // namespace quelvane::gdiplus
