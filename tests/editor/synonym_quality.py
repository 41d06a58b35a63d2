#!/usr/bin/env python3
"""How much the synonym rewrite changes a news corpus, and how often it damages a word.

    synonym_quality.py --trace SYNONYM_TRACE CORPUS [--table synonyms.txt] [--show N] [--list]

The corpus holds one paragraph a line; a line "# domain" names the domain of the paragraphs after it.
SYNONYM_TRACE (built with the tests) rewrites every paragraph with the program's own walk and tells where
each character of the result came from. Against jieba's segmentation of each original paragraph:
  replacements   words the walk replaced (the five fixed opening pairs counted apart)
  boundary cuts  replacements whose span does not start and end on a word boundary
  chain hits     replacements that fall inside text an earlier replacement put in
  damage rate    (boundary cuts + chain hits) / replacements, the fixed pairs excluded
  coverage       share of the rewritten text's characters that came from replacements
Fails (exit 1) when damage is above 2% or coverage below 15%, or when the highlighted view of a paragraph
marks anything but the replacements; exits 77 (skipped) without jieba.
"""
import argparse
import collections
import json
import logging
import subprocess
import sys

FIXED_PAIRS = 5
MAX_DAMAGE = 0.02
MIN_COVERAGE = 0.15
MIN_PARAGRAPHS, MIN_DOMAINS, MIN_CHARS, MAX_CHARS = 40, 10, 250, 400


def read_corpus(path):
    paragraphs = []  # (domain, text)
    domain = ""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("#"):
                domain = line[1:].strip()
            elif line:
                paragraphs.append((domain, line))
    return paragraphs


def corpus_problems(paragraphs):
    problems = []
    if len(paragraphs) < MIN_PARAGRAPHS:
        problems.append("%d paragraphs, fewer than %d" % (len(paragraphs), MIN_PARAGRAPHS))
    domains = {d for d, _ in paragraphs}
    if len(domains) < MIN_DOMAINS:
        problems.append("%d domains, fewer than %d" % (len(domains), MIN_DOMAINS))
    for n, (domain, text) in enumerate(paragraphs, 1):
        if not MIN_CHARS <= len(text) <= MAX_CHARS:
            problems.append("paragraph %d (%s) has %d characters" % (n, domain, len(text)))
    return problems


def word_boundaries(jieba, text):
    bounds = {0}
    at = 0
    for piece in jieba.cut(text):
        at += len(piece)
        bounds.add(at)
    return bounds


class Tally:
    def __init__(self):
        self.replacements = self.fixed = self.cuts = self.chains = 0
        self.chars = self.replaced_chars = 0

    def damage(self):
        return (self.cuts + self.chains) / self.replacements if self.replacements else 0.0

    def coverage(self):
        return self.replaced_chars / self.chars if self.chars else 0.0

    def line(self, name):
        return ("%-14s replacements %4d (+%d fixed)  boundary cuts %3d  chain hits %3d  damage %5.2f%%  "
                "coverage %5.2f%%" % (name, self.replacements, self.fixed, self.cuts, self.chains,
                                      100 * self.damage(), 100 * self.coverage()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus")
    parser.add_argument("--trace", required=True, help="the synonym_trace program")
    parser.add_argument("--table", help="a table source to measure instead of the built-in table")
    parser.add_argument("--show", type=int, default=0, help="print the first N paragraphs before and after")
    parser.add_argument("--list", action="store_true", help="list every damaging replacement")
    args = parser.parse_args()

    try:
        import jieba
    except ImportError:
        print("SKIPPED: jieba is not installed (Debian package python3-jieba); nothing was measured")
        return 77
    jieba.setLogLevel(logging.WARNING)

    paragraphs = read_corpus(args.corpus)
    problems = corpus_problems(paragraphs)
    for p in problems:
        print("corpus: " + p)

    command = [args.trace] + (["--table", args.table] if args.table else [])
    run = subprocess.run(command, input="".join(t + "\n" for _, t in paragraphs), capture_output=True,
                         text=True, encoding="utf-8")
    if run.returncode != 0:
        print("synonym_trace failed: " + run.stderr)
        return 1
    traces = [json.loads(line) for line in run.stdout.splitlines()]
    assert len(traces) == len(paragraphs)

    total = Tally()
    by_domain = collections.OrderedDict()
    damaged = collections.Counter()
    unfaithful = []
    for n, ((domain, original), trace) in enumerate(zip(paragraphs, traces), 1):
        tally = by_domain.setdefault(domain, Tally())
        bounds = word_boundaries(jieba, original)
        for r in trace["replacements"]:
            for t in (tally, total):
                if r["pair"] < FIXED_PAIRS:
                    t.fixed += 1
                else:
                    t.replacements += 1
            if r["pair"] < FIXED_PAIRS:
                continue
            origin = r["origin"]
            if min(origin) < 0:
                kind = "chain"
                tally.chains += 1
                total.chains += 1
            elif origin[0] not in bounds or origin[-1] + 1 not in bounds:
                kind = "cut"
                tally.cuts += 1
                total.cuts += 1
            else:
                continue
            if args.list:
                at = max([o for o in origin if o >= 0] or [0])
                print("%s: %s|%s (line %d) in paragraph %d: …%s…"
                      % (kind, r["word"], r["by"], r["pair"] + 1, n, original[max(0, at - 6):at + 6]))
            damaged[(kind, r["word"] + "|" + r["by"])] += 1
        if not trace["preview_faithful"]:
            unfaithful.append(n)
        final_origin = trace["origin"]
        for t in (tally, total):
            t.chars += len(final_origin)
            t.replaced_chars += sum(1 for o in final_origin if o < 0)
        if n <= args.show:
            print("[%s]\n  before: %s\n  after:  %s" % (domain, original, trace["text"]))

    print("%d paragraphs, %d domains, %d characters rewritten" % (len(paragraphs), len(by_domain), total.chars))
    for domain, tally in by_domain.items():
        print(tally.line(domain))
    print(total.line("all"))
    if args.list:
        for (kind, pair), count in damaged.most_common():
            print("%4d %s %s" % (count, kind, pair))

    failed = bool(problems)
    if unfaithful:
        print("FAIL: the highlighted view marks more or less than the replacements in paragraph(s) %s"
              % ", ".join(map(str, unfaithful)))
        failed = True
    if total.damage() > MAX_DAMAGE:
        print("FAIL: damage rate %.2f%% is above %.0f%%" % (100 * total.damage(), 100 * MAX_DAMAGE))
        failed = True
    if total.coverage() < MIN_COVERAGE:
        print("FAIL: coverage %.2f%% is below %.0f%%" % (100 * total.coverage(), 100 * MIN_COVERAGE))
        failed = True
    print("damage rate %.2f%% (at most %.0f%%), coverage %.2f%% (at least %.0f%%)"
          % (100 * total.damage(), 100 * MAX_DAMAGE, 100 * total.coverage(), 100 * MIN_COVERAGE))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
