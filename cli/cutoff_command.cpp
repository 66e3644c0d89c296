#include "cutoff_command.h"

#include <cstdio>

#include "batch_output.h"
#include "file_analysis.h"
#include "input_files.h"
#include "job_pool.h"
#include "progress.h"

namespace quelvane::cli {

namespace {

std::string Formatted(const FileAnalysis& analysis, OutputFormat format, bool first)
{
    switch (format) {
    case OutputFormat::json: return JsonLine(analysis);
    case OutputFormat::csv: return CsvRow(analysis);
    case OutputFormat::table: {
        std::string block = TableBlock(analysis);
        return block.empty() || first ? block : "\n" + block;
    }
    }
    return {};
}

}  // namespace

int RunCutoffCommand(const CutoffOptions& options)
{
    const auto collected = CollectInputs(options.input);
    if (!collected) return 2;
    const std::vector<InputFile>& files = *collected;
    ProgressLine progress(WantsProgress(stderr, options.quiet), FileSizes(files));
    BatchOutput output(progress);

    if (options.format == OutputFormat::csv) output.result(CsvHeader());
    bool firstBlock = true;
    RunInOrder<FileAnalysis>(
        files.size(), options.jobs,
        [&](size_t i) {
            progress.started(i, files[i].path.native());
            FileAnalysis analysis = AnalyseFile(files[i]);
            progress.finished(i);
            return analysis;
        },
        [&](size_t, FileAnalysis& analysis) {
            const std::string text = Formatted(analysis, options.format, firstBlock);
            if (!text.empty()) firstBlock = false;
            output.result(text);
            if (analysis.damage.any()) output.note(analysis.name, "damaged: " + DescribeDamage(analysis.damage));
            if (!analysis.error.empty()) output.error(analysis.name, analysis.error);
        },
        [&] { progress.draw(); });
    progress.clear();
    return output.exitStatus();
}

}  // namespace quelvane::cli
