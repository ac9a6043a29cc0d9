"""The exceptions of the package. Bad arguments raise the built-in TypeError and ValueError."""

from __future__ import annotations

from typing import Optional


class PaletteSearchError(Exception):
    """Base of the errors that the libraries report."""


class LibraryError(PaletteSearchError):
    """The libraries cannot be found or loaded, or lack a function."""


class SearchError(PaletteSearchError):
    """A search was refused or could not be made. `code` is the library's or host's result."""

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        super().__init__(message)
        self.code = code


class SessionBusyError(PaletteSearchError):
    """The session already runs a search: a session serves one search at a time."""


class SessionClosedError(PaletteSearchError):
    """The session was closed."""


class CatalogError(PaletteSearchError):
    """The run-time refused a catalog file; the catalog in use is unchanged."""
