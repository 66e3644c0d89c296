"""The generated fixtures that the Python tests share: every audio file the
fixture script makes, of every format, as one library."""

import os
from pathlib import Path

FIXTURES = Path(os.environ["QUELVANE_FIXTURES"]).resolve()
TOOL = os.environ["QUELVANE_TOOL"]

# What is no audio at all, among the fixtures: the samples beside the
# analysis fixtures and a text file.
_NOT_AUDIO_SUFFIXES = {".f32", ".s32", ".txt", ".bin"}


def fixture_library():
    """Every fixture in sorted order: the top folder's MPEG files (damaged,
    truncated, tagged, silent, empty ones too), formats/ and analysis/."""
    files = []
    for folder in (FIXTURES, FIXTURES / "formats", FIXTURES / "analysis"):
        for path in sorted(folder.iterdir()):
            if (path.is_file() and not path.name.startswith(".")
                    and path.suffix.lower() not in _NOT_AUDIO_SUFFIXES):
                files.append(path)
    return files
