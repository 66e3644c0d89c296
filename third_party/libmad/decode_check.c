/*
 * Decodes each file given the way the frame source does (the whole file as
 * one buffer with the guard bytes behind it; recoverable errors skipped;
 * every frame synthesised) and prints its frame count. Built against libmad
 * under AddressSanitizer by scripts/check-libmad-fixes.sh, so that a read or
 * write outside libmad's buffers stops it.
 *
 *   decode_check FILE...
 */
#include <mad.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long DecodeFile(const char* name)
{
    FILE* file = fopen(name, "rb");
    if (file == NULL) return -1;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    /* Exactly the bytes and the guard: nothing behind them to read. */
    unsigned char* buffer = malloc((size_t)size + MAD_BUFFER_GUARD);
    if (buffer == NULL || fread(buffer, 1, (size_t)size, file) != (size_t)size) {
        fclose(file);
        free(buffer);
        return -1;
    }
    fclose(file);
    memset(buffer + size, 0, MAD_BUFFER_GUARD);

    struct mad_stream stream;
    struct mad_frame frame;
    struct mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, buffer, (unsigned long)size + MAD_BUFFER_GUARD);
    long frames = 0;
    for (;;) {
        if (mad_frame_decode(&frame, &stream) == 0) {
            ++frames;
            mad_synth_frame(&synth, &frame);
        } else if (!MAD_RECOVERABLE(stream.error)) {
            break;
        }
    }
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    free(buffer);
    return frames;
}

int main(int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const long frames = DecodeFile(argv[i]);
        if (frames < 0) {
            fprintf(stderr, "cannot read %s\n", argv[i]);
            ++failures;
            continue;
        }
        printf("%s: %ld frames\n", argv[i], frames);
    }
    return failures == 0 ? 0 : 1;
}
