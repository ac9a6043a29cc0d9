"""Hits, read from the hit-list XML that the library returns."""

from __future__ import annotations

from typing import List, Optional, Tuple
from xml.parsers import expat


class Hit:
    """One palette entry found by a search: its score and its attributes, in the order the
    library gave them (Domain, Location, Category, Title, IsDuplicateName)."""

    __slots__ = ("score", "attributes")

    score: float
    attributes: Tuple[Tuple[str, Optional[str]], ...]

    def __init__(self, score: float, attributes: Tuple[Tuple[str, Optional[str]], ...]) -> None:
        object.__setattr__(self, "score", score)
        object.__setattr__(self, "attributes", attributes)

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError("a Hit cannot be changed")

    def attribute(self, name: str) -> Optional[str]:
        """The value of the attribute `name`; None when the hit has none, or no value."""
        for key, value in self.attributes:
            if key == name:
                return value
        return None

    def _text(self, name: str) -> str:
        # The library's hits carry all five attributes; "" stands for one missing or null.
        value = self.attribute(name)
        return value if value is not None else ""

    @property
    def title(self) -> str:
        return self._text("Title")

    @property
    def location(self) -> str:
        return self._text("Location")

    @property
    def category(self) -> str:
        return self._text("Category")

    @property
    def domain(self) -> str:
        return self._text("Domain")

    @property
    def is_duplicate_name(self) -> bool:
        """True when the query also matched another entry of the same title (a namesake)."""
        return self.attribute("IsDuplicateName") == "true"

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Hit):
            return NotImplemented
        return self.score == other.score and self.attributes == other.attributes

    def __hash__(self) -> int:
        return hash((self.score, self.attributes))

    def __repr__(self) -> str:
        return f"Hit(score={self.score!r}, title={self.title!r}, location={self.location!r})"


def parse_hit_list(xml: bytes) -> List[Hit]:
    """The hits of a hit-list XML, in document order."""
    hits: List[Hit] = []
    attributes: List[Tuple[str, Optional[str]]] = []
    score = 0.0

    # expat's own events, not a tree: a large list is read in half the time of ElementTree.
    def start(name: str, pairs: List[str]) -> None:
        nonlocal score
        if name == "attribute":
            key, value = "", None
            for i in range(0, len(pairs), 2):
                if pairs[i] == "name":
                    key = pairs[i + 1]
                elif pairs[i] == "value":
                    value = pairs[i + 1]
            attributes.append((key, value))
        elif name == "hit":
            # float() reads every form the library writes: decimals, INF, -INF, NaN.
            score = 0.0
            for i in range(0, len(pairs), 2):
                if pairs[i] == "score":
                    score = float(pairs[i + 1])
            attributes.clear()

    def end(name: str) -> None:
        if name == "hit":
            hits.append(Hit(score, tuple(attributes)))

    parser = expat.ParserCreate("UTF-8")
    parser.ordered_attributes = True
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.Parse(xml, True)
    return hits
