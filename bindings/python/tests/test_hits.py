"""Reading the hit-list XML into hits."""

from __future__ import annotations

import math

from palette_search.hits import Hit, parse_hit_list

EXAMPLE = """<?xml version="1.0" encoding="UTF-8"?>
<hits>
<hit score="0.75"><attribute name="Domain" value="Palette"/><attribute name="Location" value="Programming/Numeric"/><attribute name="Category" value="Numeric &amp; Boolean"/><attribute name="Title" value="Add"/><attribute name="IsDuplicateName" value="false"/></hit>
<hit score="0.5"><attribute name="Domain" value="Palette"/><attribute name="Title"/></hit>
<hit score="-INF"><attribute value="&#9;&lt;ä🚩&#10;" name="Title"/></hit>
<hit score="NaN"></hit>
</hits>
""".encode("utf-8")


def test_every_form_of_the_format():
    hits = parse_hit_list(EXAMPLE)
    assert len(hits) == 4
    assert hits[0] == Hit(0.75, (("Domain", "Palette"), ("Location", "Programming/Numeric"),
                                 ("Category", "Numeric & Boolean"), ("Title", "Add"),
                                 ("IsDuplicateName", "false")))
    assert hits[0].category == "Numeric & Boolean" and not hits[0].is_duplicate_name
    # An attribute written without a value has none, unlike value="".
    assert hits[1].attributes == (("Domain", "Palette"), ("Title", None))
    assert hits[1].attribute("Title") is None and hits[1].attribute("Location") is None
    assert hits[1].title == "" and hits[1].location == ""
    assert hits[2].score == -math.inf and hits[2].title == "\t<ä🚩\n"
    assert math.isnan(hits[3].score) and hits[3].attributes == ()


def test_an_empty_list():
    assert parse_hit_list(b'<?xml version="1.0" encoding="UTF-8"?>\n<hits>\n</hits>\n') == []
