from os import PathLike
from typing import Dict, NamedTuple, Optional, Tuple, Union

import numpy

from ._quelvane import DecodeError as DecodeError

_Path = Union[str, bytes, PathLike]

SCHEMA_VERSION: int
DEFAULT_MAX_COLUMNS: int
LABELS_HZ: Tuple[int, ...]

class CutoffReport(NamedTuple):
    result: int
    values: Tuple[int, ...]
    @property
    def frames(self) -> int: ...
    @property
    def counts(self) -> Dict[int, int]: ...

class Spectrogram(NamedTuple):
    power: numpy.ndarray
    frequencies: numpy.ndarray
    times: numpy.ndarray

def analyse(path: _Path) -> dict: ...
def report(path: _Path) -> CutoffReport: ...
def frames(path: _Path) -> numpy.ndarray: ...
def spectrogram(path: _Path, width: Optional[int] = ..., height: Optional[int] = ...,
                max_columns: int = ...) -> Spectrogram: ...
def picture(path: _Path, out: _Path, classic: bool = ...) -> str: ...
