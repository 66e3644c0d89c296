/*
 * Builds the report's single HTML page from the embedded page, style and script texts and a JSON
 * block of rows. ReportRow turns one stored row's JSON record into the page's flat row,
 * ScriptSafeJson escapes the JSON for a script element, and ReportPage fills the placeholders,
 * putting the data in last. MakeNonce gives the value for @NONCE@, and RelativeLink builds
 * percent-encoded folder/name links.
 */
#include "report/report_page.h"

#include <fstream>
#include <random>

#include "report/report_page_files.h"

namespace quelvane::cli {

namespace {

using json = nlohmann::json;

// A missing key yields a reference to one static null, so absent fields come out as JSON null.
const json& Field(const json& record, const char* key)
{
    static const json null;
    const auto found = record.find(key);
    return found == record.end() ? null : *found;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // Searching resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string PercentEncoded(std::string_view step)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : step) {
        // Letters, digits and - _ . ~ stay; every other byte, '/' and the bytes of multi-byte
        // UTF-8 included, becomes %XX in upper-case hex, so a space becomes %20.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    return encoded;
}

}  // namespace

std::string RelativeLink(std::string_view folder, std::string_view name)
{
    return PercentEncoded(folder) + "/" + PercentEncoded(name);
}

json ReportRow(const LibraryRow& row, const std::optional<std::string>& thumbnail,
               const std::optional<std::string>& picture)
{
    // A record that is not valid JSON, or not an object, is read as empty, so every field below
    // becomes null or empty.
    json record = json::parse(row.record, nullptr, false);
    if (!record.is_object()) record = json::object();
    // The record's name is the path with bytes that are not UTF-8 shown as U+FFFD.
    const json& fileField = Field(record, "file");
    const std::string file = fileField.is_string() ? fileField.get<std::string>() : std::string();
    const size_t slash = file.rfind('/');
    const json& codec = Field(record, "codec");

    json out;
    out["id"] = row.id;
    out["name"] = slash == std::string::npos ? file : file.substr(slash + 1);
    // A file at the root keeps "/" as its folder: "/a.flac" gives folder "/" and name "a.flac"; a
    // name with no slash gives an empty folder.
    out["folder"] = slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
    // The codec is preferred; a record without a string codec falls back to its format field.
    out["format"] = codec.is_string() ? codec : Field(record, "format");
    out["rate"] = Field(record, "sampleRate");
    out["bits"] = Field(record, "bitsPerSample");
    out["usedBits"] = Field(record, "usedBits");
    out["bitrate"] = Field(record, "bitrate");
    out["vbr"] = Field(record, "vbr");
    out["bandwidth"] = Field(record, "bandwidthHz");
    out["verdict"] = Field(record, "verdict");
    // The details of all findings that have a string detail are joined with "; "; findings without
    // one are skipped.
    std::string findings;
    if (const json& list = Field(record, "findings"); list.is_array()) {
        for (const json& finding : list) {
            if (finding.contains("detail") && finding["detail"].is_string()) {
                findings += (findings.empty() ? "" : "; ") + finding["detail"].get<std::string>();
            }
        }
    }
    out["findings"] = findings;
    // The exact report: the frames, then the count at each label 12 to 20 kHz.
    out["report"] = nullptr;
    out["frames"] = nullptr;
    // Only a 19-element report is used: element 0 is the frame count and the counts sit at even
    // positions 2 to 18, so k = 8 reads element 18, the last.
    if (const json& report = Field(record, "report"); report.is_array() && report.size() == 19) {
        json counts = json::array();
        for (size_t k = 0; k < 9; ++k) counts.push_back(report[2 + 2 * k]);
        out["report"] = counts;
        out["frames"] = report[0];
    }
    json track = json::array();
    if (const json& segments = Field(record, "bandwidthTrack"); segments.is_array()) {
        // A segment that is not a three-element array still adds a null, so the track keeps one
        // entry per segment.
        for (const json& segment : segments) track.push_back(segment.is_array() && segment.size() == 3 ? segment[2] : json());
    }
    out["track"] = track;
    out["duration"] = Field(record, "durationSeconds");
    out["size"] = row.stamp.size;
    out["error"] = Field(record, "error");
    out["damaged"] = Field(record, "damaged");
    out["thumbnail"] = thumbnail ? json(*thumbnail) : json();
    out["picture"] = picture ? json(*picture) : json();
    return out;
}

std::string ScriptSafeJson(const json& value)
{
    // ensure_ascii is off, and invalid UTF-8 is replaced with U+FFFD instead of making dump throw.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    // Inside JSON these characters can only be within strings, where the
    // escapes mean the same characters.
    std::string safe;
    safe.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') safe += "\\u003c";
        else if (c == '>') safe += "\\u003e";
        else if (c == '&') safe += "\\u0026";
        else if (c == '\xe2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            safe += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else safe += c;
    }
    return safe;
}

std::string ReportPage(const json& data, std::string_view nonce)
{
    std::string page(pageHtml);
    // The data goes in last, so that nothing in it is taken for a placeholder.
    ReplaceAll(page, "@NONCE@", nonce);
    ReplaceAll(page, "@STYLE@", pageCss);
    ReplaceAll(page, "@SCRIPT@", pageScript);
    const size_t at = page.find("@DATA@");
    // Only the first @DATA@ is replaced, 6 being its length.
    if (at != std::string::npos) page.replace(at, 6, ScriptSafeJson(data));
    return page;
}

std::string MakeNonce()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned char bytes[18] = {};
    std::ifstream random("/dev/urandom", std::ios::binary);
    // /dev/urandom is read first; when it cannot give all 18 bytes, std::random_device fills them
    // instead.
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        std::random_device device;
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    std::string nonce;
    // The 18 bytes are taken three at a time as a 24-bit value and written as four 6-bit digits,
    // giving 24 characters with no padding needed.
    for (size_t i = 0; i < sizeof bytes; i += 3) {
        const unsigned value = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) nonce += alphabet[(value >> shift) & 63];
    }
    return nonce;
}

}  // namespace quelvane::cli
