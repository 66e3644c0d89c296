/*
 * Converts between Python path values and native path bytes through os.fsencode and os.fsdecode,
 * and builds the tool's input record for a file named directly, with its size.
 */
#include "python_path.h"

namespace py = pybind11;

namespace quelvane::python {

std::filesystem::path NativePath(py::handle path)
{
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    return std::filesystem::path(std::string(encoded));
}

py::object PythonName(const std::filesystem::path& path)
{
    return py::module_::import("os").attr("fsdecode")(py::bytes(path.native()));
}

cli::InputFile NamedInputFile(const std::filesystem::path& path)
{
    cli::InputFile input;
    input.path = path;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A size that cannot be read becomes 0 instead of an exception.
    input.size = error ? 0 : size;
    return input;
}

}  // namespace quelvane::python
