"""Python binding of the palette-search library, through ctypes.

    import palette_search
    with palette_search.Session() as session:
        for hit in session.search("add", kind="function", max_hits=5):
            print(hit.score, hit.title, hit.location)

See docs/python.md of the project."""

from ._library import LIB_DIR_VARIABLE, Library, default_lib_dir, load
from .catalog import catalog_size, load_catalog, match_positions, use_default_catalog
from .errors import (CatalogError, LibraryError, PaletteSearchError, SearchError,
                     SessionBusyError, SessionClosedError)
from .hits import Hit
from .query import Kind, Query
from .session import DEFAULT_BATCH_SIZE, AsyncSearch, Outcome, Session

__all__ = [
    "AsyncSearch", "CatalogError", "DEFAULT_BATCH_SIZE", "Hit", "Kind", "LIB_DIR_VARIABLE",
    "Library", "LibraryError", "Outcome", "PaletteSearchError", "Query", "SearchError",
    "Session", "SessionBusyError", "SessionClosedError", "catalog_size", "default_lib_dir",
    "load", "load_catalog", "match_positions", "use_default_catalog",
]
__version__ = "0.1.0"
