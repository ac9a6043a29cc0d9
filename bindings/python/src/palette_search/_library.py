"""Loads the three modules once for the process and declares every function used from them."""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, List, Optional, Union

from ._install_location import LIB_DIR as _INSTALLED_LIB_DIR
from .errors import LibraryError

LIB_DIR_VARIABLE = "PALETTE_SEARCH_LIB_DIR"

RUNTIME_FILE = "libtyrt.so"
CLIENT_FILE = "libKRSearchClient.so"
LIBRARY_FILE = "libTYPaletteSearch.so"

# Result codes of TYPaletteSearch.h.
SEARCH_INVALID_ARGUMENT = -307489
SEARCH_OUT_OF_MEMORY = -307496
SEARCH_STOPPED = -307347
SEARCH_HITS_AVAILABLE = -307348
SEARCH_COMPLETE = -307349

# void (*SearchCallback)(void* hostContext, int32_t code, const char* xml)
SearchCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p)


class Library:
    """The loaded modules and their functions. There is one per process (see `load`)."""

    def __init__(self, lib_dir: Optional[str]) -> None:
        self.lib_dir = lib_dir
        # The run-time first, then the client, so that the library's dependency on the client
        # resolves to the file loaded here.
        self._runtime = _open(lib_dir, RUNTIME_FILE)
        self._client = _open(lib_dir, CLIENT_FILE)
        self._library = _open(lib_dir, LIBRARY_FILE)

        lib = self._library
        self.InitSearch = _bind(lib, LIBRARY_FILE, "InitSearch", ctypes.c_void_p, [ctypes.c_void_p])
        self.FinishSearch = _bind(lib, LIBRARY_FILE, "FinishSearch", ctypes.c_int32,
                                  [ctypes.c_void_p])
        self.AbortAsyncSearch = _bind(lib, LIBRARY_FILE, "AbortAsyncSearch", ctypes.c_int32,
                                      [ctypes.c_void_p])
        self.SyncSearch = _bind(lib, LIBRARY_FILE, "SyncSearch", ctypes.c_int32,
                                [ctypes.c_void_p, ctypes.c_char_p,
                                 ctypes.POINTER(ctypes.c_void_p), ctypes.c_uint32])
        self.AsyncSearch = _bind(lib, LIBRARY_FILE, "AsyncSearch", ctypes.c_int32,
                                 [ctypes.c_void_p, ctypes.c_char_p, SearchCallback,
                                  ctypes.c_uint32, ctypes.c_uint32])
        set_module = _bind(lib, LIBRARY_FILE, "SetTYRTModule", None, [ctypes.c_void_p])

        self.KRSearch_Release = _bind(self._client, CLIENT_FILE, "KRSearch_Release", None,
                                      [ctypes.c_void_p])

        rt = self._runtime
        for name in ("PaletteSearchNew", "PaletteSearchSetQuery", "PaletteSearchGetNext",
                     "PaletteSearchClose", "PaletteInfoNew", "PaletteInfoDelete"):
            # The library ends the process when a host function is missing; say so here instead.
            _bind(rt, RUNTIME_FILE, name, ctypes.c_int32, None)
        self.TYRT_LoadCatalog = _bind(rt, RUNTIME_FILE, "TYRT_LoadCatalog", ctypes.c_int32,
                                      [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t])
        self.TYRT_UseDefaultCatalog = _bind(rt, RUNTIME_FILE, "TYRT_UseDefaultCatalog", None, [])
        self.TYRT_CatalogSize = _bind(rt, RUNTIME_FILE, "TYRT_CatalogSize", ctypes.c_int64, [])
        self.TYRT_MatchPositions = _bind(rt, RUNTIME_FILE, "TYRT_MatchPositions", ctypes.c_int32,
                                         [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32,
                                          ctypes.POINTER(ctypes.c_uint32), ctypes.c_int32])

        # Named explicitly, so that no other run-time already in the process is searched.
        set_module(self._runtime._handle)


def _open(lib_dir: Optional[str], file_name: str) -> ctypes.CDLL:
    # Without a folder the loader searches as for any library: LD_LIBRARY_PATH, its cache, the
    # system folders.
    path = file_name if lib_dir is None else os.path.join(lib_dir, file_name)
    try:
        return ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
    except OSError as error:
        raise LibraryError(
            f"cannot load {file_name} ({error}); pass lib_dir= to palette_search.load(), "
            f"or set {LIB_DIR_VARIABLE} to the folder that holds the libraries") from None


def _bind(module: ctypes.CDLL, file_name: str, name: str, restype: Any,
          argtypes: Optional[List[Any]]) -> Any:
    try:
        function = getattr(module, name)
    except AttributeError:
        raise LibraryError(f"{file_name} does not export {name}; point {LIB_DIR_VARIABLE} or "
                           "lib_dir= at a complete build or installation") from None
    function.restype = restype
    if argtypes is not None:
        function.argtypes = argtypes
    return function


_lock = threading.Lock()
_loaded: Optional[Library] = None


def default_lib_dir() -> Optional[str]:
    """The folder `load()` uses when given none: $PALETTE_SEARCH_LIB_DIR, else the library
    folder of the prefix this package was installed from, else None (the loader's search)."""
    from_environment = os.environ.get(LIB_DIR_VARIABLE)
    if from_environment:
        return from_environment
    return _INSTALLED_LIB_DIR


def load(lib_dir: Union[str, "os.PathLike[str]", None] = None) -> Library:
    """Loads the libraries, once for the process, and returns them.

    The folder is `lib_dir` when given, else $PALETTE_SEARCH_LIB_DIR, else the library folder of
    the installed prefix the package was built from, else the dynamic loader's own search.
    A second call returns the same libraries; one that names another folder raises LibraryError,
    since the process can hold only one set of them."""
    global _loaded
    if lib_dir is not None:
        if not isinstance(lib_dir, (str, os.PathLike)):
            raise TypeError(f"lib_dir must be a path, not {type(lib_dir).__name__}")
        lib_dir = os.fspath(lib_dir)
    with _lock:
        if _loaded is not None:
            if lib_dir is not None and not _same_folder(lib_dir, _loaded.lib_dir):
                raise LibraryError(f"the libraries are already loaded from {_loaded.lib_dir!r}; "
                                   f"a process cannot load them again from {lib_dir!r}")
            return _loaded
        _loaded = Library(lib_dir if lib_dir is not None else default_lib_dir())
        return _loaded


def _same_folder(a: str, b: Optional[str]) -> bool:
    if b is None:
        return False
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.abspath(a) == os.path.abspath(b)
