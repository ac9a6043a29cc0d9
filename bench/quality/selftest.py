#!/usr/bin/python3
"""Checks of the relevance benchmark's own parts, cheap enough for every test run:
the search driver ranks exactly as palette-search does, the query model makes what it says, and
the relevance proxy judges the cases it is written for.

    selftest.py BUILD_DIR
"""

import sys
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import json
import os
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import catalogs  # noqa: E402
import evaluate  # noqa: E402
import queries  # noqa: E402

BUILD = None


class DriverRanksAsTheTool(unittest.TestCase):
    def test_same_titles_in_the_same_order(self):
        terms = ["add", "bld arr", "arr bld", "biuld array", "rmfh", "ADD", "zzzzqqq", "nob",
                 "a"]
        for max_hits in (5, 50):
            got = evaluate.run_palette_search(BUILD, catalogs.BUILTIN, terms, max_hits)
            for term, titles in zip(terms, got):
                out = subprocess.run(
                    [os.path.join(BUILD, "bin", "palette-search"), "--catalog", catalogs.BUILTIN,
                     "--max", str(max_hits), "--format", "json", "--", term],
                    capture_output=True, text=True)
                self.assertIn(out.returncode, (0, 1), out.stderr)
                expected = [hit["title"] for hit in json.loads(out.stdout)]
                self.assertEqual(titles, expected, "%s, --max %d" % (term, max_hits))


class QueryModel(unittest.TestCase):
    TITLES = ["Build Array", "Build Cluster Array", "Run Macro From History", "Gödel Numbering",
              "Clear Cache", "Waveform Chart", "Zürich Time Zone", "Unflatten From JSON",
              "Read From Text File", "数组大小"]

    def test_each_kind_as_written(self):
        model = queries.Model(self.TITLES, 1)
        self.assertEqual(model.query("initials", "Run Macro From History"), "rmfh")
        self.assertEqual(model.query("skeleton", "Build Array"), "bldarr")
        self.assertEqual(model.query("no-accents", "Gödel Numbering"), "godel")
        self.assertEqual(model.query("middle-word", "Unflatten From JSON"), "from")
        self.assertIsNone(model.query("initials", "数组大小"))
        self.assertIsNone(model.query("no-accents", "Clear Cache"))
        for kind in queries.TYPO_KINDS:
            q = model.query(kind, "Waveform Chart")
            self.assertTrue(evaluate.one_edit(q, "waveform"), (kind, q))
            self.assertEqual(q[0], "w", (kind, q))

    def test_seeded(self):
        a = queries.make_pairs(self.TITLES, 7)
        self.assertEqual(a, queries.make_pairs(self.TITLES, 7))
        self.assertTrue(all(p.target in self.TITLES for p in a))

    def test_twins_never_drawn(self):
        titles = self.TITLES + ["Array Build", "Build-Array"]
        self.assertEqual(queries.twins(titles), {"Build Array", "Array Build", "Build-Array"})
        targets = {p.target for p in queries.make_pairs(titles, 7)}
        self.assertTrue(targets)
        self.assertFalse(targets & {"Build Array", "Array Build", "Build-Array"})


class RelevanceProxy(unittest.TestCase):
    CASES = [  # query, title, relevant
        ("rmfh", "Run Macro From History", True),
        ("rmfh", "RAM Fill Hex", True),        # "rm" abbreviates RAM
        ("bldarr", "Build Array", True),
        ("bld arr", "Build Array", True),
        ("cahce", "Clear Cache", True),        # one swap from a word
        ("cahce", "Catch Clear Exceptions", False),
        ("godel", "Gödel Numbering", True),
        ("zurich", "Zoom Under Render In Canvas Host", True),  # its initials
        ("zurich", "Zoom Under Canvas", False),
        ("tab", "New Tab", True),
        ("tab", "Tableau Export", True),
        ("rray", "Array", True),
        ("ry", "Array", False),                # two letters inside a word
        ("offnen", "Datei öffnen", True),
        ("大小", "数组大小", True),
        ("buiild", "Build Array", True),       # one too many
        ("bxild arr", "Build Array", True),    # one wrong
    ]

    def test_cases(self):
        for query, title, expected in self.CASES:
            self.assertEqual(evaluate.relevant(query, title), expected, (query, title))

    def test_only_by_typo(self):
        self.assertTrue(evaluate.reaches_only_by_typo("cahce", "Clear Cache"))
        self.assertTrue(evaluate.reaches_only_by_typo("buiild", "Build Array"))
        self.assertFalse(evaluate.reaches_only_by_typo("buld", "Build Array"))
        self.assertFalse(evaluate.reaches_only_by_typo("GODEL", "Gödel Numbering"))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = sys.argv.pop(1)
    unittest.main()
