/*
 * Turns decode results into a short digest and a readable account of where two results part.
 * Digest hashes the event count and then each event's error, first and second fields in order;
 * DescribeDifference walks both event lists in step to the first unequal event and reports the
 * totals, that position and the two events there.
 */
#include <cstdio>
#include <string>

#include "mad_backends.h"

namespace quelvane::madcheck {

uint64_t Digest(const DecodeResult& result)
{
    uint64_t h = 1469598103934665603ull;
    // FNV-1a style: each 32-bit value is fed low byte first, xor then multiply, so the digest
    // depends on the order of events as well as their content.
    auto add = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    add(static_cast<uint32_t>(result.events.size()));
    for (const DecodeEvent& e : result.events) {
        add(e.error);
        add(e.first);
        add(e.second);
    }
    return h;
}

static std::string Name(const DecodeEvent& e)
{
    char text[64];
    if (e.error == 0)
        std::snprintf(text, sizeof text, "frame %08x %08x", e.first, e.second);
    else
        std::snprintf(text, sizeof text, "error 0x%04x", e.error);
    return text;
}

std::string DescribeDifference(const DecodeResult& project, const DecodeResult& system)
{
    size_t i = 0;
    size_t frame = 0;
    while (i < project.events.size() && i < system.events.size() && project.events[i] == system.events[i]) {
        // Counts only error-free events before the difference, so frame is the number of frames
        // both sides agreed on.
        if (project.events[i].error == 0) ++frame;
        ++i;
    }
    char text[256];
    std::snprintf(text, sizeof text, "frames %u/%u errors %u/%u (project/system); first difference at call %zu (after %zu frames): %s / %s",
                  project.frames, system.frames, project.errors, system.errors, i, frame,
                  i < project.events.size() ? Name(project.events[i]).c_str() : "end",
                  i < system.events.size() ? Name(system.events[i]).c_str() : "end");
    return text;
}

}  // namespace quelvane::madcheck
