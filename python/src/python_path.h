// Paths from Python: str, bytes or os.PathLike, turned into the native bytes
// the decoder opens. A str goes through os.fsencode, so a name whose bytes
// are not UTF-8 (undecodable bytes kept as surrogates) opens as it is.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>

#include "input_files.h"

namespace quelvane::python {

std::filesystem::path NativePath(pybind11::handle path);

// The path as Python shows it: os.fsdecode of its bytes.
pybind11::object PythonName(const std::filesystem::path& path);

// The tool's record of a file named by its path, as a command-line argument
// naming a file (not a folder) is.
cli::InputFile NamedInputFile(const std::filesystem::path& path);

}  // namespace quelvane::python
