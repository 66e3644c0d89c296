/*
 * quelvane: how far up the spectrum the audio of an MPEG audio file reaches.
 *
 * Both functions work synchronously on the caller's thread, keep no state
 * between calls and may be called from several threads at once.
 * Paths are NUL-terminated UTF-16 strings. Both return 0 on success, 1 on
 * failure.
 */
#ifndef QUELVANE_H
#define QUELVANE_H

#include <stdint.h>

#if defined(_WIN32)
#include <stddef.h> /* wchar_t in C */
#define QUELVANE_CALL __cdecl
#if defined(QUELVANE_BUILDING_LIBRARY)
#define QUELVANE_API __declspec(dllexport)
#else
#define QUELVANE_API __declspec(dllimport)
#endif
typedef wchar_t quelvane_char16;
#else
#define QUELVANE_CALL
#define QUELVANE_API __attribute__((visibility("default")))
#ifdef __cplusplus
typedef char16_t quelvane_char16;
#else
#include <uchar.h>
typedef char16_t quelvane_char16;
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Decodes every frame of the file at `path` and writes 19 integers to
 * `report`: the number of decoded frames, then nine pairs of a label
 * (12000, 13000, ... 20000 Hz) and the number of frames whose cut-off
 * frequency reached 500 Hz below that label.
 *
 * Returns 1 and leaves `report` untouched when `path` is empty or names no
 * readable file; returns 1 with the report of the frames before the failure
 * when decoding stops on a read or decoder error; returns 0 otherwise.
 */
QUELVANE_API int32_t QUELVANE_CALL Quelvane(const quelvane_char16* path, int32_t* report);

/*
 * Draws the spectrogram of the decoded frames `firstFrame` (counted from 1;
 * 0 also means the first) to `firstFrame` + `maxColumns` - 1 (0: no limit),
 * one 512-pixel column per frame, with a 50-pixel frequency scale on the
 * right, and saves it as a JPEG file. `outPath` is an existing directory
 * (the picture is named after `path` with ".jpg") or the file to write.
 * When that save fails, the picture goes next to `path`, its last four
 * characters replaced by ".jpg".
 *
 * Returns 1 when `path` is empty, names no readable file, or decoding stops
 * on a read or decoder error (the columns gathered before are still drawn
 * and saved); returns 0 otherwise. Whether the picture could be saved does
 * not change the result.
 */
QUELVANE_API int32_t QUELVANE_CALL DarwFreqPicture(const quelvane_char16* path, const quelvane_char16* outPath,
                                                   uint32_t firstFrame, int32_t maxColumns);

#ifdef __cplusplus
}
#endif

#endif
