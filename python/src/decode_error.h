// How a file that fails reaches Python: a file that cannot be opened raises
// the OSError of its system reason (FileNotFoundError, PermissionError,
// IsADirectoryError), every other reason of the decoder quelvane.DecodeError
// with the tool's message, the reason's name and the file's name.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "decoding/audio_decoder.h"

namespace quelvane::python {

// Makes quelvane.DecodeError in `module`; once, when the module is loaded.
void AddDecodeError(pybind11::module_& module);

// The name of a reason as Python sees it in DecodeError.reason: "notAudio",
// "damaged", ...
std::string_view FailureName(DecodeFailure failure);

// Raises (throws pybind11::error_already_set) for `failure`, worded
// `message`. `reason` names it when the decoder has no reason for it (a
// file that is not MPEG audio for frames()); `partial`, when not None, is
// what was read before the failure, kept in the exception.
[[noreturn]] void RaiseFailure(DecodeFailure failure, const std::string& message, const std::filesystem::path& path,
                               std::string_view reason = {}, pybind11::object partial = pybind11::none());

// Raises the OSError of `errorNumber` for `path`.
[[noreturn]] void RaiseOsError(int errorNumber, const std::filesystem::path& path);

// The errno whose system wording is `reason` ("No such file or directory"),
// among those opening a file gives; ENOENT for another.
int ErrorNumberOf(std::string_view reason);

}  // namespace quelvane::python
