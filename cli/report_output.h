// The forms the analysis of a file is printed in: a table for people (a
// detailed block, or one line per file in a batch with a summary at the
// end), a JSON object per line and a CSV row for programs. All of them are
// written from the one FileAnalysis record.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "file_analysis.h"

namespace quelvane::cli {

enum class OutputFormat { table, json, csv };

// The version of the JSON and CSV layout; it changes whenever a field does.
inline constexpr int outputSchemaVersion = 2;

// The block of lines of one analysed file: its name, what it is, the exact
// cut-off report of MPEG audio, the bandwidth and its edge, the verdict and
// its findings, the damage. Empty for a file that was not analysed: its
// error goes to stderr alone.
std::string TableBlock(const FileAnalysis& file);

// One line of a batch's table: name, format, rate/bits, bitrate, bandwidth,
// verdict and the findings in words.
std::string TableLine(const FileAnalysis& file);
std::string TableLineHeader();

// The counts of a batch, for its summary.
struct BatchSummary {
    int files = 0;
    int failed = 0;
    std::map<std::string, int> perVerdict;
    std::map<std::string, int> perFormat;
    std::vector<std::string> suspicious;  // "NAME: verdict", in the files' order
    double seconds = 0;

    void add(const FileAnalysis& file);
};

// The summary at the end of a batch's table: counts per verdict and format,
// the suspicious files listed first.
std::string SummaryBlock(const BatchSummary& summary);

// Whether a verdict points at a file that is not what it claims.
bool IsSuspicious(Verdict verdict);

// The JSON object of one file: every field, in one fixed order.
nlohmann::ordered_json JsonObject(const FileAnalysis& file);

// JsonObject as one line and a newline. Bytes of the name that are not UTF-8
// show as U+FFFD.
std::string JsonLine(const FileAnalysis& file);

// The header line and the row of one file, each with its newline.
std::string CsvHeader();
std::string CsvRow(const FileAnalysis& file);

// `text` as one CSV field: quoted when it holds a comma, a quote or a line
// break, with its quotes doubled.
std::string CsvField(std::string_view text);

// The JSON name of a kind of damage: "lostSync", "badCrc", ...
std::string_view DamageKindWord(DamageKind kind);

// 15977 Hz as "16.0 kHz".
std::string KiloHertz(double hz);

}  // namespace quelvane::cli
