// A stream whose first bytes were already read to find its format: those
// bytes again, then the rest of the stream.
#pragma once

#include <vector>

#include "platform/native_file.h"

namespace quelvane {

UniqueFile ReplayStream(std::vector<unsigned char> head, UniqueFile rest);

}  // namespace quelvane
