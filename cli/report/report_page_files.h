// The report page's files as the build embedded them (cli/report/page/).
#pragma once

#include <string_view>

namespace quelvane::cli {

extern const std::string_view pageHtml;    // index.html, with @NONCE@, @STYLE@, @SCRIPT@ and @DATA@ to fill in
extern const std::string_view pageCss;     // report.css
extern const std::string_view pageScript;  // report.js

}  // namespace quelvane::cli
