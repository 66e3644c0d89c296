#include "report_output.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace quelvane::cli {

namespace {

constexpr int barWidth = 30;

int32_t LabelAt(const CutoffReport& report, int k) { return report[1 + 2 * k]; }
int32_t CountAt(const CutoffReport& report, int k) { return report[2 + 2 * k]; }

std::string Format(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string BandwidthLine(const BandwidthEstimate& estimate)
{
    if (!estimate.audioHz) return Format("  bandwidth  -         %s\n", VerdictWord(estimate.verdict).data());
    std::string line = Format("  bandwidth  %-8s  %-6s  (from %d %s with sound)\n",
                              KiloHertz(*estimate.audioHz).c_str(), VerdictWord(estimate.verdict).data(),
                              estimate.soundingFrames, estimate.soundingFrames == 1 ? "frame" : "frames");
    if (estimate.sampleRate != countScaleRate) {
        // The counts read every file as if it were sampled at 44.1 kHz; the
        // estimate above is rescaled to the file's own rate.
        line += Format("             rescaled to %u Hz from %s on the 44.1 kHz scale of the counts\n",
                       estimate.sampleRate, KiloHertz(*estimate.countScaleHz).c_str());
    }
    return line;
}

}  // namespace

std::string_view DamageKindWord(DamageKind kind)
{
    switch (kind) {
    case DamageKind::lostSync: return "lostSync";
    case DamageKind::badCrc: return "badCrc";
    case DamageKind::badFrame: return "badFrame";
    case DamageKind::trailingBytes: return "trailingBytes";
    }
    return "lostSync";
}

std::string KiloHertz(int32_t hz)
{
    return Format("%.1f kHz", hz / 1000.0);
}

std::string TableBlock(const FileAnalysis& analysis)
{
    if (!analysis.report) return {};
    const CutoffReport& report = *analysis.report;
    const BandwidthEstimate& estimate = analysis.estimate;
    const int32_t frames = report[0];

    std::string block = analysis.name + (analysis.complete ? "" : "  (incomplete)") + "\n";
    if (frames == 0) {
        block += "  frames  0: no MPEG audio frame\n";
        return block + BandwidthLine(estimate);
    }
    block += Format("  frames  %d", frames);
    if (estimate.silentFrames > 0) block += Format(" (%d silent, counted at every label)", estimate.silentFrames);
    block += "\n  label     frames   share\n";
    for (int k = 0; k < thresholdCount; ++k) {
        const double share = double(CountAt(report, k)) / frames;
        block += Format("  %2d kHz  %8d  %5.1f%%  ", LabelAt(report, k) / 1000, CountAt(report, k), share * 100.0);
        block += std::string(static_cast<size_t>(share * barWidth + 0.5), '#');
        while (block.back() == ' ') block.pop_back();
        block += "\n";
    }
    block += BandwidthLine(estimate);
    if (analysis.damage.any()) block += "  damage     " + DescribeDamage(analysis.damage) + "\n";
    return block;
}

std::string JsonLine(const FileAnalysis& analysis)
{
    // Keys in the order they are set, the same on every line.
    using json = nlohmann::ordered_json;
    json object;
    object["file"] = analysis.name;
    object["result"] = analysis.result;
    object["complete"] = analysis.complete;
    object["report"] = nullptr;
    object["frames"] = nullptr;
    object["silentFrames"] = nullptr;
    object["soundingFrames"] = nullptr;
    object["sampleRate"] = nullptr;
    object["bandwidthHz"] = nullptr;
    object["bandwidthCountScaleHz"] = nullptr;
    object["verdict"] = nullptr;
    if (analysis.report) {
        const BandwidthEstimate& estimate = analysis.estimate;
        object["report"] = *analysis.report;
        object["frames"] = (*analysis.report)[0];
        object["silentFrames"] = estimate.silentFrames;
        object["soundingFrames"] = estimate.soundingFrames;
        if (estimate.sampleRate != 0) object["sampleRate"] = estimate.sampleRate;
        if (estimate.audioHz) object["bandwidthHz"] = *estimate.audioHz;
        if (estimate.countScaleHz) object["bandwidthCountScaleHz"] = *estimate.countScaleHz;
        object["verdict"] = VerdictWord(estimate.verdict);
    }
    object["damaged"] = nullptr;
    object["damage"] = nullptr;
    if (analysis.analysed) {
        const FrameDamage& damage = analysis.damage;
        object["damaged"] = damage.any();
        json first = json::array();
        for (const DamageEvent& event : damage.first) {
            first.push_back({{"kind", DamageKindWord(event.kind)},
                             {"byteOffset", event.byteOffset},
                             {"afterFrame", event.frame},
                             {"bytes", event.bytes}});
            if (*event.reason != '\0') first.back()["reason"] = event.reason;
        }
        object["damage"] = {{"lostSyncs", damage.lostSyncs}, {"lostSyncBytes", damage.lostSyncBytes},
                            {"badCrcs", damage.badCrcs},     {"badFrames", damage.badFrames},
                            {"trailingBytes", damage.trailingBytes}, {"first", first}};
    }
    object["error"] = analysis.error.empty() ? json(nullptr) : json(analysis.error);
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string CsvHeader()
{
    std::string header = "file,result,complete,frames,silent_frames,sounding_frames";
    for (int k = 0; k < thresholdCount; ++k) header += ",count_" + std::to_string(12'000 + 1'000 * k);
    return header + ",sample_rate,bandwidth_hz,bandwidth_count_scale_hz,verdict,damaged,error\n";
}

std::string CsvRow(const FileAnalysis& analysis)
{
    const auto number = [](auto value) { return "," + std::to_string(value); };
    const auto optional = [&](const std::optional<int32_t>& value) { return value ? number(*value) : ","; };

    std::string row = CsvField(analysis.name) + number(analysis.result) + (analysis.complete ? ",1" : ",0");
    if (analysis.report) {
        const CutoffReport& report = *analysis.report;
        const BandwidthEstimate& estimate = analysis.estimate;
        row += number(report[0]) + number(estimate.silentFrames) + number(estimate.soundingFrames);
        for (int k = 0; k < thresholdCount; ++k) row += number(CountAt(report, k));
        row += estimate.sampleRate != 0 ? number(estimate.sampleRate) : ",";
        row += optional(estimate.audioHz) + optional(estimate.countScaleHz);
        row += "," + std::string(VerdictWord(estimate.verdict));
        row += analysis.damage.any() ? ",1" : ",0";
    } else {
        row += std::string(3 + thresholdCount + 5, ',');
    }
    return row + "," + CsvField(analysis.error) + "\n";
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

}  // namespace quelvane::cli
