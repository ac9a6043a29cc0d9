#!/usr/bin/python3
"""The relevance benchmark: the same seeded queries through palette-search, fzf and fzy over the
same catalogs, and how well each finds the entry the query was made for.

    evaluate.py --build DIR --data DIR --report FILE [--results FILE] [--seed N] [--jobs N]

--build: the build folder whose bin/quality_search (palette-search's own search, many queries in
one process) is measured; --data: where the catalogs are built (catalogs.py) and cached;
--report: the Markdown section written; --results: every query's ranks as JSON, to compare two
runs. What the measures mean: docs/relevance.md.
"""

import sys
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import re
import statistics
import subprocess

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogs  # noqa: E402
import queries  # noqa: E402

TOP = 50          # ranks are read up to here, as a palette shows at most a screen or two
NOISE_TOP = 10    # the hits whose relevance the noise measure judges
TOOLS = ["palette-search", "fzf", "fzy"]
PEER_ENV = dict(os.environ, LC_ALL="C.UTF-8")
for name in ("FZF_DEFAULT_OPTS", "FZF_DEFAULT_COMMAND", "FZF_DEFAULT_OPTS_FILE"):
    PEER_ENV.pop(name, None)


def seed_of(name, seed):
    """A catalog's own seed, the same on every run and machine."""
    return seed * 1000003 + int(hashlib.sha256(name.encode()).hexdigest()[:8], 16)


# ---- running the three programs ----

def run_palette_search(build, catalog_path, query_list, max_hits):
    """Each query's titles, in the order palette-search delivers them, with --max max_hits."""
    driver = os.path.join(build, "bin", "quality_search")
    text = "".join(q + "\n" for q in query_list)
    lines = subprocess.run([driver, catalog_path, str(max_hits)], input=text,
                           capture_output=True, text=True, check=True).stdout.split("\n")
    results, at = [], 0
    while at < len(lines) and lines[at]:
        count = int(lines[at])
        results.append(lines[at + 1:at + 1 + count])
        at += 1 + count
    if len(results) != len(query_list):
        sys.exit("evaluate.py: quality_search answered %d of %d queries" % (len(results),
                                                                             len(query_list)))
    return results


def run_peer(tool, titles_path, query):
    if tool == "fzf":
        command = ["fzf", "--filter=" + query]
    else:
        command = ["fzy", "-e", query]
    with open(titles_path, "rb") as stdin:
        out = subprocess.run(command, stdin=stdin, capture_output=True, env=PEER_ENV).stdout
    return out.decode("utf-8", "replace").splitlines()


def run_peers(titles_path, query_list, jobs):
    results = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for tool in ("fzf", "fzy"):
            results[tool] = list(pool.map(lambda q: run_peer(tool, titles_path, q), query_list))
    return results


# ---- what a person would call a relevant hit ----

def title_words(text):
    """Folded words; in scripts without blanks every character is a word."""
    out = []
    for w in re.findall(r"[^\W_]+", queries.fold(text)):
        run = ""
        for c in w:
            if queries.is_spaceless_script(c):
                if run:
                    out.append(run)
                    run = ""
                out.append(c)
            else:
                run += c
        if run:
            out.append(run)
    return out


def one_edit(a, b):
    """Whether a is b with one letter swapped with its neighbour, missing, extra or wrong."""
    if a == b or abs(len(a) - len(b)) > 1:
        return False
    if len(a) == len(b):
        diff = [i for i in range(len(a)) if a[i] != b[i]]
        return len(diff) == 1 or (len(diff) == 2 and diff[1] == diff[0] + 1
                                  and a[diff[0]] == b[diff[1]] and a[diff[1]] == b[diff[0]])
    short, long_ = (a, b) if len(a) < len(b) else (b, a)
    return any(long_[:i] + long_[i + 1:] == short for i in range(len(long_)))


def skeleton(word):
    return word[:1] + re.sub(r"[aeiou]", "", word[1:])


def abbreviates(piece, word):
    return word.startswith(piece) or skeleton(word).startswith(piece)


def abbreviation(query_word, words, start=0):
    """Whether the query word splits into pieces that abbreviate title words in order, each
    piece a prefix of its word or of the word's consonant skeleton ("bldarr", "rmfh")."""
    if not query_word:
        return True
    for i in range(start, len(words)):
        w = words[i]
        for n in range(min(len(query_word), len(w)), 0, -1):
            if abbreviates(query_word[:n], w) and abbreviation(query_word[n:], words, i + 1):
                return True
    return False


def word_relevant(q, words):
    for w in words:
        if w.startswith(q) or (len(q) >= 3 and q in w):
            return True
        if len(q) >= 4 and (one_edit(q, w) or one_edit(q, w[:len(q)]) or
                            one_edit(q, w[:len(q) - 1]) or one_edit(q, w[:len(q) + 1])):
            return True
    return abbreviation(q, words)


def relevant(query, title):
    """The written proxy of docs/relevance.md: every query word is a prefix of a title word, a
    part of one (three letters or more), one typo away from a word or its start (four letters or
    more), or an abbreviation of title words in order; all compared folded and without marks."""
    words = title_words(title)
    return all(word_relevant(q, words) for q in title_words(query))


def reaches_only_by_typo(query, title):
    """A typo query whose target no exact form reaches: the folded query, blanks left out, is
    not a subsequence of the folded title."""
    q = re.sub(r"\s", "", queries.fold(query))
    t = iter(re.sub(r"\s", "", queries.fold(title)))
    return not all(c in t for c in q)


# ---- the measures ----

def rank_of(target, hits):
    try:
        return hits.index(target) + 1
    except ValueError:
        return None


def fmt(x, digits=2):
    return "-" if x is None else ("%.*f" % (digits, x))


def summarize(pairs, ranks, hits):
    """Per tool: top-1, top-5, MRR (within TOP), no-result rate of a list of pair indices."""
    out = {}
    for tool in TOOLS:
        r = [ranks[tool][i] for i in pairs]
        n = len(r) or 1
        out[tool] = {
            "top1": sum(1 for x in r if x == 1) / n,
            "top5": sum(1 for x in r if x is not None and x <= 5) / n,
            "mrr": sum(1 / x for x in r if x is not None and x <= TOP) / n,
            "none": sum(1 for i in pairs if not hits[tool][i]) / n,
        }
    return out


def evaluate_catalog(catalog, args):
    titles = [t.rstrip("\n") for t in open(catalog.titles_path, encoding="utf-8")]
    pairs = queries.make_pairs(titles, seed_of(catalog.name, args.seed))
    qs = [p.query for p in pairs]
    hits = {"palette-search": run_palette_search(args.build, catalog.path, qs, TOP)}
    full = run_peers(catalog.titles_path, qs, args.jobs)
    for tool in ("fzf", "fzy"):
        hits[tool] = [h[:TOP] for h in full[tool]]
    ranks = {tool: [rank_of(p.target, hits[tool][i]) for i, p in enumerate(pairs)]
             for tool in TOOLS}

    # The typo queries that only a typo-tolerant match reaches, with their ranks among every
    # hit (palette-search with --max 0, the peers' whole output).
    typo_only = [i for i, p in enumerate(pairs)
                 if p.kind in queries.TYPO_KINDS and reaches_only_by_typo(p.query, p.target)]
    deep = {"palette-search": dict(zip(typo_only, run_palette_search(
        args.build, catalog.path, [qs[i] for i in typo_only], 0)))}
    for tool in ("fzf", "fzy"):
        deep[tool] = {i: full[tool][i] for i in typo_only}
    deep_ranks = {tool: [rank_of(pairs[i].target, deep[tool][i]) for i in typo_only]
                  for tool in TOOLS}

    noise = {}
    for tool in TOOLS:
        judged = [(p.query, t) for i, p in enumerate(pairs) for t in hits[tool][i][:NOISE_TOP]]
        noise[tool] = (sum(1 for q, t in judged if relevant(q, t)) / len(judged)
                       if judged else None)

    by_kind = collections.OrderedDict()
    for kind in queries.KINDS:
        idx = [i for i, p in enumerate(pairs) if p.kind == kind]
        if idx:
            by_kind[kind] = (len(idx), summarize(idx, ranks, hits))
    typo_idx = [i for i, p in enumerate(pairs) if p.kind in queries.TYPO_KINDS]
    if typo_idx:
        by_kind["typo (all four)"] = (len(typo_idx), summarize(typo_idx, ranks, hits))
    overall = summarize(list(range(len(pairs))), ranks, hits)

    records = [{"kind": p.kind, "query": p.query, "target": p.target,
                "ranks": {tool: ranks[tool][i] for tool in TOOLS},
                "top": {tool: hits[tool][i][:3] for tool in TOOLS}}
               for i, p in enumerate(pairs)]
    return {"catalog": catalog, "titles": len(titles), "pairs": pairs, "by_kind": by_kind,
            "overall": overall, "typo_only": typo_only, "deep_ranks": deep_ranks,
            "noise": noise, "records": records, "ranks": ranks}


# ---- the report ----

def triple(values):
    """"palette-search / fzf / fzy"."""
    return " / ".join(fmt(v) for v in values)


def typo_line(result):
    lines = []
    n = len(result["typo_only"])
    for tool in TOOLS:
        r = result["deep_ranks"][tool]
        found = sorted(x for x in r if x is not None)
        # Not found counts as beyond every rank.
        median = None
        if n:
            sorted_r = sorted(r, key=lambda x: float("inf") if x is None else x)
            m = sorted_r[(n - 1) // 2]
            median = "not found" if m is None else str(m)
        top10 = sum(1 for x in found if x <= 10) / n if n else None
        lines.append("%s: median rank %s, %s in the top 10" % (
            tool, median or "-", "-" if top10 is None else "%.0f%%" % (100 * top10)))
    return n, "; ".join(lines)


def cases(result, count=4):
    """The pairs where palette-search does worst and best against the better peer, one of a
    kind."""
    def rr(x):
        return 1 / x if x is not None and x <= TOP else 0.0
    scored = []
    for rec in result["records"]:
        ps = rr(rec["ranks"]["palette-search"])
        peer = max(rr(rec["ranks"]["fzf"]), rr(rec["ranks"]["fzy"]))
        scored.append((ps - peer, rec))
    scored.sort(key=lambda x: (x[0], x[1]["query"]))

    def pick(candidates):
        chosen, kinds = [], set()
        for rec in candidates:
            if rec["kind"] not in kinds:
                kinds.add(rec["kind"])
                chosen.append(rec)
        return chosen[:count]
    worst = pick(r for d, r in scored if d < 0)
    best = pick(r for d, r in reversed(scored) if d > 0)

    def line(rec):
        r = rec["ranks"]
        first = rec["top"]["palette-search"][0] if rec["top"]["palette-search"] else "no hit"
        return ('- %s `%s` for "%s": palette-search %s, fzf %s, fzy %s (palette-search\'s '
                'first: "%s")' % (rec["kind"], rec["query"], rec["target"],
                                  r["palette-search"] or "-", r["fzf"] or "-", r["fzy"] or "-",
                                  first))
    return [line(r) for r in worst], [line(r) for r in best]


def goals(res):
    """The goals of the scoring, as (measure, goal, palette-search's figure, the mark, holds)."""
    overall = res["overall"]
    best_peer = max(overall["fzf"]["mrr"], overall["fzy"]["mrr"])
    peer = "fzf" if overall["fzf"]["mrr"] >= overall["fzy"]["mrr"] else "fzy"

    def rr(x):
        return 1 / x if x is not None and x <= TOP else 0.0
    # The standard error of the mean paired difference: how far the figure moves with the draw.
    diffs = [rr(a) - rr(b) for a, b in zip(res["ranks"]["palette-search"], res["ranks"][peer])]
    error = statistics.stdev(diffs) / len(diffs) ** 0.5 if len(diffs) > 1 else 0.0
    worst = None
    for kind, (_, s) in res["by_kind"].items():
        gap = s["palette-search"]["mrr"] - max(s["fzf"]["mrr"], s["fzy"]["mrr"])
        if worst is None or gap < worst[1]:
            worst = (kind, gap)
    r = res["deep_ranks"]["palette-search"]
    top10 = sum(1 for x in r if x is not None and x <= 10) / len(r) if r else None
    noise_peer = max(res["noise"]["fzf"] or 0, res["noise"]["fzy"] or 0)
    ps_noise = res["noise"]["palette-search"] or 0
    return [
        ("MRR over all queries", "at least the best peer's + 0.05",
         "%.3f (best peer %.3f; %+.3f, standard error %.3f)" % (
             overall["palette-search"]["mrr"], best_peer,
             overall["palette-search"]["mrr"] - best_peer, error),
         overall["palette-search"]["mrr"] >= best_peer + 0.05),
        ("the kind furthest below the best peer (MRR)", "no kind more than 0.02 below",
         "%s %+.2f" % worst, worst[1] >= -0.02),
        ("one-typo queries only the typo form reaches, share in the top 10",
         "at least half", "-" if top10 is None else "%.2f of %d" % (top10, len(r)),
         top10 is None or top10 >= 0.5),
        ("top-10 hits a person would call relevant", "at least the best peer's",
         "%.2f (best peer %.2f)" % (ps_noise, noise_peer), ps_noise >= noise_peer),
    ]


def catalog_line(res):
    c = res["catalog"]
    with open(c.path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:12]
    return "%s (%s titles, catalog file sha256 %s...)" % (c.name, "{:,}".format(res["titles"]),
                                                       digest)


def report(results, args, versions):
    out = []
    w = out.append
    w("## Relevance")
    w("")
    w(args.machine)
    w("%s. Queries of the model in [relevance.md](relevance.md), seed %d; ranks read "
      "within the first %d hits: palette-search with its default options and `--max %d` "
      "(bench/quality/quality_search runs the tool's own search, many queries in one process), "
      "`fzf --filter=QUERY` and `fzy -e QUERY` over the same titles. Each cell is "
      "palette-search / fzf / fzy." % (versions, args.seed, TOP, TOP))
    w("")
    w("Catalogs: %s." % "; ".join(catalog_line(r) for r in results))
    w("")
    w("| goal of the scoring | goal | %s |" % " | ".join(r["catalog"].name for r in results))
    w("|---|---|" + "---|" * len(results))
    table = [goals(r) for r in results]
    for row in range(len(table[0]) if table else 0):
        measure, goal = table[0][row][0], table[0][row][1]
        w("| %s | %s | %s |" % (measure, goal, " | ".join(
            "%s: %s" % (g[row][2], "holds" if g[row][3] else "not yet") for g in table)))
    w("")
    for res in results:
        c = res["catalog"]
        kinds = ", ".join("%s %d" % (k, n) for k, (n, _) in res["by_kind"].items()
                          if k != "typo (all four)")
        w("### %s: %s titles, %d queries" % (c.name, "{:,}".format(res["titles"]),
                                            len(res["pairs"])))
        w("")
        w("Queries of each kind: %s." % kinds)
        w("")
        w("| kind | queries | MRR | top-1 | top-5 | no result |")
        w("|---|---|---|---|---|---|")
        rows = list(res["by_kind"].items()) + [("all", (len(res["pairs"]), res["overall"]))]
        for kind, (n, s) in rows:
            w("| %s | %d | %s | %s | %s | %s |" % (
                kind if kind != "all" else "**all**", n,
                triple([s[t]["mrr"] for t in TOOLS]), triple([s[t]["top1"] for t in TOOLS]),
                triple([s[t]["top5"] for t in TOOLS]), triple([s[t]["none"] for t in TOOLS])))
        w("")
        n, line = typo_line(res)
        worst_kind = None
        for kind, (_, s) in res["by_kind"].items():
            gap = s["palette-search"]["mrr"] - max(s["fzf"]["mrr"], s["fzy"]["mrr"])
            if worst_kind is None or gap < worst_kind[1]:
                worst_kind = (kind, gap)
        best_peer = max(res["overall"]["fzf"]["mrr"], res["overall"]["fzy"]["mrr"])
        w("- MRR over all queries: %s (best peer %s, palette-search %+.3f)." % (
            triple([res["overall"][t]["mrr"] for t in TOOLS]), fmt(best_peer, 3),
            res["overall"]["palette-search"]["mrr"] - best_peer))
        w("- Kind furthest below the best peer: %s (%+.2f MRR)." % worst_kind)
        w("- One-typo queries that only the typo form reaches: %d; ranks among all hits: %s." % (
            n, line))
        w("- Top-10 hits a person would call relevant: %s." % triple(
            [res["noise"][t] for t in TOOLS]))
        worst, best = cases(res)
        if worst:
            w("- Worst for palette-search against the better peer (ranks):")
            out.extend("  " + l for l in worst)
        if best:
            w("- Best for palette-search against the better peer:")
            out.extend("  " + l for l in best)
        w("")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--results")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--machine", default="")
    parser.add_argument("--catalogs", default=",".join(catalogs.CATALOG_NAMES))
    args = parser.parse_args()

    wanted = args.catalogs.split(",")
    unknown = [n for n in wanted if n not in catalogs.CATALOG_NAMES]
    if unknown:
        parser.error("unknown catalog %s (known: %s)" % (", ".join(unknown),
                                                         ", ".join(catalogs.CATALOG_NAMES)))
    built = catalogs.build_catalogs(args.data, names=wanted)
    versions = "fzf %s, fzy %s" % (
        subprocess.run(["fzf", "--version"], capture_output=True, text=True).stdout.split()[0],
        subprocess.run(["fzy", "-v"], capture_output=True, text=True).stdout.split()[1])
    results = []
    for c in built:
        if c.name not in wanted:
            continue
        if c.name != "builtin" and len(c.entries) < 50000:
            print("evaluate.py: warning: the %s catalog has only %d entries" % (
                c.name, len(c.entries)), file=sys.stderr)
        print("evaluate.py: %s (%d entries)..." % (c.name, len(c.entries)), file=sys.stderr)
        results.append(evaluate_catalog(c, args))
    text = report(results, args, versions)
    with open(args.report, "w", encoding="utf-8") as f:
        f.write(text)
    if args.results:
        with open(args.results, "w", encoding="utf-8") as f:
            json.dump({r["catalog"].name: r["records"] for r in results}, f, ensure_ascii=False,
                      indent=0)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
