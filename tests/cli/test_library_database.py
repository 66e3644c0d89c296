"""`quelvane scan` and `quelvane report` against a small library made from
the generated fixtures: what a re-scan analyses, what is marked gone, what
survives a scan killed half-way, two scans at once, the database's schema,
and a report that shows hostile names as text and writes only in its folder.

Run by ctest with QUELVANE_TOOL and QUELVANE_FIXTURES in the environment."""

import json
import os
import re
import resource
import shutil
import signal
import sqlite3
import subprocess
import time
from pathlib import Path

import pytest

TOOL = os.environ["QUELVANE_TOOL"]
FIXTURES = Path(os.environ["QUELVANE_FIXTURES"])
HOSTILE = "<img src=x onerror=alert(1)>.mp3"


def run(*args, **kwargs):
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", 300)
    return subprocess.run([TOOL, *map(str, args)], **kwargs)


def make_library(root, copies=None):
    """A few different files in two folders, one of them with a hostile name."""
    files = copies or {
        "A/full.mp3": "noise44_full.mp3",
        "A/lp16.mp3": "noise44_lp16.mp3",
        "B/music.mp3": "music44_lp17.mp3",
        "B/" + HOSTILE: "noise44_lp11.mp3",
    }
    for name, source in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(FIXTURES / source, root / name)
    return root


def counts(result):
    """The numbers of the scan's summary line."""
    line = result.stdout.decode().strip().splitlines()[-1]
    words = line.replace(",", "").split()
    return {"analysed": int(words[1]), "unchanged": int(words[4]), "gone": int(words[6]), "failed": int(words[9])}


def rows(database, sql, *args):
    with sqlite3.connect(database) as connection:
        return connection.execute(sql, args).fetchall()


@pytest.fixture
def library(tmp_path):
    return make_library(tmp_path / "lib")


def test_rescan_analyses_only_new_and_changed_files_and_marks_the_missing_gone(tmp_path, library):
    db = tmp_path / "music.sqlite"
    first = run("scan", library, "--db", db, "--jobs", "2")
    assert first.returncode == 0, first.stderr
    assert counts(first) == {"analysed": 4, "unchanged": 0, "gone": 0, "failed": 0}

    again = run("scan", library, "--db", db)
    assert counts(again) == {"analysed": 0, "unchanged": 4, "gone": 0, "failed": 0}

    # A touched file (same bytes, newer time), a new one and a removed one.
    touched = library / "A/lp16.mp3"
    stamp = touched.stat().st_mtime_ns + 5_000_000_000
    os.utime(touched, ns=(stamp, stamp))
    shutil.copyfile(FIXTURES / "noise44_lp19.mp3", library / "A/new.mp3")
    (library / "B/music.mp3").unlink()
    third = run("scan", library, "--db", db)
    assert counts(third) == {"analysed": 2, "unchanged": 2, "gone": 1, "failed": 0}
    status = dict(rows(db, "SELECT CAST(path AS TEXT), status FROM files"))
    assert status[str(library / "B/music.mp3")] == "gone"
    assert status[str(library / "A/new.mp3")] == "present"
    assert rows(db, "SELECT mtime_ns FROM files WHERE path = CAST(? AS BLOB)", str(touched)) == [(stamp,)]

    # Back again: present once more, analysed again (its time changed).
    shutil.copyfile(FIXTURES / "music44_lp17.mp3", library / "B/music.mp3")
    fourth = run("scan", library, "--db", db)
    assert counts(fourth)["analysed"] == 1
    assert rows(db, "SELECT count(*) FROM files WHERE status = 'present'") == [(5,)]


def test_a_scan_of_one_folder_leaves_the_files_of_others_alone(tmp_path, library):
    db = tmp_path / "music.sqlite"
    assert run("scan", library, "--db", db).returncode == 0
    shutil.rmtree(library / "B")
    result = run("scan", library / "A", "--db", db)
    assert counts(result) == {"analysed": 0, "unchanged": 2, "gone": 0, "failed": 0}
    assert rows(db, "SELECT count(*) FROM files WHERE status = 'gone'") == [(0,)]
    # The folder named itself gone: everything below it is gone.
    result = run("scan", library / "B", "--db", db)
    assert counts(result)["gone"] == 2


def test_the_database_holds_the_record_its_columns_the_track_and_a_thumbnail(tmp_path, library):
    db = tmp_path / "music.sqlite"
    assert run("scan", library, "--db", db).returncode == 0
    assert rows(db, "SELECT version FROM schema_version") == [(1,)]
    assert rows(db, "PRAGMA journal_mode") == [("wal",)]
    path = str(library / "A/lp16.mp3")
    (record, verdict, bandwidth, fmt, rate), = rows(
        db, "SELECT record, verdict, bandwidth_hz, codec, sample_rate FROM files WHERE path = CAST(? AS BLOB)", path)
    record = json.loads(record)
    expected = json.loads(run("cutoff", library / "A/lp16.mp3", "--json").stdout)
    expected["file"] = path
    assert record == expected
    assert (verdict, bandwidth, fmt, rate) == (record["verdict"], record["bandwidthHz"], "mp3", 44100)
    track = rows(db, "SELECT t.start_seconds, t.end_seconds, t.bandwidth_hz FROM bandwidth_track t JOIN files f "
                     "ON f.id = t.file_id WHERE f.path = CAST(? AS BLOB) ORDER BY start_seconds", path)
    assert [list(t) for t in track] == record["bandwidthTrack"]
    (png,), = rows(db, "SELECT png FROM thumbnails t JOIN files f ON f.id = t.file_id WHERE f.path = CAST(? AS BLOB)", path)
    assert png.startswith(b"\x89PNG") and 1000 < len(png) < 200_000
    # The path is the system's bytes: a name that is not UTF-8 is kept exactly.
    latin1 = os.fsencode(str(library)) + b"/caf\xe9.mp3"
    shutil.copyfile(FIXTURES / "noise44_lp16.mp3", latin1)
    assert run("scan", library, "--db", db).returncode == 0
    assert rows(db, "SELECT count(*) FROM files WHERE path = ?", latin1) == [(1,)]


@pytest.mark.parametrize("ending", [signal.SIGKILL, signal.SIGINT])
def test_a_scan_killed_half_way_loses_only_the_files_in_flight(tmp_path, ending):
    library = make_library(tmp_path / "lib", {f"{i:02d}.mp3": "noise44_full.mp3" for i in range(40)})
    db = tmp_path / "music.sqlite"
    scan = subprocess.Popen([TOOL, "scan", str(library), "--db", str(db), "--jobs", "1"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Kill it once a few transactions are committed, well before the end.
    deadline = time.monotonic() + 120
    stored = 0
    while time.monotonic() < deadline and scan.poll() is None:
        time.sleep(0.05)
        try:
            stored = rows(db, "SELECT count(*) FROM files")[0][0]
        except sqlite3.Error:
            continue
        if stored >= 10:
            break
    scan.send_signal(ending)
    assert scan.wait() == -ending
    assert 10 <= stored < 40, "the scan must be killed half-way"
    assert rows(db, "PRAGMA integrity_check") == [("ok",)]

    again = run("scan", library, "--db", db)
    assert again.returncode == 0, again.stderr
    assert counts(again)["analysed"] + counts(again)["unchanged"] == 40
    assert counts(again)["unchanged"] >= 10
    assert rows(db, "SELECT count(*), count(DISTINCT path) FROM files WHERE status = 'present'") == [(40, 40)]
    assert rows(db, "PRAGMA integrity_check") == [("ok",)]


def test_a_full_disk_stops_the_scan_and_keeps_what_was_committed(tmp_path):
    library = make_library(tmp_path / "lib", {f"{i:02d}.mp3": "noise44_full.mp3" for i in range(30)})
    db = tmp_path / "music.sqlite"

    def small_disk():
        # A file-size limit stands in for a full disk: writes past it fail
        # (EFBIG) instead of ending the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (300_000, 300_000))

    full = subprocess.run([TOOL, "scan", library, "--db", db], capture_output=True, preexec_fn=small_disk,
                          stdin=subprocess.DEVNULL, timeout=300)
    assert full.returncode == 1
    # (SQLite names a real ENOSPC "the disk is full"; past a size limit it sees an I/O error.)
    assert b"the scan stopped; the files stored before are kept" in full.stderr
    kept = rows(db, "SELECT count(*) FROM files")[0][0]
    assert 0 < kept < 30 and counts(full)["analysed"] == kept
    assert rows(db, "PRAGMA integrity_check") == [("ok",)]

    again = run("scan", library, "--db", db)
    assert again.returncode == 0
    assert counts(again) == {"analysed": 30 - kept, "unchanged": kept, "gone": 0, "failed": 0}


def test_a_second_scan_waits_for_the_first_and_says_so(tmp_path):
    library = make_library(tmp_path / "lib", {f"{i:02d}.mp3": "noise44_full.mp3" for i in range(12)})
    db = tmp_path / "music.sqlite"
    first = subprocess.Popen([TOOL, "scan", str(library), "--db", str(db), "--jobs", "1"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    while not db.exists() and first.poll() is None:
        time.sleep(0.02)
    second = run("scan", library, "--db", db)
    assert first.wait() == 0
    assert second.returncode == 0
    assert b"another scan is running on" in second.stderr
    assert counts(second) == {"analysed": 0, "unchanged": 12, "gone": 0, "failed": 0}


@pytest.mark.parametrize("content, words", [
    (b"", None),  # an empty file is made a library
    (b"not a database at all, just some text" * 200, b"not a quelvane library database"),
])
def test_what_is_not_a_library_is_left_alone(tmp_path, library, content, words):
    db = tmp_path / "music.sqlite"
    db.write_bytes(content)
    result = run("scan", library, "--db", db)
    if words is None:
        assert result.returncode == 0
    else:
        assert result.returncode == 1 and words in result.stderr
        assert db.read_bytes() == content


def test_a_database_of_a_newer_schema_is_refused(tmp_path, library):
    db = tmp_path / "music.sqlite"
    assert run("scan", library, "--db", db).returncode == 0
    with sqlite3.connect(db) as connection:
        connection.execute("UPDATE schema_version SET version = 99")
    result = run("scan", library, "--db", db)
    assert result.returncode == 1 and b"written by a newer quelvane" in result.stderr


def test_the_report_shows_every_name_as_data_and_writes_only_in_its_folder(tmp_path, library):
    out = tmp_path / "report"
    result = run("report", library, "-o", out, "--jobs", "2")
    assert result.returncode == 0, result.stderr
    page = (out / "index.html").read_text()
    assert "<img src=x" not in page and "onerror=alert(1)\\u003e" in page
    assert "http://" not in page.split("<script id=")[0] and "https://" not in page
    assert "default-src 'none'" in page
    data = json.loads(page.split('type="application/json">')[1].split("</script>")[0])
    assert sorted(r["name"] for r in data["rows"]) == sorted(["full.mp3", "lp16.mp3", "music.mp3", HOSTILE])
    for row in data["rows"]:
        assert re.fullmatch(r"thumbnails/[0-9a-f]{16}\.png", row["thumbnail"])
        assert row["picture"] == row["thumbnail"].replace("thumbnails", "pictures")
        assert (out / row["thumbnail"]).stat().st_size > 0 and (out / row["picture"]).stat().st_size > 0

    # Made again, the report reuses what it drew for the unchanged files.
    drawn = {p.name: p.stat().st_mtime_ns for p in (out / "pictures").iterdir()}
    touched = library / "A/lp16.mp3"
    os.utime(touched, ns=(touched.stat().st_mtime_ns + 10**9,) * 2)
    assert run("report", library, "-o", out).returncode == 0
    redrawn = {p.name: p.stat().st_mtime_ns for p in (out / "pictures").iterdir()}
    assert len(redrawn) == len(drawn) + 1 and all(redrawn[name] == drawn[name] for name in drawn)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["lib", "report"]

    # A link planted where the thumbnails go is refused, and nothing is written through it.
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    second = tmp_path / "second"
    second.mkdir()
    (second / "thumbnails").symlink_to(elsewhere)
    result = run("report", "--db", out / "library.sqlite", "-o", second)
    assert result.returncode == 1 and b"is not a folder" in result.stderr
    assert list(elsewhere.iterdir()) == []
    # So is a link in place of the report's own database.
    third = tmp_path / "third"
    third.mkdir()
    (third / "library.sqlite").symlink_to(elsewhere / "library.sqlite")
    result = run("report", library, "-o", third)
    assert result.returncode == 1 and b"is not a regular file" in result.stderr
    assert list(elsewhere.iterdir()) == []


def test_report_usage(tmp_path, library):
    assert run("report", "-o", tmp_path / "out").returncode == 2
    assert run("report", library, "--db", tmp_path / "x.sqlite", "-o", tmp_path / "out").returncode == 2
    missing = run("report", "--db", tmp_path / "missing.sqlite", "-o", tmp_path / "out")
    assert missing.returncode == 1 and b"cannot open" in missing.stderr
