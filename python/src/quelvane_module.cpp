// The Python module's compiled half, `quelvane._quelvane`: each function
// decodes one file with the GIL released, so that threads analyse files in
// parallel, and hands back what the tool would print, as Python values.
// quelvane/__init__.py wraps these with their documented names.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "decode_error.h"
#include "file_analysis.h"
#include "frame_table.h"
#include "frames/frame_source.h"
#include "library_writer.h"
#include "picture_command.h"
#include "picture_names.h"
#include "python_path.h"
#include "report_output.h"
#include "spectrogram_data.h"

namespace py = pybind11;
namespace fs = std::filesystem;
using namespace quelvane;
using namespace quelvane::python;

namespace {

// The tool's JSON line of the file, parsed by Python: the dict has exactly
// the fields, order and values of `quelvane cutoff --json`.
py::object JsonOf(const cli::FileAnalysis& file)
{
    // This is called only with the GIL held, because every caller ends its gil_scoped_release
    // block before building Python values.
    return py::module_::import("json").attr("loads")(cli::JsonLine(file));
}

// makeObserver defaults to none, so no spectra are gathered unless a caller such as Spectrogram
// asks for them.
cli::FileAnalysis AnalyseUnlocked(const fs::path& path, const cli::ObserverMaker& makeObserver = {})
{
    // The GIL is released only around the decode, which touches no Python objects, so other Python
    // threads can analyse other files at the same time.
    py::gil_scoped_release unlocked;
    return cli::AnalyseFile(NamedInputFile(path), makeObserver);
}

py::object Analyse(py::handle path)
{
    const fs::path native = NativePath(path);
    const cli::FileAnalysis file = AnalyseUnlocked(native);
    // A file that could not be analysed raises instead of returning a record; AnalyseRecord below
    // returns the record even then.
    if (!file.analysed) RaiseFailure(file.failure, file.error, native);
    return JsonOf(file);
}

// This never raises for a failed file: the failure travels inside the returned record, as the
// tool's JSON line carries it.
py::object AnalyseRecord(py::handle path, py::handle name, const std::string& problem)
{
    const fs::path native = NativePath(path);
    cli::InputFile input = NamedInputFile(native);
    input.problem = problem;
    cli::FileAnalysis file;
    {
        py::gil_scoped_release unlocked;
        file = cli::AnalyseFile(input);
    }
    // The name is replaced after analysis, so the file is opened under `path` but reported under
    // `name`; with None, the name AnalyseFile set stays.
    if (!name.is_none()) file.name = NativePath(name).native();
    return JsonOf(file);
}

py::list InputFiles(const std::vector<py::bytes>& paths)
{
    // The bytes are copied to std::string while the GIL is still held, so the released block below
    // uses no Python object.
    std::vector<std::string> arguments(paths.begin(), paths.end());
    std::vector<cli::InputFile> files;
    {
        py::gil_scoped_release unlocked;
        files = cli::CollectInputFiles(arguments);
    }
    py::list list;
    // Each collected file becomes a (path bytes, problem) pair, in the order CollectInputFiles
    // gave them.
    for (const cli::InputFile& file : files) list.append(py::make_tuple(py::bytes(file.path.native()), file.problem));
    return list;
}

py::tuple Report(py::handle path)
{
    const fs::path native = NativePath(path);
    CutoffOutcome outcome;
    int openError = 0;
    {
        py::gil_scoped_release unlocked;
        FrameSource source;
        // errno is cleared first so that a value left by an earlier call is not taken as this
        // open's failure.
        errno = 0;
        if (source.open(native)) {
            outcome = RunCutoff(source);
        } else {
            std::error_code error;
            // A directory always gets EISDIR; otherwise the errno the failed open left is used, or
            // ENOENT when it left none.
            openError = fs::is_directory(native, error) ? EISDIR : errno != 0 ? errno : ENOENT;
        }
    }
    // This is raised only after the GIL is back, since it builds a Python exception.
    if (openError != 0) RaiseOsError(openError, native);
    py::tuple values(outcome.report.size());
    for (size_t i = 0; i < outcome.report.size(); ++i) values[i] = outcome.report[i];
    // The result is (outcome.result(), report lines as a tuple of str).
    return py::make_tuple(outcome.result(), values);
}

py::array_t<FrameRow> Frames(py::handle path)
{
    const fs::path native = NativePath(path);
    FrameTable table;
    {
        py::gil_scoped_release unlocked;
        table = ReadFrameTable(native);
    }
    // The rows are copied out before any error is raised, so a failing decode can hand back the
    // rows read before it stopped.
    py::array_t<FrameRow> rows(static_cast<py::ssize_t>(table.rows.size()));
    // One memcpy is enough because the array's dtype is FrameRow itself, registered in the module
    // with PYBIND11_NUMPY_DTYPE; an empty table skips the copy.
    if (!table.rows.empty()) std::memcpy(rows.mutable_data(), table.rows.data(), table.rows.size() * sizeof(FrameRow));
    // A file that is not MPEG audio raises with kind "notMpegAudio" and no rows; a decode failure
    // part way raises with the rows read so far attached.
    if (table.notMpeg) RaiseFailure(DecodeFailure::none, table.message, native, "notMpegAudio");
    if (table.failure != DecodeFailure::none) RaiseFailure(table.failure, table.message, native, {}, rows);
    return rows;
}

py::tuple Spectrogram(py::handle path, std::optional<int> width, std::optional<int> height, int maxColumns)
{
    const fs::path native = NativePath(path);
    // Sizes are checked before decoding, so a bad request costs no analysis and raises ValueError
    // rather than a collector problem.
    if ((width && *width < 1) || (height && *height < 1)) throw py::value_error("width and height must be positive");
    if (maxColumns < 2) throw py::value_error("max_columns must be at least 2");
    const SpectrogramRequest request{width, height, maxColumns};
    const cli::InputFile input = NamedInputFile(native);
    std::optional<SpectrogramCollector> collector;
    // The collector is built inside the observer maker because it needs the file's AudioFacts
    // (channels, sample rate) and the expected length, which are known only once decoding starts.
    const cli::FileAnalysis file = AnalyseUnlocked(native, [&](const AudioFacts& facts) -> SpectrumObserver {
        collector.emplace(request, facts, cli::ExpectedSeconds(input, facts));
        // With a problem, an empty observer is returned so no spectra are collected; the problem
        // is raised after the analysis ends.
        if (!collector->problem().empty()) return {};
        // This captures `collector` by reference; it lives in this function's frame, which
        // outlasts AnalyseUnlocked.
        return [&](const SpectrumFrame& frame) { collector->add(frame); };
    });
    // The checks run in order: a decode failure first, then a file without frames, then the
    // collector's own problem. A broken file therefore reports its decode error, not a spectrogram
    // error.
    if (!file.analysed || file.failure != DecodeFailure::none) RaiseFailure(file.failure, file.error, native);
    if (file.frames == 0) RaiseFailure(DecodeFailure::none, "no audio in the file", native, "noAudio");
    // `collector` is still empty when the observer maker was never called.
    if (!collector || !collector->problem().empty()) {
        throw py::value_error(collector ? collector->problem() : "no spectrogram made");
    }
    const SpectrogramData data = collector->finish();
    // The array is shaped (channels, rows, columns), the same order as powerDb, so one memcpy
    // fills it.
    py::array_t<float> power({static_cast<py::ssize_t>(data.channels), static_cast<py::ssize_t>(data.rows),
                              static_cast<py::ssize_t>(data.columns)});
    if (!data.powerDb.empty()) std::memcpy(power.mutable_data(), data.powerDb.data(), data.powerDb.size() * sizeof(float));
    // These arrays are built from a size and a pointer with no base object, so pybind11 copies the
    // vectors and the arrays do not depend on `data`.
    return py::make_tuple(power, py::array_t<double>(data.frequenciesHz.size(), data.frequenciesHz.data()),
                          py::array_t<double>(data.seconds.size(), data.seconds.data()));
}

py::object Picture(py::handle path, py::handle out, bool classic)
{
    const fs::path native = NativePath(path);
    const fs::path outNative = NativePath(out);
    const cli::InputFile input = NamedInputFile(native);
    cli::PictureOptions options;
    options.classic = classic;
    options.force = true;
    // Only this one file is planned against `out`; classic pictures are JPEG and the others PNG.
    const auto planned = cli::PlanPictures({input}, outNative.native(), std::nullopt,
                                           classic ? ImageFormat::jpeg : ImageFormat::png);
    // PlanPictures returns either a plan or a usage message, and the message becomes ValueError.
    if (const auto* usage = std::get_if<std::string>(&planned)) throw py::value_error(*usage);
    const cli::PicturePlan& plan = std::get<cli::PicturePlan>(planned);
    const fs::path name = cli::PictureName(input, plan);
    cli::PictureResult result;
    {
        py::gil_scoped_release unlocked;
        result = cli::DrawPicture(input, name, plan, options, cli::EffectiveMaxColumns(plan, 0));
    }
    if (!result.errors.empty()) {
        // A file that cannot be opened fails before anything else, with
        // the decoder's words for it.
        if (result.errors.front().starts_with("cannot open: ")) {
            RaiseFailure(DecodeFailure::cannotOpen, result.errors.front(), native);
        }
        std::string message;
        // The remaining errors are joined with "; ", so errors "A" and "B" give "A; B".
        for (const std::string& error : result.errors) message += (message.empty() ? "" : "; ") + error;
        RaiseFailure(DecodeFailure::none, message, native, "picture");
    }
    // The picture's path is returned as Python shows it, decoded with os.fsdecode.
    return PythonName(name);
}

py::tuple AnalyseForLibraryCall(py::handle path, py::handle name, const std::string& problem)
{
    const fs::path native = NativePath(path);
    const fs::path named = NativePath(name);
    LibraryAnalysis analysis;
    {
        py::gil_scoped_release unlocked;
        analysis = AnalyseForLibrary(native, named, problem);
    }
    // The stored line stays a str, so a worker's result can be handed to LibraryWriter.store as it
    // came; the JSON line is parsed into a dict.
    return py::make_tuple(py::module_::import("json").attr("loads")(analysis.jsonLine), analysis.storedLine,
                          py::bytes(analysis.thumbnailPng), analysis.analysed, analysis.failed);
}

void AddLibraryWriter(py::module_& module)
{
    py::class_<LibraryWriter>(module, "LibraryWriter",
                              "The library database of `quelvane scan`, opened by its one writer.")
        .def(py::init([](py::handle database) {
                 // The path is converted while the GIL is held; only the opening, which may wait
                 // on another writer, runs without it.
                 const std::string path = NativePath(database).native();
                 // Opening waits while another writer holds the database.
                 py::gil_scoped_release unlocked;
                 return std::make_unique<LibraryWriter>(path);
             }),
             py::arg("database"))
        .def(
            "start",
            [](LibraryWriter& writer, const std::vector<std::pair<py::bytes, std::string>>& files) {
                // Each (path bytes, problem) pair, in the shape input_files returns, becomes an
                // input with only its path and problem set.
                std::vector<cli::InputFile> inputs;
                for (const auto& [path, problem] : files) {
                    cli::InputFile input;
                    input.path = std::string(path);
                    input.problem = problem;
                    inputs.push_back(std::move(input));
                }
                // The release ends when the lambda returns, so pybind11 converts the returned
                // indices to a list with the GIL held again.
                py::gil_scoped_release unlocked;
                return writer.start(inputs);
            },
            py::arg("files"))
        .def(
            "store",
            [](LibraryWriter& writer, size_t index, const std::string& storedLine, const py::bytes& png, bool analysed,
               bool failed) {
                // Only the fields a worker sends back to the client are filled in; jsonLine stays
                // empty.
                LibraryAnalysis analysis;
                analysis.storedLine = storedLine;
                analysis.thumbnailPng = png;
                analysis.analysed = analysed;
                analysis.failed = failed;
                py::gil_scoped_release unlocked;
                writer.store(index, analysis);
            },
            py::arg("index"), py::arg("stored_line"), py::arg("thumbnail"), py::arg("analysed"), py::arg("failed"))
        .def(
            "finish",
            [](LibraryWriter& writer, const std::vector<py::bytes>& roots) {
                // The roots are copied to strings before the GIL is released.
                const std::vector<std::string> named(roots.begin(), roots.end());
                cli::ScanCounts counts;
                {
                    py::gil_scoped_release unlocked;
                    counts = writer.finish(named);
                }
                // The counts become a dict whose keys are the names of ScanCounts' fields.
                py::dict result;
                result["analysed"] = counts.analysed;
                result["unchanged"] = counts.unchanged;
                result["gone"] = counts.gone;
                result["failed"] = counts.failed;
                return result;
            },
            py::arg("roots"));
}

}  // namespace

PYBIND11_MODULE(_quelvane, module)
{
    module.doc() = "The compiled half of the quelvane package; use the functions of quelvane itself.";
    // This registers FrameRow as a structured NumPy dtype with these fields, which frames() needs
    // to return its rows as an array.
    PYBIND11_NUMPY_DTYPE(FrameRow, frame, time, fftLength, cutoffHz, meanLevel, sampleRate, samples);
    AddDecodeError(module);
    module.attr("SCHEMA_VERSION") = cli::outputSchemaVersion;
    module.attr("DEFAULT_MAX_COLUMNS") = defaultMaxColumns;
    module.def("analyse", &Analyse, py::arg("path"));
    module.def("analyse_record", &AnalyseRecord, py::arg("path"), py::arg("name") = py::none(),
               py::arg("problem") = std::string());
    module.def("input_files", &InputFiles, py::arg("paths"));
    module.def("record_fields", [] {
        // The field names are taken from the JSON object of a default FileAnalysis, in
        // JsonObject's order.
        const nlohmann::ordered_json record = cli::JsonObject(cli::FileAnalysis{});
        py::list fields;
        for (const auto& [key, value] : record.items()) fields.append(key);
        return fields;
    });
    module.def("analyse_for_library", &AnalyseForLibraryCall, py::arg("path"), py::arg("name"),
               py::arg("problem") = std::string());
    AddLibraryWriter(module);
    module.def("report", &Report, py::arg("path"));
    module.def("frames", &Frames, py::arg("path"));
    module.def("spectrogram", &Spectrogram, py::arg("path"), py::arg("width") = py::none(),
               py::arg("height") = py::none(), py::arg("max_columns") = defaultMaxColumns);
    module.def("picture", &Picture, py::arg("path"), py::arg("out"), py::arg("classic") = false);
}
