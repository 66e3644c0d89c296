// Every audio stream the tests have: the fixtures that the build makes and
// the shared compliance streams. Between them they hold mono, stereo, joint
// stereo and dual-channel streams of Layers I, II and III, of MPEG-1, MPEG-2
// and MPEG-2.5.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

#include "test_support.h"

namespace quelvane::testing {

inline std::vector<std::filesystem::path> AllTestStreams()
{
    std::vector<std::filesystem::path> streams;
    for (const auto& dir : {Fixture(""), Conformance("")}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".mp1" || extension == ".mp2" || extension == ".mp3"))
                streams.push_back(entry.path());
        }
    }
    std::sort(streams.begin(), streams.end());
    return streams;
}

}  // namespace quelvane::testing
