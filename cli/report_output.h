// The three forms the cut-off analysis of a file is printed in: a table for
// people, a JSON object per line and a CSV row for programs.
#pragma once

#include <string>
#include <string_view>

#include "file_analysis.h"

namespace quelvane::cli {

enum class OutputFormat { table, json, csv };

// The block of lines of one analysed file: its name, its frames, each label
// with its count, share and bar, and the bandwidth with its verdict. Empty
// for a file that was not analysed: its error goes to stderr alone.
std::string TableBlock(const FileAnalysis& analysis);

// One JSON object and a newline. Bytes of the name that are not UTF-8 show
// as U+FFFD.
std::string JsonLine(const FileAnalysis& analysis);

// The header line and the row of one file, each with its newline.
std::string CsvHeader();
std::string CsvRow(const FileAnalysis& analysis);

// `text` as one CSV field: quoted when it holds a comma, a quote or a line
// break, with its quotes doubled.
std::string CsvField(std::string_view text);

// The JSON name of a kind of damage: "lostSync", "badCrc", ...
std::string_view DamageKindWord(DamageKind kind);

// 15977 Hz as "16.0 kHz".
std::string KiloHertz(int32_t hz);

}  // namespace quelvane::cli
