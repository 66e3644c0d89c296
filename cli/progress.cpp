/*
 * Draws the batch's progress line on a terminal and decides whether it is wanted at all. Worker
 * threads report through started and finished, which update the counters under the mutex; the
 * output thread calls draw, which snapshots those counters and rebuilds the line, and clear, which
 * wipes it before other output. The time left is scaled from the bytes of finished files, and
 * FitToColumns cuts the line to the terminal's width by counting UTF-8 characters and their
 * display widths.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

namespace quelvane::cli {

namespace {

size_t TerminalColumns(std::FILE* stream)
{
    winsize size{};
    // Falls back to 80 columns when the stream is no terminal or reports a width of 0.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Decodes one UTF-8 character at `text[at]`; nullopt for a malformed one.
bool NextCharacter(const std::string& text, size_t at, char32_t& code, size_t& length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        length = 1;
        return true;
    }
    // Continuation bytes 0x80 to 0xBF, 0xC0, 0xC1 and anything above 0xF4 are refused as lead
    // bytes; each accepted lead sets the length and keeps only its payload bits.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return false;
    // A sequence cut off by the end of the text counts as malformed.
    if (at + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        // For "é", C3 A9: the lead leaves 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    return true;
}

bool IsWide(char32_t c)
{
    // Hangul, CJK and fullwidth forms and two emoji blocks take two terminal columns; everything
    // else counts as one.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

bool WantsProgress(std::FILE* stream, bool quiet, std::FILE* results)
{
    // isatty returns 1 only for a terminal.
    if (quiet || isatty(fileno(stream)) != 1) return false;
    struct stat status {};
    // Results going to a pipe or socket suppress the line; if fstat fails the line is kept.
    if (results != nullptr && ::fstat(fileno(results), &status) == 0 &&
        (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        return false;
    }
    return true;
}

std::string FormatDuration(std::chrono::seconds duration)
{
    const long long total = duration.count();
    char text[32];
    if (total >= 3600) {
        // 3725 seconds gives "1:02:05"; below an hour, 65 seconds gives "1:05".
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::chrono::seconds RemainingTime(std::chrono::steady_clock::duration elapsed, uintmax_t doneBytes,
                                   uintmax_t totalBytes)
{
    // The -1 stands for unknown; draw then shows "--:--".
    if (doneBytes == 0) return std::chrono::seconds(-1);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // 30 seconds for 100 MB out of 400 MB gives 30 × 300 / 100 = 90 seconds; the min keeps the
    // subtraction from wrapping if more bytes are reported done than the total.
    const double left = seconds * double(totalBytes - std::min(doneBytes, totalBytes)) / double(doneBytes);
    // Rounded to the nearest second.
    return std::chrono::seconds(static_cast<long long>(left + 0.5));
}

std::string FitToColumns(const std::string& text, size_t columns)
{
    // Characters with their widths, malformed bytes already replaced.
    std::vector<std::pair<std::string, size_t>> characters;
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        size_t length = 0;
        // Control characters below 0x20 and DEL are shown as "?" too, so a byte such as ESC in a
        // file name never reaches the terminal raw.
        if (NextCharacter(text, at, code, length) && code >= 0x20 && code != 0x7F) {
            characters.emplace_back(text.substr(at, length), IsWide(code) ? 2 : 1);
            at += length;
        } else {
            characters.emplace_back("?", 1);
            at += 1;
        }
    }
    size_t width = 0;
    for (const auto& character : characters) width += character.second;

    const std::string ellipsis = "...";
    size_t first = 0;
    // With 10 one-column characters and 8 columns, the width becomes 13 with the ellipsis, and
    // five characters are dropped from the start, giving "..." plus the last five.
    if (width > columns) {
        width += ellipsis.size();
        while (first < characters.size() && width > columns) width -= characters[first++].second;
    }
    // Fewer than three columns leave the ellipsis out; text that already fits keeps first at 0 and
    // is returned whole.
    std::string fitted = first > 0 && columns >= ellipsis.size() ? ellipsis : "";
    for (size_t i = first; i < characters.size(); ++i) fitted += characters[i].first;
    return fitted;
}

ProgressLine::ProgressLine(bool enabled, std::vector<uintmax_t> sizes, std::FILE* stream)
    : enabled_(enabled),
      stream_(stream),
      sizes_(std::move(sizes)),
      totalBytes_(std::accumulate(sizes_.begin(), sizes_.end(), uintmax_t{0})),
      start_(std::chrono::steady_clock::now())
{
}

void ProgressLine::started(size_t /*index*/, std::string name)
{
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    current_ = std::move(name);
}

void ProgressLine::finished(size_t index)
{
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    ++done_;
    // An index beyond the sizes counts the file but adds no bytes to the estimate.
    if (index < sizes_.size()) doneBytes_ += sizes_[index];
}

void ProgressLine::draw()
{
    if (!enabled_) return;
    std::string head;
    std::string current;
    {
        std::lock_guard lock(mutex_);
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const auto left = RemainingTime(elapsed, doneBytes_, totalBytes_);
        head = std::to_string(done_) + "/" + std::to_string(sizes_.size()) + " files, " +
               FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(elapsed)) + " gone, " +
               (left.count() < 0 ? std::string("--:--") : FormatDuration(left)) + " left  ";
        current = current_;
    }
    // One column less than the terminal, so the cursor never wraps; the
    // file's name gives way first.
    const size_t columns = TerminalColumns(stream_) - 1;
    // When the counters fit, the file's name gets the columns left over; otherwise the counters
    // themselves are cut.
    const std::string line = head.size() < columns ? head + FitToColumns(current, columns - head.size())
                                                   : FitToColumns(head, columns);
    // The carriage return goes back to the start of the line, and the erase sequence removes
    // whatever a longer earlier line left behind.
    std::fprintf(stream_, "\r%s\x1b[K", line.c_str());
    std::fflush(stream_);
    shown_ = true;
}

void ProgressLine::clear()
{
    // A line never drawn writes nothing, which also keeps the destructor's call harmless.
    if (!enabled_ || !shown_) return;
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}

}  // namespace quelvane::cli
