/*
 * Turns a decoder failure into a Python exception. AddDecodeError must run first, when the module
 * is loaded, because RaiseFailure calls decodeErrorType, which stays null until then. RaiseFailure
 * sends a file that could not be opened to RaiseOsError, which recovers the errno from the
 * message's wording through ErrorNumberOf. Every other failure becomes a DecodeError carrying
 * reason, filename and partial attributes. Both raising functions set the Python error and then
 * throw pybind11::error_already_set, so neither returns.
 */
#include "decode_error.h"

#include <cerrno>
#include <cstring>

#include "python_path.h"

namespace py = pybind11;

namespace quelvane::python {

namespace {

// The exception class made by AddDecodeError; null until the module has been loaded.
PyObject* decodeErrorType = nullptr;

}  // namespace

void AddDecodeError(py::module_& module)
{
    decodeErrorType = PyErr_NewExceptionWithDoc(
        "quelvane.DecodeError",
        "A file that is no audio, or whose audio could not be decoded (to its end).\n\n"
        "str(error) is the tool's message; .reason names the decoder's reason (\"notAudio\",\n"
        "\"noDecoder\", \"noAudioStream\", \"damaged\", \"readFailed\", \"outOfMemory\", or\n"
        "\"notMpegAudio\", \"noAudio\", \"picture\"); .filename is the file; .partial holds what\n"
        "was read before decoding stopped, when the call has such a result, else None.",
        PyExc_Exception, nullptr);
    // A null result leaves the Python error set, and error_already_set carries it to the import.
    if (decodeErrorType == nullptr) throw py::error_already_set();
    module.add_object("DecodeError", py::handle(decodeErrorType));
}

std::string_view FailureName(DecodeFailure failure)
{
    switch (failure) {
    case DecodeFailure::none: return "none";
    case DecodeFailure::cannotOpen: return "cannotOpen";
    case DecodeFailure::readFailed: return "readFailed";
    case DecodeFailure::notAudio: return "notAudio";
    case DecodeFailure::noDecoder: return "noDecoder";
    case DecodeFailure::noAudioStream: return "noAudioStream";
    case DecodeFailure::damaged: return "damaged";
    case DecodeFailure::outOfMemory: return "outOfMemory";
    }
    // Reached only by a value outside the enumerators, since the switch has a case for each one.
    return "none";
}

int ErrorNumberOf(std::string_view reason)
{
    // The text is matched against the system wording of each listed errno; a wording outside the
    // list falls back to ENOENT.
    for (int number : {ENOENT, EACCES, EISDIR, ENOTDIR, ELOOP, ENAMETOOLONG, EPERM, EMFILE, ENFILE, EIO, ENXIO}) {
        if (reason == std::strerror(number)) return number;
    }
    return ENOENT;
}

void RaiseOsError(int errorNumber, const std::filesystem::path& path)
{
    // OSError(errno, text, filename) gives the subclass of the errno.
    const py::object error = py::handle(PyExc_OSError)(errorNumber, std::strerror(errorNumber), PythonName(path));
    // Raising with the created object's own type keeps the subclass, so ENOENT reaches Python as
    // FileNotFoundError and an except clause for that subclass catches it.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

void RaiseFailure(DecodeFailure failure, const std::string& message, const std::filesystem::path& path,
                  std::string_view reason, py::object partial)
{
    // The prefix is stripped before matching: "cannot open: No such file or directory" leaves "No
    // such file or directory", which gives ENOENT. RaiseOsError does not return, so only other
    // failures get past this branch.
    if (failure == DecodeFailure::cannotOpen) {
        constexpr std::string_view prefix = "cannot open: ";
        const std::string_view text = std::string_view(message).starts_with(prefix)
                                          ? std::string_view(message).substr(prefix.size())
                                          : std::string_view(message);
        RaiseOsError(ErrorNumberOf(text), path);
    }
    const py::object error = py::handle(decodeErrorType)(message);
    // An empty reason falls back to the enumerator's name; callers pass one when the decoder has
    // no name for the failure, such as a file that is not MPEG audio.
    error.attr("reason") = reason.empty() ? FailureName(failure) : reason;
    error.attr("filename") = PythonName(path);
    error.attr("partial") = partial;
    PyErr_SetObject(decodeErrorType, error.ptr());
    throw py::error_already_set();
}

}  // namespace quelvane::python
