// The project's libmad (scripts/build-libmad.sh), linked statically.
#include <mad.h>

#include "mad_backends.h"

// MADCALL gives the plain function name, so the shared decode loop calls the statically linked
// libmad directly.
#define MADCALL(name) name
#ifndef mad_synth_finish
// When mad.h gives no mad_synth_finish macro, the loop's call becomes a no-op that still names its
// argument.
#define mad_synth_finish(synth) ((void)(synth))
#endif
#include "decode_loop.inc"

namespace quelvane::madcheck {

DecodeResult DecodeWithProjectLibmad(const unsigned char* data, size_t size, Compared compared, ProjectCode code)
{
    // For example, firstChannel with scalar gives MAD_OPTION_FIRSTCHANNEL | MAD_OPTION_SCALAR, and
    // allChannels with fastest gives 0, leaving libmad's own choice of code.
    const int options = (compared == Compared::firstChannel ? MAD_OPTION_FIRSTCHANNEL : 0) |
                        (code == ProjectCode::noAvx2 ? MAD_OPTION_NOAVX2 : 0) |
                        (code == ProjectCode::scalar ? MAD_OPTION_SCALAR : 0);
    return DecodeLoop(data, size, compared, options);
}

const char* ProjectCodeName(ProjectCode code)
{
    switch (code) {
        case ProjectCode::fastest:
            return "fastest";
        case ProjectCode::noAvx2:
            return "no-avx2";
        case ProjectCode::scalar:
            return "scalar";
    }
    return "?";
}

}  // namespace quelvane::madcheck
