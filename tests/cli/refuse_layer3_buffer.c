/* Loaded with LD_PRELOAD into the tool: refuses the decoder's Layer III
 * overlap buffer (2 x 32 x 18 samples), which the decoder asks for when the
 * first Layer III frame of a file arrives. A file of Layer II frames followed
 * by Layer III frames then fails part-way through. */
#include <stddef.h>

extern void* __libc_calloc(size_t count, size_t size);

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size)
{
    if (count == 2 * 32 * 18 && size == 4) return NULL;
    return __libc_calloc(count, size);
}
