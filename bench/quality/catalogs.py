#!/usr/bin/python3
"""The catalogs of the relevance benchmark, built from real text that nobody here wrote.

    catalogs.py build DIR [--cache DIR]   writes DIR/<name>.catalog and DIR/<name>.titles
    catalogs.py packages                  the Debian packages whose manual pages it reads
    catalogs.py npm-packages              the npm packages (name@version) it reads

Three catalogs, each a catalog file (docs/catalog-format.md) and a titles file (the distinct titles
that a search with the default options can deliver, in catalog order, one a line, for the peers):

- builtin:  hostruntime/default_catalog.txt as it is.
- manpages: the one-line descriptions of the NAME sections of the manual pages of a fixed list of
            Debian packages (MAN_PACKAGES: the Linux and POSIX pages, their translations into some
            twenty languages, and library references), one entry per distinct description;
            category: the manual section, location: Manual/<language>/<section>/<page>.
- editor:   the user-interface strings of an editor's language packs on the npm registry
            (EDITOR_PACKS, ten languages, and English where a pack gives the original), those that read like a title (short, no placeholder,
            not a sentence), one entry per distinct string; category: the language, location:
            Editor/<language>/<part>.

Other scripts use build_catalogs(dir, cache) -> [Catalog]; a Catalog has name, path (the catalog
file), titles_path and entries (Entry: kind, title, location, category, in catalog order).
Everything is deterministic for the same package versions.
"""

import collections
import gzip
import json
import os
import re
import subprocess
import sys
import tarfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILTIN = os.path.join(ROOT, "hostruntime", "default_catalog.txt")

# Debian packages with many manual pages; every NAME line of their pages is read.
MAN_PACKAGES = [
    "manpages", "manpages-dev",
    "manpages-de", "manpages-de-dev", "manpages-fr", "manpages-fr-dev", "manpages-es",
    "manpages-es-dev", "manpages-it", "manpages-it-dev", "manpages-pl", "manpages-pl-dev",
    "manpages-pt-br", "manpages-pt-br-dev", "manpages-ro", "manpages-ru", "manpages-ru-dev",
    "manpages-nl", "manpages-nl-dev", "manpages-uk", "manpages-uk-dev", "manpages-cs",
    "manpages-cs-dev", "manpages-ja", "manpages-ja-dev", "manpages-zh", "manpages-sv",
    "manpages-fi", "manpages-da", "manpages-vi", "manpages-hu", "manpages-tr",
    "liblapack-doc", "libssl-doc", "tcl8.6-doc", "tk8.6-doc", "perl-doc",
    "libxcb-doc", "freebsd-manpages", "libsystemd-dev", "gnutls-doc", "libmotif-dev",
    "erlang-manpages", "libx11-doc", "libcurl4-doc", "libxt-dev",
    "libselinux1-dev", "ocaml-man", "postgresql-doc-15", "libbsd-dev", "libstdc++-12-doc",
    "tcllib", "allegro4-doc", "openmpi-doc", "libsdl1.2-dev", "libpmix-dev",
    "allegro5-doc", "libcaca-dev", "libck-dev", "libnng-dev", "libexplain-dev", "libbio-perl-perl",
    "perl-tk", "texlive-binaries", "libmemcached-dev", "libpmemobj-dev", "libpmem-dev",
    "libndctl-dev", "libpapi-dev", "libhwloc-dev", "libtirpc-dev", "libldap-dev", "libsasl2-dev",
    "libibverbs-dev", "librdmacm-dev", "liburing-dev", "libcdk5-dev", "libxi-dev", "libxrandr-dev",
    "libxaw7-dev", "libxmu-dev", "libxtst-dev", "libxkbfile-dev", "libxv-dev", "libxcursor-dev",
    "libxfixes-dev", "libice-dev", "libsm-dev", "libxft-dev", "libfontconfig-dev", "libpcap-dev",
    "libpoe-perl", "libtest2-suite-perl", "libmoose-perl", "libmojolicious-perl",
    "libdbix-class-perl", "libtemplate-perl", "libplack-perl", "perl-modules-5.36", "libsnmp-dev",
    "libncurses-dev",
]
# Read as well when installed, though not from Debian: the reference of the Google Cloud CLI,
# some 16,600 pages, on the machines this benchmark was written on.
MAN_OPTIONAL_PACKAGES = ["google-cloud-cli"]

# The language packs of an editor, pinned so that every run reads the same strings.
EDITOR_VERSION = "25.1.2"
EDITOR_LANGUAGES = ["de", "es", "fr", "it", "ja", "ko", "pl", "ru", "zh-hans", "zh-hant"]
EDITOR_PACKS = ["@codingame/monaco-vscode-language-pack-%s@%s" % (lang, EDITOR_VERSION)
                for lang in EDITOR_LANGUAGES]

Entry = collections.namedtuple("Entry", "kind title location category")
Catalog = collections.namedtuple("Catalog", "name path titles_path entries")

# ---- the catalog format ----


def escape_field(text):
    return text.replace("\\", "\\\\").replace("|", "\\|")


def clean_title(text):
    """One line of plain text: no control characters, blanks collapsed, at most 200 bytes."""
    text = re.sub(r"[\x00-\x1f\x7f]", " ", text)
    text = re.sub(r"\s+", " ", text).strip()
    encoded = text.encode("utf-8")
    if len(encoded) > 200:
        return ""
    return text


def write_catalog(name, out_dir, header, entries):
    path = os.path.join(out_dir, name + ".catalog")
    titles_path = os.path.join(out_dir, name + ".titles")
    with open(path, "w", encoding="utf-8") as f:
        f.write("# %s\n" % header)
        for e in entries:
            f.write("%s | %s | %s | %s\n" % (e.kind, escape_field(e.title),
                                              escape_field(e.location), escape_field(e.category)))
    write_titles(titles_path, entries)
    return Catalog(name, path, titles_path, entries)


def write_titles(path, entries):
    seen = set()
    with open(path, "w", encoding="utf-8") as f:
        for e in entries:
            if e.title not in seen:
                seen.add(e.title)
                f.write(e.title + "\n")


def read_catalog(path):
    """The entries of a catalog file that a search with the default options can deliver (hidden
    categories left out), in file order."""
    hidden, entries = set(), []
    for line in open(path, encoding="utf-8-sig"):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        fields = [f.strip().replace("\\|", "|").replace("\\\\", "\\")
                  for f in re.split(r"(?<!\\)\|", stripped)]
        if fields[0].lower() == "hide":
            hidden.add(fields[1])
        else:
            entries.append(Entry(fields[0].lower(), fields[1], fields[2], fields[3]))
    return [e for e in entries if e.category not in hidden]


def distinct_by_title(entries):
    """The first entry of each title, compared without case: the target of a query is then one
    entry, and a search leaves no namesake out."""
    seen, out = set(), []
    for e in entries:
        key = e.title.casefold()
        if e.title and key not in seen:
            seen.add(key)
            out.append(e)
    return out

# ---- manual pages ----


ROFF_NAMED = {"em": "\u2014", "en": "\u2013", "aq": "'", "dq": '"', "lq": "\u201c",
              "rq": "\u201d", "oq": "\u2018", "cq": "\u2019", "co": "\u00a9", "rg": "\u00ae",
              "hy": "-", "mi": "-", "bu": "\u2022", "tm": "\u2122", "ga": "`", "ha": "^",
              "ti": "~", "ss": "\u00df", "'e": "\u00e9", "`e": "\u00e8", "'a": "\u00e1",
              ":a": "\u00e4", ":o": "\u00f6", ":u": "\u00fc", ":A": "\u00c4", ":O": "\u00d6",
              ":U": "\u00dc", "'E": "\u00c9", "^e": "\u00ea", ",c": "\u00e7", "`a": "\u00e0",
              "'o": "\u00f3", "'i": "\u00ed", "'u": "\u00fa", "~n": "\u00f1", "<=": "\u2264",
              ">=": "\u2265", "->": "\u2192", "sl": "/", "rs": "\\", "ba": "|", "fm": "'"}


def unroff(text):
    """Plain text of a line of roff: font changes, spacing escapes and named characters."""
    text = re.sub(r"\\\[([^\]]*)\]", lambda m: ROFF_NAMED.get(m.group(1), ""), text)
    text = re.sub(r"\\\((..)", lambda m: ROFF_NAMED.get(m.group(1), ""), text)
    text = re.sub(r"\\\*(\(..|\[[^\]]*\]|.)", lambda m: {"(lq": "\u201c", "(rq": "\u201d",
                                                           "R": "\u00ae", "(Tm": "\u2122"}
                  .get(m.group(1), '"' if "q" in m.group(1) else ""), text)
    text = re.sub(r"\\f(\(..|\[[^\]]*\]|.)", "", text)
    text = re.sub(r"\\s[+-]?\d", "", text)
    text = re.sub(r"\\[&|^%:)]", "", text)
    text = re.sub(r"\\[ ~0]", " ", text)
    text = text.replace("\\-", "-").replace("\\e", "\\").replace("\\.", ".")
    text = re.sub(r"\\c$", "", text)
    text = re.sub(r"\\.", "", text)
    return text


def read_page(path):
    try:
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            data = f.read(200000)
    except (OSError, EOFError):
        return None
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def name_line(page):
    """The text of a page's NAME section (the first section of a man(7) or mdoc(7) page), or
    None for a page that only sources another (.so)."""
    lines = page.splitlines()
    if any(l.startswith(".so ") for l in lines[:5]):
        return None
    words, inside = [], False
    for line in lines:
        if re.match(r'^\.S[hH]\b', line):
            if inside:
                break
            inside = True
            continue
        if not inside or line.startswith(".\\\"") or line.startswith("'\\\""):
            continue
        if line.startswith("."):
            m = re.match(r"^\.(\S+)\s*(.*)$", line)
            if not m:
                continue
            macro, rest = m.group(1), m.group(2)
            if macro == "Nd":
                words.append("\\- " + rest)
            elif macro in ("Nm", "B", "I", "BR", "IR", "RB", "RI", "BI", "IB", "Fn", "Xr"):
                words.append(re.sub(r'"', "", rest).replace(" ,", ","))
            elif macro in ("Fa", "Ar", "Li", "Sy", "Em", "Dv"):
                words.append(rest)
            continue
        words.append(line)
    text = " ".join(words)
    return unroff(text) if words else None


def split_name_line(text):
    """(names, description) of a NAME line "name1, name2 \\- what they do"."""
    m = re.match(r"^(.*?)\s+(?:-|\u2014|\u2013)+\s+(.*)$", text)
    if not m:
        return None
    names, description = m.group(1).strip(), m.group(2).strip()
    return names, description


def man_page_files(packages):
    """The regular manual-page files of the packages that are installed, sorted (a symbolic link
    repeats the page it points to)."""
    files = []
    for line in dpkg_listing(packages).splitlines():
        if "/share/man/" not in line or not re.search(r"\.\d\w*(\.gz)?$", line):
            continue
        if os.path.isfile(line) and not os.path.islink(line):
            files.append(line)
    return sorted(set(files))


def installed(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                          text=True).stdout.endswith("install ok installed")


def dpkg_listing(packages):
    missing = [p for p in packages if not installed(p)]
    if missing:
        sys.exit("catalogs.py: these packages are not installed: %s" % " ".join(missing))
    return subprocess.run(["dpkg", "-L"] + packages, capture_output=True, text=True,
                          check=True).stdout


def man_entries(packages):
    """One entry for each name of each NAME line, as apropos lists them: "name - description"."""
    entries = []
    for path in man_page_files(packages):
        rel = path.split("/share/man/", 1)[1].split("/")
        lang = "en" if rel[0].startswith("man") else rel[0]
        section = os.path.basename(os.path.dirname(path))[3:] or "?"
        page = re.sub(r"\.gz$", "", os.path.basename(path)).rsplit(".", 1)[0]
        text = read_page(path)
        line = name_line(text) if text is not None else None
        parts = split_name_line(line) if line else None
        if not parts:
            continue
        description = clean_title(parts[1])
        if len(description) < 3 or not re.search(r"[^\W\d_]", description):
            continue
        kind = "function" if section.startswith(("2", "3")) else "control"
        location = "Manual/%s/%s/%s" % (lang, section, clean_title(page).replace("/", "_") or "page")
        for name in parts[0].split(","):
            name = clean_title(name)
            if name and len(name) <= 80:
                title = clean_title(name + " - " + description)
                if title:
                    entries.append(Entry(kind, title, location, "Section " + section))
    return distinct_by_title(entries)

# ---- the editor's language packs ----


def fetch_npm(spec, cache):
    """The .tgz of an npm package, fetched once with npm pack into the cache folder."""
    name, version = spec.rsplit("@", 1)
    tgz = os.path.join(cache, "%s-%s.tgz" % (name.lstrip("@").replace("/", "-"), version))
    if not os.path.exists(tgz):
        os.makedirs(cache, exist_ok=True)
        subprocess.run(["npm", "pack", "--silent", spec], cwd=cache, check=True,
                       stdout=subprocess.DEVNULL)
    return tgz


def title_like(text):
    """Whether a user-interface string reads like the title of an action or a setting: short,
    without placeholders, markup or line breaks, and not a sentence."""
    if not text or "{" in text or "\n" in text or re.search(r"[`<>\[\]$]|https?:", text):
        return False
    stripped = text.strip()
    if len(stripped) < 2 or len(stripped) > 72 or len(stripped.split()) > 10:
        return False
    return not stripped.endswith((".", ":", "\u3002", "\uff1a", "?", "\uff1f", "!"))


def mnemonic_free(text):
    """A menu label without its mnemonic marker ("&&Open" is shown "Open")."""
    return re.sub(r"&&(.)", r"\1", text).replace("(&&", "(").strip()


def js_string_array(text):
    body = text[text.index("["):text.rindex("]") + 1]
    body = re.sub(r"\bundefined\b", "null", body)
    body = re.sub(r",\s*\]$", "]", body)
    return json.loads(body)


def editor_entries(cache):
    entries, english = [], []
    for lang, spec in zip(EDITOR_LANGUAGES, EDITOR_PACKS):
        tgz = fetch_npm(spec, cache)
        with tarfile.open(tgz) as tar:
            members = sorted((m for m in tar.getmembers() if m.isfile()), key=lambda m: m.name)
            for member in members:
                if not member.name.startswith("package/translations/"):
                    continue
                data = tar.extractfile(member).read().decode("utf-8")
                if member.name.endswith("main.i18n.json.js"):
                    part, strings = "Workbench", [s for s in js_string_array(data) if s]
                elif member.name.endswith(".i18n.json"):
                    part = os.path.basename(member.name)[:-len(".i18n.json")]
                    contents = json.loads(data).get("contents", {})
                    strings = [v for group in contents.values() if isinstance(group, dict)
                               for v in group.values() if isinstance(v, str)]
                    # The bundle's keys are the English originals of the same strings.
                    if lang == EDITOR_LANGUAGES[0]:
                        english.extend((part, k) for k in contents.get("bundle", {}))
                else:
                    continue
                for s in strings:
                    s = mnemonic_free(s)
                    if title_like(s):
                        title = clean_title(s)
                        if title:
                            entries.append(Entry("function", title, "Editor/%s/%s" % (lang, part),
                                                 lang))
    for part, s in english:
        s = mnemonic_free(s)
        if title_like(s) and clean_title(s):
            entries.append(Entry("function", clean_title(s), "Editor/en/%s" % part, "en"))
    return distinct_by_title(entries)

# ---- all of them ----


CATALOG_NAMES = ["builtin", "manpages", "editor"]


def build_catalogs(out_dir, cache=None, names=None):
    """Builds the catalogs named (all of CATALOG_NAMES by default) into out_dir."""
    names = names or CATALOG_NAMES
    cache = cache or os.path.join(out_dir, "npm")
    os.makedirs(out_dir, exist_ok=True)
    catalogs = []
    if "builtin" in names:
        builtin = Catalog("builtin", BUILTIN, os.path.join(out_dir, "builtin.titles"),
                          read_catalog(BUILTIN))
        write_titles(builtin.titles_path, builtin.entries)
        catalogs.append(builtin)
    if "manpages" in names:
        packages = MAN_PACKAGES + [p for p in MAN_OPTIONAL_PACKAGES if installed(p)]
        catalogs.append(write_catalog(
            "manpages", out_dir, "NAME lines of the manual pages of: " + " ".join(packages),
            man_entries(packages)))
    if "editor" in names:
        catalogs.append(write_catalog(
            "editor", out_dir, "Title-like strings of the language packs " + " ".join(EDITOR_PACKS),
            editor_entries(cache)))
    return catalogs


def main(argv):
    if len(argv) >= 2 and argv[1] == "packages":
        print(" ".join(["man-db"] + MAN_PACKAGES))
        return 0
    if len(argv) >= 2 and argv[1] == "npm-packages":
        print(" ".join(EDITOR_PACKS))
        return 0
    if len(argv) in (3, 5) and argv[1] == "build" and (len(argv) == 3 or argv[3] == "--cache"):
        cache = argv[4] if len(argv) == 5 else None
        for c in build_catalogs(argv[2], cache):
            titles = sum(1 for _ in open(c.titles_path, encoding="utf-8"))
            print("%-9s %7d entries, %7d titles: %s" % (c.name, len(c.entries), titles, c.path))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
