// The project's libmad (scripts/build-libmad.sh), linked statically.
#include <mad.h>

#include "mad_backends.h"

#define MADCALL(name) name
#ifndef mad_synth_finish
#define mad_synth_finish(synth) ((void)(synth))
#endif
#include "decode_loop.inc"

namespace quelvane::madcheck {

DecodeResult DecodeWithProjectLibmad(const unsigned char* data, size_t size, Compared compared)
{
    return DecodeLoop(data, size, compared, compared == Compared::firstChannel ? MAD_OPTION_FIRSTCHANNEL : 0);
}

}  // namespace quelvane::madcheck
