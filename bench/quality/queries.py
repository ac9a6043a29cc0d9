#!/usr/bin/python3
"""What people type for the entry they mean: a seeded model of (query, intended title) pairs.

    queries.py CATALOG_FILE [SEED]     prints "kind<TAB>query<TAB>title" lines

make_pairs(titles, seed) -> [Pair(kind, query, target)] is the entry point for other scripts.
The kinds, each drawn from a title's words (a word: a run of letters and digits; the most
distinctive word is the one fewest titles of the catalog hold):

  word-start        the first 3 to 5 letters of the title's most distinctive word   "wavef"
  two-prefixes      2 to 4 first letters of its two most distinctive words, in order "bui arr"
  prefixes-swapped  the same two prefixes, the later word first                     "arr bui"
  initials          the first letter of every word, 3 to 5 words                    "rmfh"
  skeleton          two neighbouring words, each as its first letter and the next
                    two consonants                                                  "bldarr"
  typo-swap         the most distinctive word of 5 letters or more, two neighbouring
                    letters swapped (never the first)                              "biuld"
  typo-missing      ... one letter left out (never the first)                       "buld"
  typo-extra        ... one letter too many: a neighbour doubled or a key beside
                    it on the keyboard typed too                                    "buiild"
  typo-wrong        ... one letter replaced by a key beside it (never the first)    "bujld"
  middle-word       a whole word that is neither the first nor the last of 3 or more
                    "copy"
  mixed-case        two-prefixes with the shift key misused: all capitals, each word
                    capitalised, or letters flipped at random                      "BUI aRR"
  no-accents        a word with accented letters, typed without its marks          "godel"

Queries are lower case except mixed-case. Only titles whose words allow a kind are drawn for it
(initials and skeletons need Latin or Cyrillic letters; no-accents needs a word with marks);
each kind draws distinct titles. A title with a twin, another title of the same words in another
order or with other signs between them ("Number To Octal String", "Octal String To Number"), is
never drawn: what people type for one twin fits the other as well or better (a swapped pair of
prefixes of one is the other's pair in order), so the order a tool lists twins in is its tie
rule, not its relevance. The same titles and seed give the same pairs.
"""

import sys
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import collections
import random
import re
import unicodedata

KINDS = ["word-start", "two-prefixes", "prefixes-swapped", "initials", "skeleton", "typo-swap",
         "typo-missing", "typo-extra", "typo-wrong", "middle-word", "mixed-case", "no-accents"]
TYPO_KINDS = [k for k in KINDS if k.startswith("typo-")]
PAIRS_PER_KIND = {k: 60 for k in KINDS}

Pair = collections.namedtuple("Pair", "kind query target")

QWERTY = ["qwertyuiop", "asdfghjkl", "zxcvbnm"]


def neighbours(letter):
    """The keys beside a letter on a QWERTY keyboard (same row), or None off it."""
    for row in QWERTY:
        i = row.find(letter)
        if i >= 0:
            return [row[j] for j in (i - 1, i + 1) if 0 <= j < len(row)]
    return None


def strip_marks(text):
    decomposed = unicodedata.normalize("NFKD", text)
    out = "".join(c for c in decomposed if not unicodedata.combining(c))
    return out.translate(str.maketrans({"ø": "o", "Ø": "O", "ł": "l", "Ł": "L", "đ": "d",
                                        "Đ": "D", "ı": "i"}))


def fold(text):
    """Case-folded and without marks: how a word is compared when counting titles."""
    return strip_marks(unicodedata.normalize("NFKC", text).casefold())


def is_spaceless_script(ch):
    name = unicodedata.name(ch, "")
    return name.startswith(("CJK", "HIRAGANA", "KATAKANA", "THAI", "LAO", "KHMER", "MYANMAR",
                            "YI "))


def words(title):
    out = []
    for w in re.findall(r"[^\W_]+", title):
        if any(is_spaceless_script(c) for c in w):
            return None  # titles of scripts without blanks between words: no word model here
        out.append(w)
    return out


def alphabetic(word):
    return word.isalpha()


def latin_or_cyrillic(word):
    return all(unicodedata.name(c, "").startswith(("LATIN", "CYRILLIC")) for c in word)


def ascii_letters(word):
    return re.fullmatch(r"[a-z]+", word) is not None


class Model:
    def __init__(self, titles, seed):
        self.titles = titles
        self.rng = random.Random(seed)
        self.df = collections.Counter()
        self.words = {}
        for t in titles:
            ws = words(t)
            self.words[t] = ws
            if ws:
                for w in set(fold(w) for w in ws):
                    self.df[w] += 1

    def rarest(self, ws, minimum, predicate=alphabetic):
        fit = [(self.df[fold(w)], i, w) for i, w in enumerate(ws)
               if len(w) >= minimum and predicate(w)]
        return min(fit)[2] if fit else None

    def prefix(self, word, low, high):
        return word[:min(len(word), self.rng.randint(low, high))]

    # Each generator returns the query for a title, or None when the title does not allow it.

    def word_start(self, ws):
        w = self.rarest(ws, 4)
        return self.prefix(w, 3, 5).lower() if w else None

    def two_words(self, ws, minimum=3):
        fit = sorted((self.df[fold(w)], i) for i, w in enumerate(ws)
                     if len(w) >= minimum and alphabetic(w))
        if len(fit) < 2 or fold(ws[fit[0][1]]) == fold(ws[fit[1][1]]):
            return None
        i, j = sorted((fit[0][1], fit[1][1]))
        return ws[i], ws[j]

    def two_prefixes(self, ws):
        pair = self.two_words(ws)
        return " ".join(self.prefix(w, 2, 4) for w in pair).lower() if pair else None

    def prefixes_swapped(self, ws):
        pair = self.two_words(ws)
        return " ".join(self.prefix(w, 2, 4) for w in reversed(pair)).lower() if pair else None

    def initials(self, ws):
        if not 3 <= len(ws) <= 5 or not all(latin_or_cyrillic(w) for w in ws):
            return None
        return "".join(w[0] for w in ws).lower()

    def skeleton(self, ws):
        starts = [i for i in range(len(ws) - 1)
                  if all(len(ws[k]) >= 4 and ascii_letters(fold(ws[k])) for k in (i, i + 1))]
        if not starts:
            return None
        i = self.rng.choice(starts)
        out = ""
        for w in (fold(ws[i]), fold(ws[i + 1])):
            out += (w[0] + re.sub(r"[aeiou]", "", w[1:]))[:3]
        return out

    def typo(self, ws, kind):
        w = self.rarest(ws, 5, latin_or_cyrillic)
        if not w:
            return None
        w = w.lower()
        latin = ascii_letters(w)
        alphabet = "abcdefghijklmnopqrstuvwxyz" if latin else sorted(set(w))
        for _ in range(10):
            i = self.rng.randrange(1, len(w))
            if kind == "typo-swap":
                i = self.rng.randrange(1, len(w) - 1)
                if w[i] == w[i + 1]:
                    continue
                return w[:i] + w[i + 1] + w[i] + w[i + 2:]
            if kind == "typo-missing":
                return w[:i] + w[i + 1:]
            if kind == "typo-extra":
                near = (neighbours(w[i]) if latin else None) or [w[i]]
                return w[:i] + self.rng.choice(near + [w[i]]) + w[i:]
            if kind == "typo-wrong":
                near = (neighbours(w[i]) if latin else None) or [c for c in alphabet if c != w[i]]
                c = self.rng.choice(near)
                if c != w[i]:
                    return w[:i] + c + w[i + 1:]
        return None

    def middle_word(self, ws):
        if len(ws) < 3:
            return None
        w = self.rarest(ws[1:-1], 4)
        return w.lower() if w else None

    def mixed_case(self, ws):
        pair = self.two_words(ws)
        if not pair or not all(w.lower() != w.upper() for w in pair):
            return None
        parts = [self.prefix(w, 3, 5).lower() for w in pair]
        style = self.rng.choice(["upper", "capitalised", "flipped"])
        if style == "upper":
            parts = [p.upper() for p in parts]
        elif style == "capitalised":
            parts = [p[0].upper() + p[1:] for p in parts]
        else:
            parts = ["".join(c.upper() if self.rng.random() < 0.5 else c for c in p)
                     for p in parts]
            if all(p == p.lower() for p in parts):
                parts[0] = parts[0].upper()
        return " ".join(parts)

    def no_accents(self, ws):
        marked = [w for w in ws if len(w) >= 4 and alphabetic(w) and strip_marks(w) != w
                  and ascii_letters(fold(w))]
        w = self.rarest(marked, 4) if marked else None
        return fold(w) if w else None

    def query(self, kind, title):
        ws = self.words.get(title)
        if not ws:
            return None
        if kind.startswith("typo-"):
            return self.typo(ws, kind)
        return getattr(self, kind.replace("-", "_"))(ws)


def word_set(title):
    """A title's folded words, as a multiset: the key twins share."""
    return tuple(sorted(fold(w) for w in words(title) or []))


def twins(titles):
    """The titles that share their words with another title of the catalog."""
    groups = collections.defaultdict(set)
    for t in titles:
        key = word_set(t)
        if key:
            groups[key].add(t)
    return {t for group in groups.values() if len(group) > 1 for t in group}


def make_pairs(titles, seed, per_kind=None):
    """The pairs for distinct titles (in catalog order), PAIRS_PER_KIND of each kind at most."""
    per_kind = per_kind or PAIRS_PER_KIND
    model = Model(titles, seed)
    twinned = twins(titles)
    pairs = []
    for kind in KINDS:
        order = list(titles)
        model.rng.shuffle(order)
        taken = 0
        for title in order:
            if taken == per_kind[kind]:
                break
            if title in twinned:
                continue
            q = model.query(kind, title)
            # Letters, digits and single blanks only: the peers read other characters as
            # operators of their own.
            if q and re.fullmatch(r"[^\W_]+( [^\W_]+)*", q) and fold(q) != fold(title):
                pairs.append(Pair(kind, q, title))
                taken += 1
    return pairs


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    sys.path.insert(0, __file__.rsplit("/", 1)[0])
    import catalogs
    titles = []
    seen = set()
    for e in catalogs.read_catalog(argv[1]):
        if e.title not in seen:
            seen.add(e.title)
            titles.append(e.title)
    for p in make_pairs(titles, int(argv[2]) if len(argv) == 3 else 1):
        print("%s\t%s\t%s" % p)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
