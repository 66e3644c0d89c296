"""The quelvane tool run as a user runs it on a real music folder: it never
loses output, never writes where it was not asked, and never calls a damaged
file clean.

Run by ctest with QUELVANE_TOOL (the built tool) and QUELVANE_FIXTURES (the
generated audio fixtures) in the environment."""

import json
import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

TOOL = os.environ["QUELVANE_TOOL"]
FIXTURES = Path(os.environ["QUELVANE_FIXTURES"])
SONG = FIXTURES / "noise44_lp16.mp3"  # 117 frames, 3 s, lowpassed at 16 kHz


def run(*args, **kwargs):
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    kwargs.setdefault("capture_output", True)
    return subprocess.run([TOOL, *map(str, args)], **kwargs)


def copy(source, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)
    return target


def magic(path):
    data = Path(path).read_bytes()[:8]
    if data.startswith(b"\x89PNG"):
        return "png"
    if data.startswith(b"\xff\xd8"):
        return "jpeg"
    return "other"


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*") if p.is_file())


@pytest.fixture
def library(tmp_path):
    """Ten copies of the song: a batch long enough to be stopped part-way."""
    for i in range(10):
        copy(SONG, tmp_path / "lib" / f"{i:02d}.mp3")
    return tmp_path / "lib"


# 1. Standard output that fails: a full disk, a closed descriptor, a pipe
# whose reader went away.


@pytest.mark.parametrize("command", [["cutoff", "--json"], ["cutoff"], ["cutoff", "--csv"], ["frames"]])
def test_a_full_disk_stops_the_tool_with_the_reason(library, command):
    target = library / "00.mp3" if command == ["frames"] else library
    with open("/dev/full", "w") as full:
        result = run(*command, target, stdout=full, stderr=subprocess.PIPE, capture_output=False)
    assert result.returncode == 1
    assert result.stderr.decode().splitlines() == ["quelvane: standard output: No space left on device"]


def test_a_closed_standard_output_stops_the_tool_with_the_reason(library):
    result = subprocess.run(
        f'exec "{TOOL}" cutoff --json "{library}" >&-', shell=True, capture_output=True, stdin=subprocess.DEVNULL
    )
    assert result.returncode == 1
    assert result.stderr.decode().splitlines() == ["quelvane: standard output: Bad file descriptor"]


def test_a_reader_that_goes_away_stops_the_batch_quietly(library):
    # Python ignores SIGPIPE and its children inherit nothing of it here
    # (restore_signals), so the tool sees the closed pipe as a shell user does.
    process = subprocess.Popen(
        [TOOL, "cutoff", "--json", "--jobs", "1", str(library)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        stdin=subprocess.DEVNULL,
    )
    assert json.loads(process.stdout.readline())["frames"] == 117
    process.stdout.close()
    _, errors = process.communicate(timeout=60)
    assert process.returncode == 141
    assert errors == b""


# 2. An interrupted save leaves no temporary file and no partial picture.


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_a_signal_during_a_save_leaves_nothing_behind(tmp_path, signal_number):
    # Half an hour of audio: its classic PNG, a column per frame, takes long
    # enough to encode to be caught.
    long_file = tmp_path / "long32.mp3"
    with open(long_file, "wb") as out:
        data = SONG.read_bytes()
        for _ in range(600):
            out.write(data)
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    process = subprocess.Popen(
        [TOOL, "picture", "--classic", str(long_file), "--png", "-o", str(out_dir / "long32.png")],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    deadline = time.monotonic() + 120
    while not any(out_dir.iterdir()) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
    assert process.poll() is None, "the save ended before a signal could be sent"
    assert [p.name.startswith(".long32.png.") for p in out_dir.iterdir()] == [True]
    process.send_signal(signal_number)
    process.wait(timeout=60)
    assert process.returncode == -signal_number
    assert list(out_dir.iterdir()) == []


# 3. The format follows the output name's extension.


@pytest.mark.parametrize(
    "name, flags, status, format",
    [
        ("x.png", [], 0, "png"),
        ("x.PNG", ["--png"], 0, "png"),
        ("y.jpg", [], 0, "jpeg"),
        ("y.JPEG", ["--jpeg"], 0, "jpeg"),
        ("z.out", ["--png"], 0, "png"),
        ("z.out", [], 0, "png"),
        ("x.png", ["--jpeg"], 2, None),
        ("y.jpg", ["--png"], 2, None),
    ],
)
def test_the_output_name_decides_the_format(tmp_path, name, flags, status, format):
    result = run("picture", SONG, "-o", tmp_path / name, *flags)
    assert result.returncode == status, result.stderr
    if format:
        assert magic(tmp_path / name) == format
    else:
        assert list(tmp_path.iterdir()) == []
        assert b"was given" in result.stderr


# 4. -o DIR mirrors a folder argument, keeps whole names, and never writes
# over an existing picture without --force.


def test_an_output_folder_mirrors_the_library(tmp_path):
    lib = tmp_path / "lib"
    copy(SONG, lib / "A" / "01. Come Together.mp3")
    copy(SONG, lib / "B" / "01. Help!.mp3")
    copy(SONG, lib / "B" / "Deep" / "Artist - Vol. 2 - Song.MP3")
    out = tmp_path / "out"
    out.mkdir()
    result = run("picture", lib, "-o", out)
    assert result.returncode == 0, result.stderr
    assert files_under(out) == ["A/01. Come Together.png", "B/01. Help!.png", "B/Deep/Artist - Vol. 2 - Song.png"]

    (out / "A" / "01. Come Together.png").write_bytes(b"mine")
    again = run("picture", lib, "-o", out)
    assert again.returncode == 0
    assert (out / "A" / "01. Come Together.png").read_bytes() == b"mine"
    assert "kept the existing picture" in again.stderr.decode()
    forced = run("picture", lib, "-o", out, "--force")
    assert forced.returncode == 0
    assert magic(out / "A" / "01. Come Together.png") == "png"


# 5. A missing or read-only output folder is an error with the system's
# reason, and nothing is written anywhere.


def test_a_missing_output_folder_writes_nothing_anywhere(tmp_path):
    song = copy(SONG, tmp_path / "batch" / "track 01.mp3")
    result = run("picture", song, "-o", tmp_path / "nosuchdir" / "x.jpg")
    assert result.returncode == 1
    assert result.stderr.decode().endswith(": No such file or directory\n")
    assert files_under(tmp_path) == ["batch/track 01.mp3"]


def test_a_read_only_output_folder_writes_nothing_anywhere():
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("needs root to run the tool as the unprivileged user nobody")
    # A folder that the user nobody can reach (pytest's own are private).
    tmp_path = Path(tempfile.mkdtemp(prefix="quelvane-readonly-"))
    tmp_path.chmod(0o755)
    song = copy(SONG, tmp_path / "batch" / "track 01.mp3")
    (tmp_path / "batch").chmod(0o777)
    locked = tmp_path / "locked"
    locked.mkdir(mode=0o555)
    locked.chmod(0o555)
    result = subprocess.run(
        ["setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups", TOOL, "picture", str(song), "-o",
         str(locked / "x.jpg")],
        capture_output=True,
        stdin=subprocess.DEVNULL,
    )
    try:
        assert result.returncode == 1, result.stderr
        assert result.stderr.decode().endswith(": Permission denied\n")
        assert files_under(tmp_path) == ["batch/track 01.mp3"]
    finally:
        shutil.rmtree(tmp_path)


# 6. Damage is reported; tags and leading junk are not damage.


@pytest.mark.parametrize(
    "fixture, damaged",
    [("damaged_middle.mp3", True), ("truncated.mp3", True), ("tagged_junk.mp3", False), ("ape_id3v1.mp3", False)],
)
def test_damage_is_reported_and_tags_are_not_damage(fixture, damaged):
    result = run("cutoff", "--json", FIXTURES / fixture)
    report = json.loads(result.stdout)
    assert report["damaged"] is damaged
    assert report["complete"] is True
    assert (b"damaged:" in result.stderr) is damaged
    if damaged:
        assert report["damage"]["first"], report["damage"]


def test_a_file_without_frames_is_not_complete(tmp_path):
    empty = tmp_path / "empty.mp3"
    empty.write_bytes(b"")
    report = json.loads(run("cutoff", "--json", empty).stdout)
    assert report["complete"] is False
    assert report["error"] == "not an audio file FFmpeg or libmad can read"


# 7. No verdict from a moment of sound.


def test_a_click_in_silence_is_too_short_to_judge(tmp_path):
    wav = tmp_path / "click.wav"
    subprocess.run(
        ["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav), "synth", "2", "whitenoise", "vol", "0",
         "pad", "0", "0", "synth", "0.02", "whitenoise"],
        check=True,
    )
    mp3 = tmp_path / "silence-2s CBR-128.mp3"
    subprocess.run(["lame", "--quiet", "-b", "128", str(wav), str(mp3)], check=True)
    result = run("cutoff", mp3)
    assert result.returncode == 0
    assert "too short to judge" in result.stdout.decode()
    assert json.loads(run("cutoff", "--json", mp3).stdout)["verdict"] == "too short to judge"


# 9. A name that is not UTF-8 is read.


def test_a_latin1_name_is_analysed(tmp_path):
    latin1 = Path(os.fsdecode(bytes(tmp_path) + b"/caf\xe9.mp3"))
    copy(SONG, latin1)
    result = run("cutoff", "--json", tmp_path)
    report = json.loads(result.stdout)
    assert result.returncode == 0, result.stderr
    assert report["file"].endswith("caf\ufffd.mp3")
    assert report["frames"] == 117


# 10. Hidden files and folders, macOS companions and link loops.


def test_the_walk_skips_hidden_files_and_never_loops(tmp_path):
    lib = tmp_path / "lib"
    copy(SONG, lib / "song.mp3")
    (lib / "._song.mp3").write_bytes(b"\x00\x05\x16\x07 resource fork")
    copy(SONG, lib / ".Trash" / "old.mp3")
    (lib / ".git").mkdir()
    (lib / ".git" / "x.mp3").write_bytes(b"not audio")
    os.symlink(lib, lib / "loop")
    os.symlink(lib / "song.mp3", lib / "linked.mp3")
    result = run("cutoff", "--json", lib)
    assert result.returncode == 0, result.stderr
    names = [Path(json.loads(line)["file"]).name for line in result.stdout.splitlines()]
    assert names == ["linked.mp3", "song.mp3"]
    # A hidden file named on the command line is still read.
    assert run("cutoff", lib / "._song.mp3").returncode == 1


# 11. Usage: a mistyped command, a bad number of jobs, standard input and
# lists of paths.


@pytest.mark.parametrize(
    "args, message",
    [
        (["cutof", str(SONG)], "unknown command 'cutof'; did you mean 'cutoff'?"),
        (["cutoff", "--jobs", "abc", str(SONG)], "'abc' is not a number of jobs from 1 to 1024"),
        (["picture", "-"], "a picture of standard input needs its name: -o FILE"),
        (["cutoff"], "no file or folder given"),
        (["cutoff", "--files-from", "/no/such/list"], "--files-from /no/such/list: No such file or directory"),
    ],
)
def test_wrong_usage_says_what_is_wrong(args, message):
    result = run(*args)
    assert result.returncode == 2
    assert message in result.stderr.decode()


def test_standard_input_is_read_as_a_stream(tmp_path):
    data = SONG.read_bytes()
    from_file = json.loads(run("cutoff", "--json", SONG).stdout)
    cutoff = run("cutoff", "--json", "-", input=data, stdin=None)
    assert json.loads(cutoff.stdout)["report"] == from_file["report"]
    frames = run("frames", "-", input=data, stdin=None)
    assert frames.returncode == 0
    assert len(frames.stdout.splitlines()) == 1 + 117
    picture = run("picture", "-", "-o", tmp_path / "stdin.png", input=data, stdin=None)
    assert picture.returncode == 0, picture.stderr
    assert magic(tmp_path / "stdin.png") == "png"


@pytest.mark.parametrize("separator, flags", [("\n", []), ("\0", ["--null"])])
@pytest.mark.parametrize("from_stdin", [False, True])
def test_files_from_reads_a_list_of_paths(tmp_path, separator, flags, from_stdin):
    odd = copy(SONG, tmp_path / "a\nnew line.mp3") if flags else copy(SONG, tmp_path / "plain name.mp3")
    other = copy(SONG, tmp_path / "b.mp3")
    listing = separator.join([str(odd), str(other)]) + separator
    if from_stdin:
        result = run("cutoff", "--json", "--files-from", "-", *flags, input=listing.encode(), stdin=None)
    else:
        (tmp_path / "list").write_text(listing)
        result = run("cutoff", "--json", "--files-from", tmp_path / "list", *flags)
    assert result.returncode == 0, result.stderr
    assert [json.loads(line)["file"] for line in result.stdout.splitlines()] == [str(odd), str(other)]


# 13. The progress line stays out of output piped to another program.


def progress_shown(library, stdout):
    leader, follower = pty.openpty()
    process = subprocess.Popen(
        [TOOL, "cutoff", "--jobs", "1", str(library)], stdin=subprocess.DEVNULL, stdout=stdout, stderr=follower
    )
    os.close(follower)
    seen = b""
    while True:
        ready, _, _ = select.select([leader], [], [], 60)
        if not ready:
            break
        try:
            chunk = os.read(leader, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    process.wait(timeout=60)
    os.close(leader)
    return b"\r" in seen


def test_the_progress_line_is_off_while_results_go_into_a_pipe(library, tmp_path):
    with open(tmp_path / "results.txt", "wb") as results:
        assert progress_shown(library, results)
    assert not progress_shown(library, subprocess.PIPE)


# 14. FFmpeg's libraries, slow to load, are loaded for the files that need
# them and for no other (the dynamic loader names every library it opens).
@pytest.mark.parametrize("name, loads_ffmpeg", [
    ("noise44_lp16.mp3", False),
    ("formats/sine16.flac", True),
])
def test_ffmpeg_is_loaded_only_for_files_that_need_it(name, loads_ffmpeg):
    result = run("cutoff", FIXTURES / name, env={**os.environ, "LD_DEBUG": "files"})
    assert result.returncode == 0, result.stderr
    loader = result.stderr.decode(errors="replace")
    assert ("libavformat" in loader) == loads_ffmpeg
    assert ("libquelvane_ffmpeg" in loader) == loads_ffmpeg
