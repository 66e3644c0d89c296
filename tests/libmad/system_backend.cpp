// Debian's libmad0, the reference: loaded at run time from libmad.so.0 with
// its own symbol lookup first (RTLD_DEEPBIND; the sanitizers' runtimes
// refuse that flag, and there the project's libmad's hidden symbols already
// keep the two apart), and compiled against Debian's mad.h (this target
// does not see the project's).
#include <mad.h>

#include <dlfcn.h>

#include <mutex>

#include "mad_backends.h"

namespace {

// Entry points resolved from libmad.so.0, each typed from the declaration in the mad.h this file
// is compiled against. A null stream_init marks the library as unusable, and error holds the
// reason.
struct SystemMad {
    decltype(&mad_stream_init) stream_init = nullptr;
    decltype(&mad_stream_finish) stream_finish = nullptr;
    decltype(&mad_stream_buffer) stream_buffer = nullptr;
    decltype(&mad_frame_init) frame_init = nullptr;
    decltype(&mad_frame_finish) frame_finish = nullptr;
    decltype(&mad_frame_decode) frame_decode = nullptr;
    decltype(&mad_synth_init) synth_init = nullptr;
    decltype(&mad_synth_frame) synth_frame = nullptr;
    std::string error;
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports sanitizers through __has_feature and GCC through the __SANITIZE_* macros, so both
// are checked; either one drops RTLD_DEEPBIND.
#define QUELVANE_NO_DEEPBIND 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELVANE_NO_DEEPBIND 1
#endif

// Loads the library at most once, even when called from several threads. Each later call returns
// the same table, including a failed one, so a failure is never retried.
const SystemMad& Load()
{
    static SystemMad mad;
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef QUELVANE_NO_DEEPBIND
        void* handle = dlopen("libmad.so.0", RTLD_NOW | RTLD_LOCAL);
#else
        void* handle = dlopen("libmad.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
        if (handle == nullptr) {
            // dlerror gives the message of the failed dlopen.
            mad.error = dlerror();
            return;
        }
        // Stores dlsym's result cast to the field's own pointer type, and reports whether the
        // symbol was found.
        auto get = [handle](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            return fn != nullptr;
        };
        // The && chain stops at the first missing symbol, so the later fields stay null.
        if (!(get(mad.stream_init, "mad_stream_init") && get(mad.stream_finish, "mad_stream_finish") &&
              get(mad.stream_buffer, "mad_stream_buffer") && get(mad.frame_init, "mad_frame_init") &&
              get(mad.frame_finish, "mad_frame_finish") && get(mad.frame_decode, "mad_frame_decode") &&
              get(mad.synth_init, "mad_synth_init") && get(mad.synth_frame, "mad_synth_frame"))) {
            mad.error = "libmad.so.0 lacks a function";
            // SystemLibmadAvailable tests only stream_init, so clearing it marks the whole table
            // unusable even though earlier pointers stay set.
            mad.stream_init = nullptr;
        }
    });
    return mad;
}

}  // namespace

#undef mad_synth_finish
// mad_synth_finish is not loaded. Whatever Debian's mad.h defines for it is replaced by a no-op,
// which MADCALL_mad_synth_finish below also names.
#define mad_synth_finish(synth) ((void)(synth))
#define MADCALL_mad_stream_init Load().stream_init
// MADCALL(name) pastes into MADCALL_name, which sends each libmad call in the decode loop through
// Load()'s table. Macros expand where they are used, so the definitions after this one still
// apply.
#define MADCALL(name) MADCALL_##name
#define MADCALL_mad_stream_finish Load().stream_finish
#define MADCALL_mad_stream_buffer Load().stream_buffer
#define MADCALL_mad_frame_init Load().frame_init
#define MADCALL_mad_frame_finish Load().frame_finish
#define MADCALL_mad_frame_decode Load().frame_decode
#define MADCALL_mad_synth_init Load().synth_init
#define MADCALL_mad_synth_frame Load().synth_frame
#define MADCALL_mad_synth_finish mad_synth_finish
#include "decode_loop.inc"

namespace quelvane::madcheck {

bool SystemLibmadAvailable(std::string* why)
{
    const SystemMad& mad = Load();
    if (why != nullptr) *why = mad.error;
    return mad.stream_init != nullptr;
}

DecodeResult DecodeWithSystemLibmad(const unsigned char* data, size_t size, Compared compared)
{
    // Options are 0 whatever is compared: following the header's rule, Debian's libmad always
    // decodes every channel.
    return DecodeLoop(data, size, compared, 0);
}

}  // namespace quelvane::madcheck
