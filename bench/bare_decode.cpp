// bare_decode [--first-channel] FILE
//
// The baseline of the benchmark: reads an MPEG audio file in 81,920-byte
// blocks, decodes every frame with libmad and synthesises all its channels,
// and does nothing else. Prints the number of frames decoded.
//
// With --first-channel it synthesises the first channel alone, as the
// library does: the floor under any analysis of the first channel.
#include <mad.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool firstChannel = argc == 3 && std::strcmp(argv[1], "--first-channel") == 0;
    if (argc != 2 && !firstChannel) {
        std::fprintf(stderr, "usage: bare_decode [--first-channel] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "bare_decode: cannot open %s\n", path);
        return 1;
    }

    constexpr size_t readSize = 81'920;
    static unsigned char buffer[readSize + MAD_BUFFER_GUARD];
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);

    long frames = 0;
    for (;;) {
        if (stream.buffer == nullptr || stream.error == MAD_ERROR_BUFLEN) {
            size_t remaining = 0;
            if (stream.next_frame != nullptr) {
                remaining = static_cast<size_t>(stream.bufend - stream.next_frame);
                std::memmove(buffer, stream.next_frame, remaining);
            }
            size_t count = std::fread(buffer + remaining, 1, readSize - remaining, file);
            if (count == 0) break;
            // The last frame decodes only with the guard bytes behind it.
            if (std::feof(file)) {
                std::memset(buffer + remaining + count, 0, MAD_BUFFER_GUARD);
                count += MAD_BUFFER_GUARD;
            }
            mad_stream_buffer(&stream, buffer, remaining + count);
            stream.error = MAD_ERROR_NONE;
        }
        if (mad_frame_decode(&frame, &stream) == 0) {
            ++frames;
            // The synthesis takes its channel count from the header's mode.
            const mad_mode mode = frame.header.mode;
            if (firstChannel) frame.header.mode = MAD_MODE_SINGLE_CHANNEL;
            mad_synth_frame(&synth, &frame);
            frame.header.mode = mode;
            continue;
        }
        if (MAD_RECOVERABLE(stream.error) || stream.error == MAD_ERROR_BUFLEN) continue;
        break;
    }

    std::fclose(file);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    std::printf("%ld frames\n", frames);
    return 0;
}
