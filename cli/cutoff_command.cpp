/*
 * Runs the cutoff command. It collects the inputs, analyses each file through RunInOrder with
 * options.jobs, and hands each analysis to the second callback. That callback formats the analysis
 * as JSON, CSV, a table line or a detailed block, and adds it to the summary. A CSV header, or a
 * table header and closing summary for a table batch, bracket the per-file text. Damage becomes a
 * note, while a failed analysis becomes an error that sets the exit status.
 */
#include "cutoff_command.h"

#include <cstdio>

#include "batch_output.h"
#include "file_analysis.h"
#include "input_files.h"
#include "job_pool.h"
#include "progress.h"

namespace quelvane::cli {

namespace {

// One file alone, or --long, gets the detailed block; a batch gets a line
// per file and a summary.
std::string Formatted(const FileAnalysis& file, OutputFormat format, bool detailed, bool first)
{
    switch (format) {
    case OutputFormat::json: return JsonLine(file);
    case OutputFormat::csv: return CsvRow(file);
    case OutputFormat::table: {
        if (!detailed) return TableLine(file);
        std::string block = TableBlock(file);
        // Detailed blocks are separated by a blank line; the first non-empty block gets none, and
        // an empty block stays empty.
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
    const bool detailed = options.detailed || files.size() == 1;
    ProgressLine progress(WantsProgress(stderr, options.quiet), FileSizes(files));
    BatchOutput output(progress);

    if (options.format == OutputFormat::csv) output.result(CsvHeader());
    if (options.format == OutputFormat::table && !detailed) output.result(TableLineHeader());
    BatchSummary summary;
    bool firstBlock = true;
    RunInOrder<FileAnalysis>(
        files.size(), options.jobs,
        [&](size_t i) {
            progress.started(i, files[i].path.native());
            FileAnalysis file = AnalyseFile(files[i]);
            progress.finished(i);
            return file;
        },
        [&](size_t, FileAnalysis& file) {
            const std::string text = Formatted(file, options.format, detailed, firstBlock);
            // firstBlock flips only once some text is produced, so a file that yields nothing
            // leaves the next block without a leading blank line.
            if (!text.empty()) firstBlock = false;
            output.result(text);
            summary.add(file);
            if (file.damage.any()) output.note(file.name, "damaged: " + DescribeDamage(file.damage));
            if (!file.error.empty()) output.error(file.name, file.error);
        },
        [&] { progress.draw(); });
    if (options.format == OutputFormat::table && !detailed) output.result(SummaryBlock(summary));
    progress.clear();
    return output.exitStatus();
}

}  // namespace quelvane::cli
