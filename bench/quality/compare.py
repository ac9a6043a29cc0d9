#!/usr/bin/python3
"""Two runs of scripts/bench quality side by side, query by query.

    compare.py BEFORE.json AFTER.json [--show N]

Reads the results files (build-release/quality/results.json) of two runs with the same seed and
prints, per catalog and kind of query, palette-search's MRR before and after, and the N queries
(default 10) whose rank rose and fell the most.
"""

import argparse
import collections
import json
import sys

TOP = 50


def rr(rank):
    return 1 / rank if rank is not None and rank <= TOP else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--show", type=int, default=10)
    args = parser.parse_args()
    before = json.load(open(args.before, encoding="utf-8"))
    after = json.load(open(args.after, encoding="utf-8"))
    for name in before:
        if name not in after:
            continue
        pairs = [(b, a) for b, a in zip(before[name], after[name])
                 if (b["query"], b["target"]) == (a["query"], a["target"])]
        if len(pairs) != len(before[name]):
            print("%s: the runs drew different queries (another seed or catalog); %d of %d "
                  "match" % (name, len(pairs), len(before[name])))
        print("## %s: %d queries" % (name, len(pairs)))
        print("| kind | MRR before | MRR after | best peer | improved | worse |")
        print("|---|---|---|---|---|---|")
        kinds = collections.OrderedDict()
        for b, a in pairs:
            kinds.setdefault(b["kind"], []).append((b, a))
        kinds["all"] = pairs
        for kind, group in kinds.items():
            n = len(group)
            mb = sum(rr(b["ranks"]["palette-search"]) for b, _ in group) / n
            ma = sum(rr(a["ranks"]["palette-search"]) for _, a in group) / n
            peer = max(sum(rr(a["ranks"][t]) for _, a in group) / n for t in ("fzf", "fzy"))
            up = sum(1 for b, a in group
                     if rr(a["ranks"]["palette-search"]) > rr(b["ranks"]["palette-search"]))
            down = sum(1 for b, a in group
                       if rr(a["ranks"]["palette-search"]) < rr(b["ranks"]["palette-search"]))
            print("| %s | %.3f | %.3f | %.3f | %d | %d |" % (kind, mb, ma, peer, up, down))
        moved = sorted(pairs, key=lambda p: rr(p[1]["ranks"]["palette-search"]) -
                       rr(p[0]["ranks"]["palette-search"]))
        for title, chosen in (("fell", moved[:args.show]), ("rose", moved[::-1][:args.show])):
            chosen = [p for p in chosen if p[0]["ranks"]["palette-search"] !=
                      p[1]["ranks"]["palette-search"]]
            if chosen:
                print("\nRanks that %s most:" % title)
                for b, a in chosen:
                    print('- %s `%s` for "%s": %s -> %s (now first: "%s")' % (
                        b["kind"], b["query"], b["target"], b["ranks"]["palette-search"] or "-",
                        a["ranks"]["palette-search"] or "-",
                        (a["top"]["palette-search"] or ["no hit"])[0]))
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
