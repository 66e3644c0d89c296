/*
 * Renders one FileAnalysis as a detailed table block, a one-line table row, a JSON object or a CSV
 * row, and builds a batch summary from counts that BatchSummary::add gathers file by file. The
 * table forms share small formatters for durations, rates, bitrates and kilohertz, so they show
 * values alike. JsonObject is the single source for the machine forms: CsvRow builds it and
 * flattens its values in CsvHeader's column order. A field change therefore touches JsonObject,
 * CsvHeader and CsvRow together, along with outputSchemaVersion. The exact cut-off report is a
 * flat array read through LabelAt and CountAt.
 */
#include "report_output.h"

#include <cmath>
#include <cstdio>

namespace quelvane::cli {

namespace {

using json = nlohmann::ordered_json;

// A share of 100% draws 30 '#' and a share of 50% draws 15.
constexpr int barWidth = 30;

// The report holds the frame count at index 0, then pairs of label and count: k = 0 reads indices
// 1 and 2, k = 2 reads indices 5 and 6.
int32_t LabelAt(const CutoffReport& report, int k) { return report[1 + 2 * k]; }
int32_t CountAt(const CutoffReport& report, int k) { return report[2 + 2 * k]; }

// Text longer than 511 bytes is cut off by snprintf.
std::string Format(const char* format, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// 205.3 seconds as "3:25", from an hour on "1:03:25".
std::string Duration(double seconds)
{
    // Rounds to the nearest second: 205.3 gives 205, which is "3:25"; 59.5 gives 60, which is
    // "1:00"; 3805 gives "1:03:25".
    const auto total = static_cast<long long>(std::floor(seconds + 0.5));
    if (total >= 3600) return Format("%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return Format("%lld:%02lld", total / 60, total % 60);
}

std::string RateText(unsigned hz)
{
    // 48000 gives "48 kHz" and 44100 gives "44.1 kHz".
    return hz % 1000 == 0 ? Format("%u kHz", hz / 1000) : Format("%.1f kHz", hz / 1000.0);
}

// "44.1 kHz/16" or "48 kHz/24 (16 used)".
std::string RateAndBits(const AnalysisResult& analysis)
{
    const AudioFacts& facts = analysis.facts;
    std::string text = RateText(facts.sampleRate);
    // A zero bit depth shows the rate alone. "(N used)" appears only when the used bits are known
    // and fewer than the stored bits.
    if (facts.bitsPerSample != 0) {
        text += "/" + std::to_string(facts.bitsPerSample);
        if (analysis.usedBits && *analysis.usedBits < facts.bitsPerSample) {
            text += " (" + std::to_string(*analysis.usedBits) + " used)";
        }
    }
    return text;
}

std::string BitrateText(const AudioFacts& facts)
{
    if (!facts.bitrate) return "-";
    // bps to kbps, rounded half away from zero: 320000 gives "320 kbps" and 128500 gives "129
    // kbps".
    return Format("%lld kbps", static_cast<long long>(std::llround(double(*facts.bitrate) / 1000.0))) +
           (facts.vbr ? " VBR" : "");
}

std::string FindingsInWords(const AnalysisResult& analysis)
{
    std::string text;
    for (const Finding& finding : analysis.findings) text += (text.empty() ? "" : "; ") + finding.detail;
    return text;
}

std::string SpanText(const TimeSpan& span)
{
    return Duration(span.startSeconds) + "-" + Duration(span.endSeconds);
}

// Rounds to whole hertz for the JSON, so 15977.6 becomes 15978.
std::optional<int64_t> RoundedHz(const std::optional<double>& hz)
{
    if (!hz) return std::nullopt;
    return std::llround(*hz);
}

double Rounded(double value, double step)
{
    return std::round(value / step) * step;
}

// An empty optional becomes JSON null.
template <typename T>
json Optional(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

}  // namespace

std::string KiloHertz(double hz)
{
    return Format("%.1f kHz", hz / 1000.0);
}

// Only these six verdicts count; any other value falls to false.
bool IsSuspicious(Verdict verdict)
{
    switch (verdict) {
    case Verdict::upsampled:
    case Verdict::lossySourced:
    case Verdict::partlyLossy:
    case Verdict::suspect:
    case Verdict::padded:
    case Verdict::monoAsStereo: return true;
    default: return false;
    }
}

std::string TableBlock(const FileAnalysis& file)
{
    if (!file.analysed) return {};
    const AnalysisResult& analysis = file.analysis;
    const AudioFacts& facts = analysis.facts;

    // The first line is the name, marked when the file was not read to its end.
    std::string block = file.name + (file.complete ? "" : "  (incomplete)") + "\n";
    std::string what = facts.format + (facts.codec.empty() ? "" : " (" + facts.codec + ")") + ", " +
                       RateAndBits(analysis) + ", " + Counted(facts.channels, "channel", "channels");
    if (facts.durationSeconds) what += ", " + Duration(*facts.durationSeconds);
    if (facts.bitrate) what += ", " + BitrateText(facts);
    if (!facts.encoder.empty()) what += ", " + facts.encoder;
    if (facts.tagLowpassHz) what += ", lowpass " + KiloHertz(*facts.tagLowpassHz) + " in its tag";
    block += "  file       " + what + "\n";

    if (file.exact) {
        const CutoffReport& report = file.exact->report;
        const int32_t frames = report[0];
        block += "  frames     " + Grouped(frames);
        if (file.exact->silentFrames > 0) {
            block += " (" + Grouped(file.exact->silentFrames) + " silent, counted at every label)";
        }
        block += "\n  label     frames   share\n";
        // The `frames > 0` guard avoids dividing by zero. Labels print in kHz, so 16000 shows as
        // "16".
        for (int k = 0; frames > 0 && k < thresholdCount; ++k) {
            const double share = double(CountAt(report, k)) / frames;
            block += Format("  %2d kHz  %8d  %5.1f%%  ", LabelAt(report, k) / 1000, CountAt(report, k), share * 100.0);
            // The bar rounds to the nearest '#': a share of 0.49 gives 14.7, which becomes 15.
            // When the bar is empty, the trailing spaces are trimmed next.
            block += std::string(static_cast<size_t>(share * barWidth + 0.5), '#');
            while (block.back() == ' ') block.pop_back();
            block += "\n";
        }
    }

    // With no bandwidth found, the edge figures mean nothing, so the line shows "-" and the class
    // alone.
    if (analysis.bandwidthHz) {
        block += "  bandwidth  " + KiloHertz(*analysis.bandwidthHz) + "  " + analysis.bandwidthClass;
        const Edge& edge = analysis.edge;
        block += Format("  (edge %.0f dB/kHz, %.0f dB deep, %s; %.0f%% of the time at it)", edge.sharpnessDbPerKHz,
                        edge.depthDb, edge.wall ? "a wall" : "a slope", edge.steadiness * 100.0);
        block += "\n";
    } else {
        block += "  bandwidth  -  " + analysis.bandwidthClass + "\n";
    }
    block += "  verdict    " + std::string(VerdictWord(analysis.verdict)) +
             Format("  (from %s of sound)", Duration(analysis.soundingSeconds).c_str()) + "\n";
    for (const Finding& finding : analysis.findings) {
        block += "  finding    " + std::string(FindingKindWord(finding.kind)) + ": " + finding.detail;
        // At most four spans are listed: six spans show four, then ", ...".
        for (size_t i = 0; i < finding.spans.size() && i < 4; ++i) block += (i ? ", " : " at ") + SpanText(finding.spans[i]);
        if (finding.spans.size() > 4) block += ", ...";
        block += "\n";
    }
    if (file.damage.any()) block += "  damage     " + DescribeDamage(file.damage) + "\n";
    return block;
}

// The widths match TableLine's format, so the header sits above its columns.
std::string TableLineHeader()
{
    return Format("%-40s  %-12s  %-18s  %-12s  %-9s  %s\n", "file", "format", "rate/bits", "bitrate", "bandwidth",
                  "verdict");
}

std::string TableLine(const FileAnalysis& file)
{
    if (!file.analysed) return {};
    const AnalysisResult& analysis = file.analysis;
    // The codec, when known, is shown in place of the container format.
    std::string format = analysis.facts.codec.empty() ? analysis.facts.format : analysis.facts.codec;
    // The widths are minimums: a name longer than 40 characters pushes the later columns right.
    std::string line = Format("%-40s  %-12s  %-18s  %-12s  %-9s  %s", file.name.c_str(), format.c_str(),
                              RateAndBits(analysis).c_str(), BitrateText(analysis.facts).c_str(),
                              analysis.bandwidthHz ? KiloHertz(*analysis.bandwidthHz).c_str() : "-",
                              std::string(VerdictWord(analysis.verdict)).c_str());
    const std::string findings = FindingsInWords(analysis);
    if (!findings.empty()) line += ": " + findings;
    if (file.damage.any()) line += " [damaged]";
    if (!file.complete) line += " [incomplete]";
    return line + "\n";
}

// A file that was not analysed counts in `files` and `failed` only, never in the verdict or format
// maps.
void BatchSummary::add(const FileAnalysis& file)
{
    ++files;
    if (!file.analysed) {
        ++failed;
        return;
    }
    const std::string verdict(VerdictWord(file.analysis.verdict));
    // The maps are std::map, so the summary lists verdicts and formats in alphabetical order.
    ++perVerdict[verdict];
    ++perFormat[file.analysis.facts.codec.empty() ? file.analysis.facts.format : file.analysis.facts.codec];
    if (IsSuspicious(file.analysis.verdict)) suspicious.push_back(file.name + ": " + verdict);
    if (file.analysis.facts.durationSeconds) seconds += *file.analysis.facts.durationSeconds;
}

std::string SummaryBlock(const BatchSummary& summary)
{
    // The leading newline separates the summary from the table above it.
    std::string block = "\n" + Counted(summary.files, "file", "files") + ", " + Duration(summary.seconds) +
                        " of audio";
    if (summary.failed != 0) block += ", " + Grouped(summary.failed) + " not read";
    block += "\n";
    if (!summary.suspicious.empty()) {
        block += "suspicious:\n";
        for (const std::string& line : summary.suspicious) block += "  " + line + "\n";
    }
    // The verdicts and formats lines are printed even when their maps are empty.
    block += "verdicts:";
    for (const auto& [verdict, count] : summary.perVerdict) block += "  " + verdict + " " + Grouped(count);
    block += "\nformats: ";
    for (const auto& [format, count] : summary.perFormat) block += "  " + format + " " + Grouped(count);
    return block + "\n";
}

json JsonObject(const FileAnalysis& file)
{
    // Keys in the order they are set, the same on every line; a field the
    // file has no value for is null.
    const AnalysisResult& analysis = file.analysis;
    const AudioFacts& facts = analysis.facts;
    const bool analysed = file.analysed;
    // `when` turns any value into null for a file that was not analysed.
    const auto when = [&](auto value) { return analysed ? json(value) : json(nullptr); };

    json object;
    object["schemaVersion"] = outputSchemaVersion;
    object["file"] = file.name;
    object["format"] = analysed ? json(facts.format) : json(nullptr);
    object["codec"] = analysed && !facts.codec.empty() ? json(facts.codec) : json(nullptr);
    object["lossless"] = when(facts.lossless);
    // A sample rate or channel count of zero is given as null.
    object["sampleRate"] = analysed && facts.sampleRate != 0 ? json(facts.sampleRate) : json(nullptr);
    object["channels"] = analysed && facts.channels != 0 ? json(facts.channels) : json(nullptr);
    object["bitsPerSample"] = facts.bitsPerSample != 0 ? json(facts.bitsPerSample) : json(nullptr);
    object["usedBits"] = Optional(analysis.usedBits);
    object["durationSeconds"] =
        facts.durationSeconds ? json(Rounded(*facts.durationSeconds, 0.001)) : json(nullptr);
    object["bitrate"] = Optional(facts.bitrate);
    object["vbr"] = when(facts.vbr);
    object["encoder"] = facts.encoder.empty() ? json(nullptr) : json(facts.encoder);
    object["vbrMethod"] = facts.vbrMethod.empty() ? json(nullptr) : json(facts.vbrMethod);
    object["tagLowpassHz"] = Optional(facts.tagLowpassHz);
    object["bandwidthHz"] = Optional(RoundedHz(analysis.bandwidthHz));
    object["bandwidthClass"] = analysed ? json(analysis.bandwidthClass) : json(nullptr);
    // The key is set to null first so that it keeps its place in ordered_json's insertion order
    // when a value replaces it below.
    object["edge"] = nullptr;
    if (analysis.bandwidthHz) {
        const Edge& edge = analysis.edge;
        // Decibel figures are rounded to 0.1 and steadiness to 0.001; the spread is given in whole
        // hertz.
        object["edge"] = {{"sharpnessDbPerKHz", Rounded(edge.sharpnessDbPerKHz, 0.1)},
                          {"depthDb", Rounded(edge.depthDb, 0.1)},
                          {"wall", edge.wall},
                          {"steadiness", Rounded(edge.steadiness, 0.001)},
                          {"spreadHz", std::llround(edge.spreadHz)}};
    }
    object["originalSampleRate"] = Optional(analysis.originalSampleRate);
    object["expectedBandwidthHz"] = Optional(RoundedHz(analysis.expectedBandwidthHz));
    object["channelDifferenceDb"] =
        analysis.channelDifferenceDb ? json(Rounded(*analysis.channelDifferenceDb, 0.1)) : json(nullptr);
    object["soundingSeconds"] = when(Rounded(analysis.soundingSeconds, 0.001));
    object["verdict"] = analysed ? json(VerdictWord(analysis.verdict)) : json(nullptr);
    json findings = json::array();
    for (const Finding& finding : analysis.findings) {
        json spans = json::array();
        for (const TimeSpan& span : finding.spans) {
            // Each span is a [start, end] pair in seconds, rounded to milliseconds.
            spans.push_back({Rounded(span.startSeconds, 0.001), Rounded(span.endSeconds, 0.001)});
        }
        findings.push_back({{"kind", FindingKindWord(finding.kind)}, {"detail", finding.detail}, {"spans", spans}});
    }
    object["findings"] = analysed ? findings : json(nullptr);
    // The bandwidth over time: [start, end, Hz or null] per stretch.
    json track = json::array();
    for (const BandwidthSegment& segment : analysis.bandwidthTrack) {
        track.push_back({Rounded(segment.startSeconds, 0.001), Rounded(segment.endSeconds, 0.001),
                         Optional(RoundedHz(segment.bandwidthHz))});
    }
    object["bandwidthTrack"] = analysed ? track : json(nullptr);

    // The exact cut-off report of MPEG audio, as the Quelvane export gives it.
    object["result"] = file.exact ? json(file.exact->result) : json(nullptr);
    object["report"] = file.exact ? json(file.exact->report) : json(nullptr);
    object["silentFrames"] = file.exact ? json(file.exact->silentFrames) : json(nullptr);
    // `complete` is given even for a file that was not analysed.
    object["frames"] = when(file.frames);
    object["complete"] = file.complete;

    // Both damage keys are placed now, so their position holds whether or not the file was
    // analysed.
    object["damaged"] = nullptr;
    object["damage"] = nullptr;
    if (analysed) {
        const FrameDamage& damage = file.damage;
        object["damaged"] = damage.any();
        json first = json::array();
        for (const DamageEvent& event : damage.first) {
            first.push_back({{"kind", DamageKindWord(event.kind)},
                             {"byteOffset", event.byteOffset},
                             {"afterFrame", event.frame},
                             {"bytes", event.bytes}});
            // A "reason" key is added only when the reason text is non-empty.
            if (*event.reason != '\0') first.back()["reason"] = event.reason;
        }
        object["damage"] = {{"lostSyncs", damage.lostSyncs}, {"lostSyncBytes", damage.lostSyncBytes},
                            {"badCrcs", damage.badCrcs},     {"badFrames", damage.badFrames},
                            {"trailingBytes", damage.trailingBytes}, {"first", first}};
    }
    object["error"] = file.error.empty() ? json(nullptr) : json(file.error);
    return object;
}

std::string JsonLine(const FileAnalysis& file)
{
    // An indent of -1 dumps compactly, with no newline inside the object. ensure_ascii is false,
    // so UTF-8 passes through as is.
    return JsonObject(file).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string CsvHeader()
{
    std::string header =
        "file,format,codec,lossless,sample_rate,channels,bits_per_sample,used_bits,duration_seconds,bitrate,vbr,"
        "encoder,tag_lowpass_hz,bandwidth_hz,bandwidth_class,edge_sharpness_db_per_khz,edge_depth_db,edge_wall,"
        "edge_steadiness,original_sample_rate,verdict,findings,result,complete,frames";
    // One count column per threshold, named by its label in Hz: k = 0 gives count_12000 and k = 3
    // gives count_15000.
    for (int k = 0; k < thresholdCount; ++k) header += ",count_" + std::to_string(12'000 + 1'000 * k);
    return header + ",damaged,error,schema_version\n";
}

std::string CsvRow(const FileAnalysis& file)
{
    // The CSV holds the JSON's values, flattened: one source for both.
    const json object = JsonObject(file);
    // Each field starts with its comma, because the row begins with the name. Null gives an empty
    // field, a boolean gives 1 or 0, a string is quoted through CsvField, and a number uses its
    // JSON text.
    const auto field = [&](const char* key) -> std::string {
        const json& value = object.at(key);
        if (value.is_null()) return ",";
        if (value.is_boolean()) return value.get<bool>() ? ",1" : ",0";
        if (value.is_string()) return "," + CsvField(value.get<std::string>());
        return "," + value.dump();
    };
    const json& edge = object.at("edge");
    const auto edgeField = [&](const char* key) -> std::string {
        // Without an edge, all four edge columns are empty.
        if (edge.is_null()) return ",";
        const json& value = edge.at(key);
        return value.is_boolean() ? (value.get<bool>() ? ",1" : ",0") : "," + value.dump();
    };

    std::string row = CsvField(file.name);
    for (const char* key : {"format", "codec", "lossless", "sampleRate", "channels", "bitsPerSample", "usedBits",
                            "durationSeconds", "bitrate", "vbr", "encoder", "tagLowpassHz", "bandwidthHz",
                            "bandwidthClass"}) {
        row += field(key);
    }
    for (const char* key : {"sharpnessDbPerKHz", "depthDb", "wall", "steadiness"}) row += edgeField(key);
    row += field("originalSampleRate") + field("verdict");
    // Findings are one field of words joined by "; ", not the JSON array.
    row += "," + CsvField(FindingsInWords(file.analysis));
    row += field("result") + field("complete") + field("frames");
    for (int k = 0; k < thresholdCount; ++k) {
        // Counts are read straight from the report; without an exact report, the columns are
        // empty.
        row += file.exact ? "," + std::to_string(CountAt(file.exact->report, k)) : ",";
    }
    row += field("damaged") + field("error") + field("schemaVersion");
    return row + "\n";
}

std::string CsvField(std::string_view text)
{
    // Text holding no comma, quote or line break is returned unchanged. Otherwise the text is
    // wrapped in quotes and each quote is doubled, so say "hi" becomes "say ""hi""".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

std::string_view DamageKindWord(DamageKind kind)
{
    switch (kind) {
    case DamageKind::lostSync: return "lostSync";
    case DamageKind::badCrc: return "badCrc";
    case DamageKind::badFrame: return "badFrame";
    case DamageKind::trailingBytes: return "trailingBytes";
    }
    // Reached only for a value outside the four enumerators.
    return "lostSync";
}

}  // namespace quelvane::cli
