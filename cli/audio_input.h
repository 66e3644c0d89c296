// Opening what the user named: a file by the bytes of its path, whatever
// their encoding, or standard input as a stream.
#pragma once

#include <string>

#include "frames/frame_source.h"
#include "input_files.h"

namespace quelvane::cli {

// Opens `input` in `source`; false when it cannot be opened.
bool OpenAudioInput(const InputFile& input, FrameSource& source);

// Why `input` cannot be opened, in the system's words: "cannot open: No
// such file or directory".
std::string OpenFailure(const InputFile& input);

}  // namespace quelvane::cli
