#!/usr/bin/env bash
# Builds quelvane.dll for 32-bit Windows and runs its tests under Wine, on
# this Linux machine:
#   1. installs what is missing (scripts/setup.sh, scripts/setup-windows.sh);
#   2. builds the Linux library and make_signal, makes the audio fixtures, and
#      records the Linux build's reports and per-frame figures of every test
#      stream (the fixtures, the conformance streams and 240 damaged streams
#      made by tests/libmad/libmad_diff), and how its libmad decodes them and
#      200 damaged free-format streams, call by call;
#   3. checks libmad's fixes natively under AddressSanitizer and UBSan, builds libmad for
#      Windows from its source, then the DLL and the test programs with the
#      mingw-w64 cross compiler;
#   4. sets up a private Wine prefix (a font for the labels, a drive whose
#      root is a scratch folder) and runs the tests with ctest.
#
#   scripts/test-windows.sh         everything lands in build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out="$root/${QUELVANE_WINDOWS_BUILD:-build-windows}"
jobs=$(($(nproc) < 2 ? $(nproc) : 2))
started=$(date +%s)
step() { echo "== $* ($(($(date +%s) - started)) s)"; }

step "installing what is missing"
scripts/setup.sh
scripts/setup-windows.sh

step "building the Linux reference"
linux="$out/linux"
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVANE_BUILD_CLI=OFF -DQUELVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$linux" -j"$jobs" --target quelvane quelvane_entry make_signal libmad_diff >/dev/null
fixtures="$out/fixtures"
tests/fixtures/make_fixtures.sh "$linux/tests/fixtures/make_signal" "$fixtures"

reference="$out/linux-reference"
rm -rf "$reference"
mkdir -p "$reference/frames"
# The same programs as the Windows side's, built against the Linux library:
# report_streams through libquelvane.so, spectrum_dump through the static
# pieces with the project's libmad (the Linux build's, from the same source
# and fixes as the DLL's).
cc -std=c99 -Wall -Werror -I include tests/windows/report_streams.c -L "$linux/src/entry" -lquelvane \
  -Wl,-rpath,"$linux/src/entry" -o "$reference/report_streams"
c++ -std=c++20 -O2 -ffp-contract=off -Wall -I src -I include -I "$linux/libmad/include" tests/windows/spectrum_dump.cpp \
  "$linux/src/entry/libquelvane_entry.a" "$linux/src/picture/libquelvane_picture.a" \
  "$linux/src/frames/libquelvane_frames.a" "$linux/src/fft/libquelvane_fft.a" \
  "$linux/src/platform/libquelvane_platform.a" "$linux/libmad/lib/libmad.a" -o "$reference/spectrum_dump"
# Damaged streams too (the differential tests' generator, tests/libmad/):
# both builds decode with the same libmad, so they must agree on those as well.
bases=("$fixtures" "$root"/tests/data/conformance "$root"/fuzz/corpus/audio)
damaged="$out/damaged"
rm -rf "$damaged"
"$linux/tests/libmad/libmad_diff" write-set 7 "${QUELVANE_WINDOWS_DAMAGED:-240}" all "$damaged" "${bases[@]}"
streams=("$fixtures"/*.mp[123] "$fixtures"/*.txt "$root"/tests/data/conformance/*.mp[123] "$damaged"/*.mp3)
printf '%s\n' "${streams[@]}" >"$reference/streams.txt"
"$reference/report_streams" "${streams[@]}" >"$reference/reports.txt"
"$reference/spectrum_dump" "$reference/frames" "${streams[@]}"

# libmad itself, whole files at once, call by call: the test streams and the
# free-format ones among the first 2,400 damaged streams. A free-format
# frame runs up to the next header of its layer, which in a damaged stream
# can lie 100 KB and more away, where 32-bit arithmetic once measured the
# bitrate wrongly (three of these 200 streams then decoded otherwise); the
# frame source's 80 KB blocks keep such frames out of the reports above.
damaged_free="$out/damaged-free-format"
rm -rf "$damaged_free"
"$linux/tests/libmad/libmad_diff" write-set 7 2400 big-free-format "$damaged_free" "${bases[@]}"
libmad_streams=("${streams[@]}" "$damaged_free"/*.mp3)
printf '%s\n' "${libmad_streams[@]}" >"$reference/libmad-streams.txt"
cc -std=c99 -O2 -Wall -Werror -I "$linux/libmad/include" third_party/libmad/decode_check.c "$linux/libmad/lib/libmad.a" \
  -o "$reference/decode_check"
"$reference/decode_check" "${libmad_streams[@]}" >"$reference/libmad.txt"

step "checking libmad's fixes under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/check-libmad-fixes.sh "$out/libmad-asan" "${libmad_streams[@]}" >"$out/libmad-asan.log"
echo "decoded $(wc -l <"$out/libmad-asan.log") inputs without a read or write outside libmad's buffers or an undefined operation"

step "building libmad and the DLL for Windows"
scripts/build-libmad.sh "$out/libmad" i686-w64-mingw32
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELVANE_LIBMAD_PREFIX="$out/libmad" -DQUELVANE_FIXTURE_DIR="$fixtures" \
  -DQUELVANE_LINUX_REFERENCE="$reference" -DQUELVANE_WINEPREFIX="$out/wineprefix" -DQUELVANE_WINE_DRIVE=Q >/dev/null
cmake --build "$out" -j"$jobs"

step "setting up Wine"
export WINEPREFIX="$out/wineprefix" WINEARCH=win32 WINEDEBUG=-all
# Every Wine program of this run talks to one server, started here with its
# output going nowhere: a server that kept the output of the first program
# run under it would hold ctest's pipes open, and ctest would never finish.
# It is stopped when the script ends, however it ends.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Makes the prefix on the first run; starts Wine's background programs on
# every run, before any test could hand them its output.
wineboot -i </dev/null >"$out/wineboot.log" 2>&1
# Out of the box this Wine finds no font for GDI+'s generic sans-serif family
# ("Microsoft Sans Serif"), so no label would be drawn: DejaVu Sans stands in.
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft Sans Serif' /t REG_SZ /d 'DejaVu Sans' /f \
  </dev/null >"$out/wine-reg.log" 2>&1

step "running the tests under Wine"
ctest --test-dir "$out" --verbose --timeout 900
step "done"
