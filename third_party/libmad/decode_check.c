/*
 * Decodes each file given the way the frame source does (the whole file as
 * one buffer with the guard bytes behind it; recoverable errors skipped;
 * every frame synthesised) and prints its frame and error counts and a
 * digest of every call of mad_frame_decode: the error code, or a checksum
 * of every channel's samples. Built against libmad under AddressSanitizer by
 * scripts/check-libmad-fixes.sh, so that a read or write outside libmad's
 * buffers stops it; built for Windows too, where its lines must be the
 * Linux build's (scripts/test-windows.sh).
 *
 *   decode_check [--calls] FILE...
 *
 * --calls prints every call as well, to find where two builds part.
 */
#include <mad.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* FNV-1a over the four bytes of a value, lowest first. */
static uint32_t Mix(uint32_t hash, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        hash ^= (value >> (8 * i)) & 0xff;
        hash *= 16777619u;
    }
    return hash;
}

static uint32_t SamplesChecksum(const struct mad_pcm* pcm)
{
    uint32_t hash = Mix(Mix(Mix(2166136261u, pcm->length), pcm->samplerate), pcm->channels);
    for (unsigned c = 0; c < pcm->channels; ++c)
        for (unsigned i = 0; i < pcm->length; ++i) hash = Mix(hash, (uint32_t)pcm->samples[c][i]);
    return hash;
}

struct Counts {
    long frames;
    long errors;
    uint32_t digest;
};

/* False when the file cannot be read. */
static int DecodeFile(const char* name, int printCalls, struct Counts* counts)
{
    FILE* file = fopen(name, "rb");
    if (file == NULL) return 0;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    /* Exactly the bytes and the guard: nothing behind them to read. */
    unsigned char* buffer = malloc((size_t)size + MAD_BUFFER_GUARD);
    if (buffer == NULL || fread(buffer, 1, (size_t)size, file) != (size_t)size) {
        fclose(file);
        free(buffer);
        return 0;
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
    counts->frames = 0;
    counts->errors = 0;
    counts->digest = 2166136261u;
    for (long call = 0;; ++call) {
        const int decoded = mad_frame_decode(&frame, &stream) == 0;
        uint32_t result;
        if (decoded) {
            ++counts->frames;
            mad_synth_frame(&synth, &frame);
            result = SamplesChecksum(&synth.pcm);
            if (printCalls) printf("  %ld frame %08lx\n", call, (unsigned long)result);
        } else {
            ++counts->errors;
            result = stream.error;
            if (printCalls) printf("  %ld error 0x%04x\n", call, (unsigned)stream.error);
        }
        /* A frame's checksum and an error code share the digest: the flag
           tells them apart. */
        counts->digest = Mix(Mix(counts->digest, (uint32_t)decoded), result);
        if (!decoded && !MAD_RECOVERABLE(stream.error)) break;
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    free(buffer);
    return 1;
}

int main(int argc, char** argv)
{
    int failures = 0;
    int first = 1;
    const int printCalls = argc > 1 && strcmp(argv[1], "--calls") == 0;
    if (printCalls) ++first;
    for (int i = first; i < argc; ++i) {
        struct Counts counts;
        if (!DecodeFile(argv[i], printCalls, &counts)) {
            fprintf(stderr, "cannot read %s\n", argv[i]);
            ++failures;
            continue;
        }
        printf("%s: %ld frames, %ld errors, digest %08lx\n", argv[i], counts.frames, counts.errors,
               (unsigned long)counts.digest);
    }
    return failures == 0 ? 0 : 1;
}
