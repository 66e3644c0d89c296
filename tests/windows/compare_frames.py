#!/usr/bin/env python3
"""Compares the per-frame figures of two builds (spectrum_dump's .frames
files) and prints where they part, one line per stream.

    compare_frames.py LINUX_DIR WINDOWS_DIR

Frame counts, transform lengths, cut-offs and colour columns must be equal:
they are what the library reports and draws. The transform, the levels and
the mean levels may differ in their lowest bits; the line says in how many
frames and values they do, and by how much at most (relative). Exits 1 when
a figure that must be equal is not.
"""
import os
import struct
import sys


def frames(path):
    """Yields (n, re, im, levels, mean, cutoff, column) for every frame."""
    with open(path, "rb") as f:
        data = f.read()
    at = 0
    while at < len(data):
        (n,) = struct.unpack_from("<i", data, at)
        at += 4
        re = struct.unpack_from("<%dd" % n, data, at)
        at += 8 * n
        im = struct.unpack_from("<%dd" % n, data, at)
        at += 8 * n
        levels = struct.unpack_from("<512d", data, at)
        at += 8 * 512
        (mean,) = struct.unpack_from("<d", data, at)
        at += 8
        (cutoff,) = struct.unpack_from("<i", data, at)
        at += 4
        column = struct.unpack_from("<512I", data, at)
        at += 4 * 512
        yield n, re, im, levels, mean, cutoff, column


def relative(a, b):
    if a == b:
        return 0.0
    return abs(a - b) / max(abs(a), abs(b))


def compare(linux_path, windows_path):
    linux = list(frames(linux_path))
    windows = list(frames(windows_path))
    problems = []
    if len(linux) != len(windows):
        problems.append("frame count %d, Linux %d" % (len(windows), len(linux)))
    stats = {"transform_frames": 0, "transform_values": 0, "transform_max": 0.0,
             "level_values": 0, "level_max": 0.0, "mean_frames": 0, "cutoffs": 0, "columns": 0}
    for a, b in zip(linux, windows):
        n = a[0]
        if n != b[0]:
            problems.append("transform length")
            continue
        differing = [(x, y) for x, y in zip(a[1] + a[2], b[1] + b[2]) if x != y]
        if differing:
            stats["transform_frames"] += 1
            stats["transform_values"] += len(differing)
            stats["transform_max"] = max(stats["transform_max"], max(relative(x, y) for x, y in differing))
        levels = [(x, y) for x, y in zip(a[3], b[3]) if x != y]
        stats["level_values"] += len(levels)
        if levels:
            stats["level_max"] = max(stats["level_max"], max(relative(x, y) for x, y in levels))
        stats["mean_frames"] += a[4] != b[4]
        stats["cutoffs"] += a[5] != b[5]
        stats["columns"] += a[6] != b[6]
    if stats["cutoffs"]:
        problems.append("%d cut-offs differ" % stats["cutoffs"])
    if stats["columns"]:
        problems.append("%d colour columns differ" % stats["columns"])
    return len(linux), stats, problems


def main():
    linux_dir, windows_dir = sys.argv[1], sys.argv[2]
    names = sorted(os.listdir(linux_dir))
    failed = 0
    totals = {"frames": 0, "transform_frames": 0, "level_values": 0}
    print("%-22s %6s  %-34s %-26s %s" % ("stream", "frames", "transform bits differ (max rel.)",
                                       "levels differ (max rel.)", "cut-offs, colours"))
    for name in names:
        windows_path = os.path.join(windows_dir, name)
        if not os.path.exists(windows_path):
            print("%-22s missing from the Windows run" % name)
            failed += 1
            continue
        count, stats, problems = compare(os.path.join(linux_dir, name), windows_path)
        totals["frames"] += count
        totals["transform_frames"] += stats["transform_frames"]
        totals["level_values"] += stats["level_values"]
        transform = "%d frames, %d values (%.1e)" % (stats["transform_frames"], stats["transform_values"],
                                                    stats["transform_max"])
        levels = "%d values (%.1e), %d means" % (stats["level_values"], stats["level_max"], stats["mean_frames"])
        verdict = "; ".join(problems) if problems else "identical"
        print("%-22s %6d  %-34s %-26s %s" % (name[: -len(".frames")], count, transform, levels, verdict))
        failed += bool(problems)
    print("%d streams, %d frames: transform bits differ in %d frames, %d levels differ; "
          "%d streams with differing frame counts, cut-offs or colours"
          % (len(names), totals["frames"], totals["transform_frames"], totals["level_values"], failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
