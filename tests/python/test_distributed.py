"""Scans spread over a real Dask cluster of two worker processes: the same
rows as a scan in one process, and every file exactly once when a worker is
killed in the middle.

Run by ctest with PYTHONPATH (the built package), QUELVANE_TOOL and
QUELVANE_FIXTURES in the environment; the workers inherit them."""

import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys

import pandas
import pytest
from distributed import Client, LocalCluster

sys.path.insert(0, os.path.dirname(__file__))
import quelvane  # noqa: E402
import quelvane.distributed as qd  # noqa: E402
from fixture_library import FIXTURES, TOOL, fixture_library  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                           silence_logs=40)
    with Client(cluster) as client:
        yield client
    cluster.close()


@pytest.fixture(scope="module")
def local_records():
    return [quelvane._quelvane.analyse_record(path) for path in fixture_library()]


def test_the_cluster_scan_equals_the_local_scan_row_for_row(client, local_records):
    files = fixture_library()
    table = qd.scan(files, client=client, batch=4)
    assert len(table) == len(files)
    assert list(table.columns) == list(local_records[0])
    pandas.testing.assert_frame_equal(table, qd.records_frame(local_records))
    assert qd.scan_records(files, client=client, batch=7) == local_records


def test_an_empty_scan_has_the_records_columns(client, tmp_path):
    table = qd.scan([], client=client)
    assert len(table) == 0
    assert list(table.columns) == list(quelvane.analyse(FIXTURES / "noise44_lp16.mp3"))


def test_a_folder_is_walked_as_the_tool_walks_it(client):
    records = qd.scan_records([FIXTURES / "formats"], client=client, batch=3)
    run = subprocess.run([TOOL, "cutoff", "--json", "--quiet", str(FIXTURES / "formats")], capture_output=True)
    assert records == [json.loads(line) for line in run.stdout.decode().splitlines()]


def test_a_worker_killed_mid_scan_loses_no_file_and_repeats_none(client, local_records):
    files = fixture_library()
    pids = list(client.run(os.getpid).values())
    assert len(pids) == 2
    killed = []

    def kill_one_worker(done, total):
        if not killed and done >= 3:
            os.kill(pids[0], signal.SIGKILL)
            killed.append(done)

    records = qd.scan_records(files, client=client, batch=1, progress=kill_one_worker)
    assert killed and killed[0] < len(files) // 2  # killed while most files were still to do
    assert [r["file"] for r in records] == [str(f) for f in files]  # each file once, in order
    assert records == local_records
    client.wait_for_workers(2, timeout=60)  # the nanny brought a worker back


def test_map_prefix_opens_under_the_workers_path_and_reports_the_clients(client, tmp_path):
    seen_by_workers = tmp_path / "mounted"
    seen_by_workers.symlink_to(FIXTURES)
    names = ["/library/noise44_lp16.mp3", "/library/formats/sine16.flac"]
    records = qd.scan_records(names, client=client, map_prefix=[("/library/", f"{seen_by_workers}/")])
    assert [r["file"] for r in records] == names
    for record, name in zip(records, ["noise44_lp16.mp3", "formats/sine16.flac"]):
        expected = quelvane.analyse(FIXTURES / name)
        expected["file"] = record["file"]
        assert record == expected


def test_the_command_line_writes_one_json_line_per_file(client, tmp_path):
    address = client.scheduler.address
    files = [FIXTURES / "noise44_lp16.mp3", FIXTURES / "text.txt"]
    run = subprocess.run([sys.executable, "-m", "quelvane.distributed", "--scheduler", address, "--batch", "1",
                          *map(str, files)], capture_output=True, timeout=300)
    assert run.returncode == 1  # the text file failed
    lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
    assert [line["file"] for line in lines] == [str(f) for f in files]
    assert lines[0] == quelvane.analyse(files[0])
    assert f"quelvane: {files[1]}: not an audio file" in run.stderr.decode()


def library_rows(database):
    """What a database holds of its files, thumbnails included, by path."""
    with sqlite3.connect(database) as connection:
        return connection.execute(
            "SELECT f.path, f.size, f.mtime_ns, f.analysis_version, f.status, f.record, t.png "
            "FROM files f LEFT JOIN thumbnails t ON t.file_id = f.id ORDER BY f.path").fetchall()


def scan_counts(database):
    with sqlite3.connect(database) as connection:
        return connection.execute(
            "SELECT analysed, unchanged, gone, failed FROM scans ORDER BY id").fetchall()


def test_a_scan_into_the_database_equals_the_tools_scan_and_resumes(client, tmp_path):
    library = tmp_path / "lib"
    library.mkdir()
    for name in ["noise44_lp16.mp3", "silence44.mp3", "formats/sine16.flac", "formats/sine.opus",
                 "text.txt", "formats/no_audio.avi"]:
        shutil.copy2(FIXTURES / name, library / name.replace("/", "_"))
    (library / "text.mp3").write_bytes(b"not audio")  # found by the walk, and fails

    local, distributed = tmp_path / "local.sqlite", tmp_path / "distributed.sqlite"
    subprocess.run([TOOL, "scan", str(library), "--db", str(local), "--quiet"], capture_output=True)
    table = qd.scan([library], client=client, db=distributed, batch=2)
    assert len(table) == len(qd.input_files([library]))
    assert library_rows(distributed) == library_rows(local)
    assert scan_counts(distributed) == scan_counts(local)

    # Again, with one file changed and one gone: only the changed one is
    # analysed, the rest is marked seen, the gone one is marked gone.
    for database in (local, distributed):
        os.utime(library / "noise44_lp16.mp3", ns=(1, 1))
        (library / "silence44.mp3").rename(tmp_path / "away.mp3")
        if database == local:
            subprocess.run([TOOL, "scan", str(library), "--db", str(local), "--quiet"], capture_output=True)
        else:
            again = qd.scan([library], client=client, db=distributed)
            assert str(library / "noise44_lp16.mp3") in list(again["file"])
            assert str(library / "formats_sine16.flac") not in list(again["file"])
        (tmp_path / "away.mp3").rename(library / "silence44.mp3")
    assert library_rows(distributed) == library_rows(local)
    assert scan_counts(distributed) == scan_counts(local)
    analysed, unchanged, gone, _failed = scan_counts(distributed)[1]
    assert (analysed, gone) == (1, 1) and unchanged > 0
