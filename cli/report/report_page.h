// The report's page: the embedded HTML, CSS and JavaScript, with the
// library's rows as one JSON block that the script reads. Nothing from the
// files is ever written as markup: names and findings go into the JSON
// block, escaped so that no text can close it, and the script shows them
// with textContent.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "database/library_database.h"

namespace quelvane::cli {

// One row of the page from a stored file: name and folder, format, rate and
// bits, bitrate, bandwidth, verdict, findings in words, the exact cut-off
// report, the bandwidth track, and the relative links of its pictures
// (null when there is none).
nlohmann::json ReportRow(const LibraryRow& row, const std::optional<std::string>& thumbnail,
                         const std::optional<std::string>& picture);

// `value` as JSON that can stand inside a <script> element: "<", ">" and
// "&" (and the two line separators JavaScript once treated as line ends)
// written as \u escapes, so no "</script>" or "<!--" can appear in it.
std::string ScriptSafeJson(const nlohmann::json& value);

// The whole page; `nonce` lets the page's own style and script run under
// its Content-Security-Policy, which allows nothing else.
std::string ReportPage(const nlohmann::json& data, std::string_view nonce);

// A fresh nonce: 16 random bytes in base64.
std::string MakeNonce();

// A relative link to `name` inside the report, each step percent-encoded.
std::string RelativeLink(std::string_view folder, std::string_view name);

}  // namespace quelvane::cli
