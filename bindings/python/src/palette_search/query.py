"""A palette query, built from keyword arguments and written as the library's query XML."""

from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import Union

# The longest query XML the search client reads, in bytes.
MAX_QUERY_XML_BYTES = 1024 * 1024


class Kind(enum.Enum):
    """Which entries a query searches. The value is the kind's name in the query XML."""

    CONTROL = "Control"
    FUNCTION = "Function"
    BOTH = "ControlAndFunction"


_KIND_NAMES = {
    "control": Kind.CONTROL,
    "controls": Kind.CONTROL,
    "function": Kind.FUNCTION,
    "functions": Kind.FUNCTION,
    "both": Kind.BOTH,
    "all": Kind.BOTH,
    "controlandfunction": Kind.BOTH,
}

KindLike = Union[Kind, str]


def _kind(value: KindLike) -> Kind:
    if isinstance(value, Kind):
        return value
    if isinstance(value, str):
        kind = _KIND_NAMES.get(value.lower())
        if kind is not None:
            return kind
        raise ValueError(f"unknown kind {value!r}; use Kind.CONTROL, Kind.FUNCTION, Kind.BOTH "
                         "or 'control', 'function', 'both'")
    raise TypeError(f"kind must be a Kind or a str, not {type(value).__name__}")


def _flag(name: str, value: object) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False, not {value!r}")
    return value


@dataclass(frozen=True)
class Query:
    """What to search for.

    - text: what the user typed (any Unicode text that XML can carry; "" matches every entry).
    - kind: Kind.CONTROL, Kind.FUNCTION or Kind.BOTH (or "control", "function", "both").
    - option_a: the query's option A; the reference run-time then matches keywords as well.
    - option_b: the query's option B; the reference run-time then matches whole words only.
    - filter_category: leave out entries of categories the host hides (True, the default).
    - duplicates: deliver every namesake (an entry of the same title in another location);
      False delivers the first of each, flagged `is_duplicate_name`.
    """

    text: str
    kind: KindLike = Kind.BOTH
    option_a: bool = False
    option_b: bool = False
    filter_category: bool = True
    duplicates: bool = True

    def __post_init__(self) -> None:
        if not isinstance(self.text, str):
            raise TypeError(f"the query text must be a str, not {type(self.text).__name__}")
        object.__setattr__(self, "kind", _kind(self.kind))
        for name in ("option_a", "option_b", "filter_category", "duplicates"):
            _flag(name, getattr(self, name))
        # Building the XML refuses what no query can carry, here rather than later.
        if len(self.to_xml_bytes()) > MAX_QUERY_XML_BYTES:
            raise ValueError("the query text is too long: its XML exceeds the search client's "
                             f"{MAX_QUERY_XML_BYTES} bytes (1 MiB)")

    def to_xml(self) -> str:
        """The query as the library reads it."""
        assert isinstance(self.kind, Kind)
        flag = {True: "true", False: "false"}
        return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
                f'<query optionA="{flag[self.option_a]}" optionB="{flag[self.option_b]}">\n'
                f'  <domain name="Palette">\n'
                f'    <attribute name="FilterCategory" value="{flag[self.filter_category]}"/>\n'
                f'    <attribute name="Duplicate" value="{flag[self.duplicates]}"/>\n'
                f'  </domain>\n'
                f'  <kind>{self.kind.value}</kind>\n'
                f'  <terms><term>{_escape_text(self.text)}</term></terms>\n'
                f'</query>\n')

    def to_xml_bytes(self) -> bytes:
        return self.to_xml().encode("utf-8")


_ESCAPES = {
    "&": "&amp;",
    "<": "&lt;",
    ">": "&gt;",
    '"': "&quot;",
    "'": "&apos;",
    # As references, so that the parser's end-of-line handling keeps them as they were.
    "\t": "&#9;",
    "\n": "&#10;",
    "\r": "&#13;",
}


def _escape_text(text: str) -> str:
    out = []
    for c in text:
        replacement = _ESCAPES.get(c)
        if replacement is not None:
            out.append(replacement)
            continue
        code = ord(c)
        if code < 0x20 or 0xD800 <= code <= 0xDFFF or code in (0xFFFE, 0xFFFF):
            raise ValueError(f"the query text contains U+{code:04X}, which a query cannot carry "
                             "(XML has no place for it); remove it")
        out.append(c)
    return "".join(out)
