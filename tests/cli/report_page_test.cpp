// The report page's data block: no text from a file can end it or become
// markup, and links to the pictures are relative and percent-encoded.
#include <gtest/gtest.h>

#include "report/report_page.h"

namespace quelvane::cli {
namespace {

using json = nlohmann::json;

TEST(ScriptSafeJson, NoTextCanCloseTheScriptElementAndTheValueStaysTheSame)
{
    const struct {
        std::string text;
        std::string written;  // how the text appears inside the block
    } cases[] = {
        {"</script><script>alert(1)</script>", R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
        {"<!-- a", R"("\u003c!-- a")"},
        {"<img src=x onerror=alert(1)>.mp3", R"("\u003cimg src=x onerror=alert(1)\u003e.mp3")"},
        {"Tom & Jerry", R"("Tom \u0026 Jerry")"},
        {"line\u2028separator\u2029", R"("line\u2028separator\u2029")"},
        {"caf\xe9.mp3", "\"caf\xef\xbf\xbd.mp3\""},  // a Latin-1 byte shows as U+FFFD
    };
    for (const auto& c : cases) {
        const std::string written = ScriptSafeJson(json(c.text));
        EXPECT_EQ(written, c.written) << c.text;
        EXPECT_EQ(written.find('<'), std::string::npos);
        if (c.text.find('\xe9') == std::string::npos) {
            EXPECT_EQ(json::parse(written), json(c.text));
        }
    }
}

TEST(ReportPage, FillsTheTemplateOnceAndAllowsOnlyItsOwnScript)
{
    const json data = {{"rows", json::array({json{{"name", "@NONCE@ @DATA@ </script>"}}})}};
    const std::string page = ReportPage(data, "abc123");
    EXPECT_NE(page.find("script-src 'nonce-abc123'"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page.find("@STYLE@"), std::string::npos);
    EXPECT_EQ(page.find("@SCRIPT@"), std::string::npos);
    // The name's look-alike placeholders stay as they are, inside the data.
    EXPECT_NE(page.find(R"("@NONCE@ @DATA@ \u003c/script\u003e")"), std::string::npos);
    // Nothing that loads from elsewhere (the SVG namespace is a name, not a load).
    for (const char* load : {"src=\"http", "href=\"http", "url(", "@import", "fetch(", "XMLHttpRequest"}) {
        EXPECT_EQ(page.find(load), std::string::npos) << load;
    }
}

TEST(RelativeLink, EncodesEveryStep)
{
    EXPECT_EQ(RelativeLink("thumbnails", "12.png"), "thumbnails/12.png");
    EXPECT_EQ(RelativeLink("a b", "x?#%.png"), "a%20b/x%3F%23%25.png");
}

TEST(MakeNonce, IsFreshEachTime)
{
    const std::string a = MakeNonce();
    EXPECT_EQ(a.size(), 24u);
    EXPECT_NE(a, MakeNonce());
}

}  // namespace
}  // namespace quelvane::cli
