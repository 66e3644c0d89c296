"""The Python module against the tool and the library it shares its code
with: the same records, reports and frames, the spectra where a tone is, the
errors a user meets, and threads that run side by side.

Run by ctest with PYTHONPATH (the built package), QUELVANE_TOOL,
QUELVANE_LIBRARY (libquelvane.so) and QUELVANE_FIXTURES in the environment."""

import ctypes
import json
import os
import pathlib
import shutil
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy
import pytest

sys.path.insert(0, os.path.dirname(__file__))
import quelvane  # noqa: E402
from fixture_library import FIXTURES, TOOL, fixture_library  # noqa: E402

LIBRARY = os.environ["QUELVANE_LIBRARY"]
SONG = FIXTURES / "noise44_lp16.mp3"  # MPEG audio, 3 s, lowpassed at 16 kHz
SINE = FIXTURES / "formats" / "sine16.flac"  # 1 kHz at half scale, stereo, 3 s


def tool_json(paths):
    """`quelvane cutoff --json` over `paths`: one object per file, in order."""
    run = subprocess.run([TOOL, "cutoff", "--json", "--quiet", "--jobs", "2", *map(str, paths)],
                         capture_output=True, stdin=subprocess.DEVNULL)
    return [json.loads(line) for line in run.stdout.decode().splitlines()]


@pytest.fixture(scope="module")
def library():
    files = fixture_library()
    assert len(files) > 40
    return files


# analyse(): the tool's record, field for field, for every fixture.

def test_analyse_equals_the_tools_json_for_every_fixture(library):
    expected = tool_json(library)
    assert len(expected) == len(library)
    formats = set()
    for path, line in zip(library, expected):
        if line["error"] is not None and line["report"] is None and line["frames"] is None:
            # Not analysed at all: the same words in the exception.
            with pytest.raises(quelvane.DecodeError) as raised:
                quelvane.analyse(path)
            assert str(raised.value) == line["error"], path
            assert raised.value.filename == str(path)
            continue
        record = quelvane.analyse(path)
        assert list(record) == list(line), path  # the same fields in the same order
        assert record == line, path
        formats.add(record["format"])
    assert {"MPEG audio", "FLAC", "WAV"} <= formats and len(formats) >= 6, formats


def test_analyse_record_of_a_file_that_fails_equals_the_tools_line(library):
    failing = [FIXTURES / "text.txt", FIXTURES / "empty.mp3", FIXTURES / "formats" / "no_audio.avi",
               FIXTURES / "formats" / "unknown_codec.wav", FIXTURES / "missing.mp3"]
    for path, line in zip(failing, tool_json(failing)):
        assert line["error"] is not None, path
        assert quelvane._quelvane.analyse_record(path) == line, path


def test_paths_as_str_bytes_and_pathlike_give_one_record(tmp_path):
    # A name whose bytes are not UTF-8 (Latin-1 "café"), given as bytes and as
    # the str os.fsdecode makes of them.
    latin = os.path.join(os.fsencode(tmp_path), b"caf\xe9.mp3")
    shutil.copyfile(SONG, latin)
    by_bytes = quelvane.analyse(latin)
    by_str = quelvane.analyse(os.fsdecode(latin))
    by_pathlike = quelvane.analyse(pathlib.Path(os.fsdecode(latin)))
    assert by_bytes == by_str == by_pathlike
    assert by_bytes["file"].endswith("caf\ufffd.mp3")  # as the tool shows it
    assert tool_json([os.fsdecode(latin)])[0] == by_bytes
    assert quelvane.report(latin) == quelvane.report(SONG)


# report(): the C export's result and values.

def export_report(path):
    library = ctypes.CDLL(LIBRARY)
    library.Quelvane.restype = ctypes.c_int32
    library.Quelvane.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]
    values = (ctypes.c_int32 * 19)()
    result = library.Quelvane(str(path).encode("utf-16-le") + b"\0\0", values)
    return result, tuple(values)


def test_report_equals_the_c_export(library):
    mpeg = [p for p in library if p.suffix.lower() in (".mp3", ".mp2", ".mp1")]
    assert len(mpeg) > 20
    for path in mpeg:
        report = quelvane.report(path)
        assert (report.result, report.values) == export_report(path), path
    song = quelvane.report(SONG)
    assert song.result == 0 and song.frames == song.values[0] > 100
    assert list(song.counts) == list(quelvane.LABELS_HZ)
    # Another format: what the export gives too, no exception.
    assert tuple(quelvane.report(SINE)) == export_report(SINE)


# frames(): `quelvane frames --json`, row for row.

FRAME_FILES = ["noise44_lp16.mp3", "noise22_mpeg2.mp3", "noise11_mpeg25.mp3", "silence44.mp3",
               "noise44_l2.mp2", "layer2_then_3.mp3", "tagged_junk.mp3", "formats/vbr.mp3",
               "damaged_middle.mp3", "truncated.mp3"]  # damage skipped, not failed


@pytest.mark.parametrize("name", FRAME_FILES)
def test_frames_equal_the_tools_frames(name):
    path = FIXTURES / name
    run = subprocess.run([TOOL, "frames", "--json", str(path)], capture_output=True, check=True)
    lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
    table = quelvane.frames(path)
    assert table.dtype.names == ("frame", "time", "fftLength", "cutoffHz", "meanLevel", "sampleRate", "samples")
    assert len(table) == len(lines) > 0
    for row, line in zip(table, lines):
        assert (int(row["frame"]), float(row["time"]), int(row["fftLength"]), int(row["cutoffHz"]),
                bool(row["meanLevel"] == 0), int(row["sampleRate"]), int(row["samples"])) == \
               (line["frame"], line["time"], line["fftLength"], line["cutoffHz"], line["silent"],
                line["sampleRate"], line["samples"])


def test_a_file_whose_decoding_stops_part_way_keeps_what_was_read():
    # Layer II frames, then Layer III frames whose decoder buffer is refused
    # (LD_PRELOAD): decoding stops at the first Layer III frame.
    env = {**os.environ, "LD_PRELOAD": os.environ["QUELVANE_REFUSE_LAYER3_BUFFER"]}
    path = str(FIXTURES / "layer2_then_3.mp3")
    tool = subprocess.run([TOOL, "cutoff", "--json", path], capture_output=True, env=env)
    tool_frames = subprocess.run([TOOL, "frames", "--json", path], capture_output=True, env=env)
    script = ("import json, sys, quelvane\n"
              "record = quelvane.analyse(sys.argv[1])\n"
              "try:\n    quelvane.frames(sys.argv[1])\n"
              "except quelvane.DecodeError as error:\n"
              "    print(json.dumps([record, str(error), error.reason, len(error.partial)]))\n")
    run = subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True, env=env, check=True)
    record, message, reason, partial = json.loads(run.stdout)
    assert record == json.loads(tool.stdout)
    assert not record["complete"] and record["error"] == message
    assert reason == "damaged" and message.startswith("decoding stopped after ")
    assert tool_frames.stderr.decode().strip() == f"quelvane: {path}: {message}"
    assert partial == len(tool_frames.stdout.splitlines()) > 0


# spectrogram(): a 1 kHz tone is brightest at 1 kHz, in every layout.

# The tone lasts 3 s: 63 spectra a channel, so a width of 40 leaves no
# column without one (a column that no spectrum reaches is -inf).
@pytest.mark.parametrize("width,height", [(None, None), (40, None), (None, 400), (30, 256)])
def test_a_1khz_tone_is_brightest_at_1khz(width, height):
    power, frequencies, times = quelvane.spectrogram(SINE, width=width, height=height)
    assert power.dtype == numpy.float32
    channels, rows, columns = power.shape
    assert channels == 2
    assert rows == (height or 4096 // 2 + 1) == len(frequencies)
    assert columns == len(times) and (width is None or columns == width)
    assert numpy.all(numpy.diff(frequencies) > 0) and numpy.all(numpy.diff(times) > 0)
    assert 0 < times[0] and times[-1] < 3.1
    assert not numpy.isinf(power).all(axis=1).any()
    middle = power[:, :, columns // 2]
    step = frequencies[1] - frequencies[0]
    for channel in middle:
        brightest = frequencies[int(numpy.argmax(channel))]
        assert abs(brightest - 1000) <= step, (brightest, step)
        # Half scale: -6 dB at its bin, give or take the window's scalloping.
        assert -10 < channel.max() < -4
    if height is None:
        assert frequencies[-1] == 22050 and frequencies[1] == pytest.approx(44100 / 4096)


def test_a_long_file_is_merged_into_at_most_max_columns():
    power, _, times = quelvane.spectrogram(SINE, max_columns=16)
    spectra = quelvane.spectrogram(SINE).power.shape[2]
    assert spectra > 32
    assert 8 <= power.shape[2] <= 16 and len(times) == power.shape[2]
    whole = quelvane.spectrogram(SINE).power
    # Each merged column is the greatest of the spectra it took.
    per = 1 << max(0, (spectra - 1).bit_length() - 4)
    assert power[0, :, 0] == pytest.approx(whole[0, :, :per].max(axis=1))


# picture(): the tool's picture, saved where asked.

def test_picture_saves_the_readable_and_the_classic_picture(tmp_path):
    readable = quelvane.picture(SINE, tmp_path / "sine.png")
    assert readable == str(tmp_path / "sine.png")
    assert (tmp_path / "sine.png").read_bytes()[:4] == b"\x89PNG"
    classic = quelvane.picture(SONG, tmp_path / "song.jpg", classic=True)
    assert pathlib.Path(classic).read_bytes()[:2] == b"\xff\xd8"
    with pytest.raises(quelvane.DecodeError, match="classic picture draws the frames of MPEG audio"):
        quelvane.picture(SINE, tmp_path / "classic.jpg", classic=True)
    assert not (tmp_path / "classic.jpg").exists()


# Errors: the exception a user expects, with the tool's words.

@pytest.mark.parametrize("call", [quelvane.analyse, quelvane.report, quelvane.frames, quelvane.spectrogram,
                                  lambda path: quelvane.picture(path, "/tmp/never-written.png")])
def test_a_missing_file_raises_file_not_found(call, tmp_path):
    missing = tmp_path / "missing.mp3"
    with pytest.raises(FileNotFoundError) as raised:
        call(missing)
    assert raised.value.filename == str(missing)


@pytest.mark.parametrize("call", [quelvane.analyse, quelvane.report, quelvane.frames, quelvane.spectrogram])
def test_a_folder_raises_is_a_directory(call, tmp_path):
    with pytest.raises(IsADirectoryError):
        call(tmp_path)


@pytest.mark.parametrize("name,reason,words", [
    ("text.txt", "notAudio", "not an audio file FFmpeg or libmad can read"),
    ("formats/no_audio.avi", "noAudioStream", "no audio stream"),
    ("formats/unknown_codec.wav", "noDecoder", "no decoder available"),
])
def test_what_is_no_audio_raises_decode_error(name, reason, words):
    with pytest.raises(quelvane.DecodeError) as raised:
        quelvane.analyse(FIXTURES / name)
    assert raised.value.reason == reason
    assert words in str(raised.value)
    line = tool_json([FIXTURES / name])[0]
    assert str(raised.value) == line["error"]


def test_frames_of_another_format_raise_decode_error():
    with pytest.raises(quelvane.DecodeError, match="frames lists the frames of MPEG audio, and this is FLAC") as raised:
        quelvane.frames(SINE)
    assert raised.value.reason == "notMpegAudio"


def test_bad_arguments_raise_type_and_value_errors():
    with pytest.raises(TypeError):
        quelvane.analyse(42)
    with pytest.raises(ValueError):
        quelvane.spectrogram(SINE, width=0)
    with pytest.raises(ValueError):
        quelvane.spectrogram(SINE, max_columns=1)


# Installed: the package lands in the interpreter's site-packages below the
# prefix, and works from there alone.

def test_the_installed_package_imports_and_analyses(tmp_path):
    subprocess.run([os.environ["QUELVANE_CMAKE"], "--install", os.environ["QUELVANE_BUILD_DIR"],
                    "--prefix", str(tmp_path)], check=True, capture_output=True)
    site = subprocess.run([sys.executable, "-c", "import os, sysconfig; print(os.path.relpath("
                           "sysconfig.get_path('platlib'), sysconfig.get_path('data')))"],
                          capture_output=True, text=True, check=True).stdout.strip()
    package = tmp_path / site / "quelvane"
    assert {"__init__.py", "__init__.pyi", "distributed.py", "py.typed"} <= {p.name for p in package.iterdir()}
    run = subprocess.run([sys.executable, "-c", "import quelvane, sys; r = quelvane.analyse(sys.argv[1]); "
                          "print(quelvane.__file__); print(r['verdict'])", str(SONG)],
                         capture_output=True, text=True, check=True,
                         env={**os.environ, "PYTHONPATH": str(tmp_path / site)})
    where, verdict = run.stdout.splitlines()
    assert where.startswith(str(package)) and verdict == quelvane.analyse(SONG)["verdict"]


# Threads: the GIL is released while a file is analysed.

def test_python_runs_while_a_file_is_analysed():
    # With the GIL held through the call, the loop below could not run until
    # the analysis ended; released, it runs all along.
    analysed = threading.Event()
    worker = threading.Thread(target=lambda: (quelvane.frames(SONG), quelvane.analyse(SONG), analysed.set()))
    turns = 0
    worker.start()
    while not analysed.is_set():
        turns += 1
    worker.join()
    assert turns > 10_000


def test_four_threads_give_the_results_of_one(library):
    files = [p for p in library if p.suffix.lower() in (".mp3", ".flac", ".wav")] * 3

    def records(threads):
        started_wall, started_cpu = time.perf_counter(), time.process_time()
        with ThreadPoolExecutor(max_workers=threads) as pool:
            results = list(pool.map(quelvane._quelvane.analyse_record, files))
        wall = time.perf_counter() - started_wall
        return results, wall, (time.process_time() - started_cpu) / wall

    one, one_wall, one_cores = records(1)
    four, four_wall, four_cores = records(4)
    assert four == one
    # The machine's cores are shared with other work, so the times are only
    # reported (pytest -s shows them): CPU time over wall time is the cores
    # the threads kept busy, about 1 with one thread and up to the cores
    # free with four.
    print(f"\n{len(files)} files: 1 thread {one_wall:.2f} s, {one_cores:.2f} cores busy; "
          f"4 threads {four_wall:.2f} s, {four_cores:.2f} cores busy; speed-up {one_wall / four_wall:.2f}")
