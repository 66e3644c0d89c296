"""Scans of many files spread over a Dask cluster.

    from dask.distributed import Client
    import quelvane.distributed
    table = quelvane.distributed.scan(["/music"], client=Client("tcp://host:8786"))

or from a shell::

    python3 -m quelvane.distributed --scheduler tcp://HOST:8786 --db library.sqlite PATHS...

The client walks the folders among the paths as the tool does (audio files
in sorted order, hidden names skipped), cuts the list into batches and hands
each batch to the cluster as one task; a worker analyses its batch's files
one after the other and sends back their records. Dask re-runs the tasks of a
worker that dies on another one, so nothing is lost; each batch's records are
taken once, in the order of the files. Workers that see the library under
another path get ``map_prefix``: the file is opened under the mapped path and
reported under the client's.

With ``db=`` (``--db``) the records go into the SQLite library database of
``quelvane scan``, written by the client alone, as that command writes it:
files unchanged since they were stored are not analysed again, so a scan
that was interrupted resumes where it stopped.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
from concurrent.futures import ThreadPoolExecutor
from typing import Callable, Iterable, List, Optional, Sequence, Tuple

from . import _quelvane

__all__ = ["scan", "scan_records", "records_frame", "input_files", "main"]

# Files per task: enough that the scheduler's cost per task (a few
# milliseconds) is small against the files' (about half a second each), few
# enough that a lost worker costs little to redo and the cluster stays evenly
# busy to the end.
DEFAULT_BATCH = 16

PrefixMap = Sequence[Tuple[bytes, bytes]]


def input_files(paths: Iterable) -> List[Tuple[bytes, str]]:
    """The files of ``paths`` as the tool takes them: a folder is replaced by
    the audio files under it in sorted order, a file is taken as it is. Each
    is (path, problem): the path's own bytes, and why it cannot be analysed
    at all ("" when it can), as the tool says it."""
    return _quelvane.input_files([os.fsencode(p) for p in paths])


def _mapped(path: bytes, map_prefix: PrefixMap) -> bytes:
    for old, new in map_prefix:
        if path.startswith(old):
            return new + path[len(old):]
    return path


def _analyse_batch(files: Sequence[Tuple[bytes, str]], map_prefix: PrefixMap = ()) -> List[dict]:
    """One task: the records of a batch of files, on a worker."""
    return [_quelvane.analyse_record(_mapped(path, map_prefix), path, problem) for path, problem in files]


def _analyse_library_batch(files: Sequence[Tuple[int, bytes, str]], map_prefix: PrefixMap = ()) -> list:
    """One task of a scan into the library database: per file its index, its
    record, the record as stored, its thumbnail and whether it was analysed
    and whether it failed."""
    return [(index, *_quelvane.analyse_for_library(_mapped(path, map_prefix), path, problem))
            for index, path, problem in files]


def _batches(files: Sequence[Tuple[bytes, str]], batch: int) -> List[list]:
    return [list(files[i:i + batch]) for i in range(0, len(files), batch)]


def _default_client():
    try:
        from distributed import default_client
        return default_client()
    except (ImportError, ValueError):
        return None


def _run_batches(task, batches: List[list], client, map_prefix: PrefixMap, on_batch: Callable[[list], None]):
    """Runs `task` over every batch, in this process's threads or on the
    cluster, and hands each batch's results to `on_batch` exactly once, as
    they come."""
    if client is None:
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            for results in pool.map(lambda b: task(b, map_prefix), batches):
                on_batch(results)
        return
    from distributed import as_completed
    futures = client.map(task, batches, map_prefix=list(map_prefix), pure=False)
    taken = set()
    for future in as_completed(futures):
        if future.key in taken:
            continue
        taken.add(future.key)
        on_batch(future.result())


def _records(files: Sequence[Tuple[bytes, str]], client, batch: int, map_prefix: PrefixMap,
             progress: Optional[Callable[[int, int], None]], writer=None) -> List[dict]:
    records: List[Optional[dict]] = [None] * len(files)
    done = 0

    def take(results):
        nonlocal done
        for index, record, *stored in results:
            records[index] = record
            if writer is not None:
                writer.store(index, *stored)
        done += len(results)
        if progress:
            progress(done, len(files))

    if writer is None:
        indexed = [(i, path, problem) for i, (path, problem) in enumerate(files)]
        task = _analyse_indexed_batch
    else:
        indexed = [(i, files[i][0], files[i][1]) for i in writer.start(list(files))]
        task = _analyse_library_batch
    _run_batches(task, _batches(indexed, batch), client, map_prefix, take)
    return [record for record in records if record is not None]


def _analyse_indexed_batch(files: Sequence[Tuple[int, bytes, str]], map_prefix: PrefixMap = ()) -> list:
    return [(index, record) for index, record in
            zip((i for i, _, _ in files), _analyse_batch([(path, problem) for _, path, problem in files], map_prefix))]


def scan_records(paths: Iterable, client=None, batch: int = DEFAULT_BATCH,
                 map_prefix: Optional[Iterable[Tuple]] = None,
                 progress: Optional[Callable[[int, int], None]] = None, db=None) -> List[dict]:
    """What ``scan`` finds, as the list of the files' records (dicts equal to
    the tool's JSON objects), in the order of the files."""
    if batch < 1:
        raise ValueError("batch must be at least 1")
    paths = [os.fsencode(p) for p in paths]
    files = input_files(paths)
    prefixes = [(os.fsencode(old), os.fsencode(new)) for old, new in (map_prefix or ())]
    if prefixes:
        # The workers see the library under their own path, where this
        # machine may see nothing: a file that is not found here is
        # still handed to them, and they say whether it opens.
        files = [(path, problem if not any(path.startswith(old) for old, _ in prefixes) else "")
                 for path, problem in files]
    if client is None:
        client = _default_client()
    writer = _quelvane.LibraryWriter(db) if db is not None else None
    records = _records(files, client, batch, prefixes, progress, writer)
    if writer is not None:
        writer.finish([p for p in paths if p != b"-"])
    return records


def scan(paths: Iterable, client=None, db=None, batch: int = DEFAULT_BATCH,
         map_prefix: Optional[Iterable[Tuple]] = None,
         progress: Optional[Callable[[int, int], None]] = None):
    """Analyses every file of ``paths`` and returns a pandas DataFrame, one row
    per file in the order of the files, one column per field of the tool's
    JSON record (as ``quelvane cutoff --json`` writes it; a missing value is
    NaN or None as pandas makes it). A file that failed has its row, with
    ``error`` set.

    ``client``: a ``distributed.Client``; None takes the current client if
    there is one, else analyses in this process on one thread per core.
    ``batch``: files per task. ``map_prefix``: pairs (old, new) of path
    prefixes, the paths as the workers see them. ``progress(done, total)`` is
    called in this process as files are done.

    ``db``: the SQLite library database of ``quelvane scan``, written by this
    process alone, as that command writes it (records, bandwidth tracks,
    thumbnails drawn by the workers, files gone from the named folders).
    Files unchanged since they were stored (path, size, modification time)
    are not analysed again and have no row: an interrupted scan resumes
    where it stopped. This process must see the files, to stamp them.
    """
    return records_frame(scan_records(paths, client, batch, map_prefix, progress, db))


def records_frame(records: Sequence[dict]):
    """The DataFrame of the files' records: one row each, the JSON's fields
    as columns in their order."""
    import pandas
    columns = list(records[0].keys()) if records else _quelvane.record_fields()
    return pandas.DataFrame.from_records(list(records), columns=columns)


def _prefix_pair(text: str) -> Tuple[str, str]:
    old, equals, new = text.partition("=")
    if not equals or not old:
        raise argparse.ArgumentTypeError(f"--map-prefix takes OLD=NEW, not {text!r}")
    return old, new


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m quelvane.distributed",
        description="Analyse audio files on a Dask cluster; one JSON object per file and line on stdout, "
                    "as `quelvane cutoff --json` writes them.")
    parser.add_argument("paths", nargs="+", help="files and folders (folders are searched for audio files)")
    parser.add_argument("--scheduler", help="the scheduler's address, e.g. tcp://HOST:8786; "
                                            "without it the files are analysed here")
    parser.add_argument("--db", help="the library database of `quelvane scan` to write into")
    parser.add_argument("--batch", type=int, default=DEFAULT_BATCH, help="files per task (default %(default)s)")
    parser.add_argument("--map-prefix", type=_prefix_pair, action="append", default=[], metavar="OLD=NEW",
                        help="workers see paths starting with OLD under NEW (may be repeated)")
    args = parser.parse_args(argv)
    if args.batch < 1:
        parser.error("--batch must be at least 1")
    client = None
    if args.scheduler:
        from distributed import Client
        client = Client(args.scheduler)
    paths = [os.fsencode(p) for p in args.paths]
    records = scan_records(paths, client=client, batch=args.batch, map_prefix=args.map_prefix, db=args.db)
    failed = 0
    out = sys.stdout
    for record in records:
        out.write(json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n")
        if record.get("error") is not None:
            print(f"quelvane: {record['file']}: {record['error']}", file=sys.stderr)
            failed += 1
    out.flush()
    if client is not None:
        client.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
