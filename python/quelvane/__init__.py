"""Tells whether audio files are what they claim, and draws their spectrograms.

The figures are those of the ``quelvane`` command-line tool, computed by the
same code in this process:

- ``analyse(path)``: the tool's JSON record of a file, as a dict;
- ``report(path)``: the 19 values of the exact ``Quelvane`` call and its result;
- ``frames(path)``: every MPEG audio frame's cut-off, as a numpy structured array;
- ``spectrogram(path, width=None, height=None)``: the engine's spectra in dB;
- ``picture(path, out, classic=False)``: the tool's picture, saved as ``out``.

Paths may be ``str``, ``bytes`` (the name's own bytes, UTF-8 or not) or
``os.PathLike``. Each call decodes the file with the GIL released, so threads
analyse several files at once. A file that cannot be opened raises the
``OSError`` of its reason (``FileNotFoundError``, ``PermissionError``,
``IsADirectoryError``); a file that is no audio, or whose decoding stopped,
raises ``DecodeError`` with the tool's message.

``quelvane.distributed.scan`` spreads the analysis of many files over a Dask
cluster.
"""

from __future__ import annotations

from typing import NamedTuple, Optional, Tuple

from ._quelvane import DecodeError, SCHEMA_VERSION, DEFAULT_MAX_COLUMNS
from . import _quelvane

__all__ = [
    "DecodeError",
    "SCHEMA_VERSION",
    "CutoffReport",
    "Spectrogram",
    "analyse",
    "report",
    "frames",
    "spectrogram",
    "picture",
]

# The labels of the report's nine counts, in Hz.
LABELS_HZ = tuple(12000 + 1000 * k for k in range(9))


class CutoffReport(NamedTuple):
    """What the exact ``Quelvane`` call gives for a file.

    ``result`` is 0 when the file was read to its end, 1 otherwise; ``values``
    are the 19 integers: the number of frames, then for each label 12000,
    13000, ... 20000 Hz the label and the number of frames whose cut-off
    reached 500 Hz below it.
    """

    result: int
    values: Tuple[int, ...]

    @property
    def frames(self) -> int:
        """The number of frames decoded."""
        return self.values[0]

    @property
    def counts(self) -> dict:
        """``{label Hz: frames}`` for the nine labels."""
        return {self.values[1 + 2 * k]: self.values[2 + 2 * k] for k in range(9)}


class Spectrogram(NamedTuple):
    """The engine's spectra of a file.

    ``power`` is float32 in dB, shaped (channels, frequencies, times): a
    full-scale sine reads 0 dB at its bin; a cell no spectrum reached is
    ``-inf``. ``frequencies`` gives each row's frequency in Hz (lowest
    first), ``times`` each column's middle in seconds.
    """

    power: "numpy.ndarray"
    frequencies: "numpy.ndarray"
    times: "numpy.ndarray"


def analyse(path) -> dict:
    """The tool's record of one file: a dict with exactly the fields of
    ``quelvane cutoff --json`` (``schemaVersion``, ``file``, ``format``, ...,
    ``verdict``, ``report``, ``damage``, ``error``), in the same order and with
    the same values.

    A file whose decoding stopped part-way is still analysed: its dict has
    ``complete`` false and ``error`` set, and its figures cover what was read.
    A file that cannot be opened raises ``OSError`` (``FileNotFoundError``...);
    one that is no audio raises ``DecodeError``.
    """
    return _quelvane.analyse(path)


def report(path) -> CutoffReport:
    """The result and the 19 values of the exact ``Quelvane`` call for an
    MPEG audio file, bit for bit those of the library's C export.

    A file that is not MPEG audio gives result 1 and frames 0, as the export
    does; one that cannot be opened raises ``OSError``.
    """
    result, values = _quelvane.report(path)
    return CutoffReport(result, values)


def frames(path) -> "numpy.ndarray":
    """Every frame of an MPEG audio file, as ``quelvane frames`` lists them: a
    numpy structured array with the fields ``frame`` (from 1), ``time``
    (seconds), ``fftLength`` (1024 or 512), ``cutoffHz``, ``meanLevel`` (0 for a
    silent frame), ``sampleRate`` and ``samples`` (per channel).

    Another format raises ``DecodeError`` (reason ``"notMpegAudio"``); a file
    whose decoding stopped raises ``DecodeError`` with the frames before it in
    ``error.partial``.
    """
    return _quelvane.frames(path)


def spectrogram(path, width: Optional[int] = None, height: Optional[int] = None,
                max_columns: int = DEFAULT_MAX_COLUMNS) -> Spectrogram:
    """The spectra the analysis computes, the data behind the readable picture.

    ``height`` rows share out 0 Hz to the Nyquist frequency evenly, each the
    greatest power of the bins in it; without it there is one row per bin of
    the transform (2049 at 44.1 and 48 kHz, bins of 10.8 and 11.7 Hz).

    ``width`` columns share out the file's duration evenly, each the greatest
    power of the spectra in it, as the readable picture's plot does. Without
    it each spectrum (a window every 46 ms at 44.1 kHz) is a column of its
    own, up to ``max_columns`` (2048 by default, 95 s at 44.1 kHz); a longer
    file's columns are merged in pairs as often as needed, so it has between
    ``max_columns / 2`` and ``max_columns`` columns, each the greatest power
    of the same number of consecutive spectra. Stereo at 2049 rows and 2048
    columns is 34 MB.
    """
    power, frequencies, times = _quelvane.spectrogram(path, width, height, max_columns)
    return Spectrogram(power, frequencies, times)


def picture(path, out, classic: bool = False) -> str:
    """Draws the tool's picture of the file and saves it as ``out`` (its
    extension ``.png``, ``.jpg`` or ``.jpeg`` picks the format); an existing
    folder for ``out`` puts the picture in it under the audio file's name.
    ``classic`` draws the library's picture of MPEG audio frames instead of
    the readable one. An existing picture is replaced. Returns the name saved.
    """
    return _quelvane.picture(path, out, classic)
