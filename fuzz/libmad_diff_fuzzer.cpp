// The project's libmad against Debian's libmad0 on arbitrary input: both
// must give the same sequence of decoded frames (checksums of each
// channel's samples, and of the first alone when the project's libmad
// decodes only that one) and decoder errors (tests/libmad/mad_backends.h),
// the project's libmad with its fastest code (AVX2), with its code without
// AVX2 (SSE4.1) and with its scalar code. In the fuzz build the project's
// libmad is compiled with the fuzzer's coverage instrumentation and the
// sanitizers, so the fuzzer sees the decoder's branches; Debian's is loaded
// with dlopen as it is installed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mad_backends.h"

using namespace quelvane::madcheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool loaded = [] {
        std::string why;
        if (SystemLibmadAvailable(&why)) return true;
        std::fprintf(stderr, "libmad_diff_fuzzer: cannot load Debian's libmad0: %s\n", why.c_str());
        std::abort();
    }();
    (void)loaded;
    for (const Compared compared : {Compared::allChannels, Compared::firstChannel}) {
        const DecodeResult system = DecodeWithSystemLibmad(data, size, compared);
        for (const ProjectCode code : {ProjectCode::fastest, ProjectCode::noAvx2, ProjectCode::scalar}) {
            const DecodeResult project = DecodeWithProjectLibmad(data, size, compared, code);
            if (!(project == system)) {
                std::fprintf(stderr, "libmad_diff_fuzzer: the libraries differ (%s channels, %s code): %s\n",
                             compared == Compared::allChannels ? "all" : "first", ProjectCodeName(code),
                             DescribeDifference(project, system).c_str());
                std::abort();
            }
        }
    }
    return 0;
}
