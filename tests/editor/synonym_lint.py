#!/usr/bin/env python3
"""Checks the synonym table source against jieba's dictionary of Chinese words.

    synonym_lint.py <synonyms.txt> [--dict DICT.txt] [--min-freq 100]

Fails (exit 1) and lists every offending line when
  - a line is not exactly two non-empty fields joined by "|", a word repeats, a word equals its
    replacement, a field is not GBK-encodable, or the five opening lines differ from the fixed ones;
  - a word (after the fixed lines) occurs inside a common dictionary word that is not itself the word of
    an earlier line: the rewrite would cut that compound apart;
  - a word occurs inside the replacement of an earlier line (other than being that whole replacement,
    which the walk skips): the rewrite would rewrite its own output.
Exits 77 (skipped) when jieba is not installed.
"""
import argparse
import collections
import os
import sys

FIXED = [("自己", "本人"), ("老师", "教授"), ("就是", "便是"), ("一样", "雷同"), ("一起", "一块")]


def jieba_dict_path():
    try:
        import jieba  # noqa: F401  (only its dictionary is used)
    except ImportError:
        return None
    return os.path.join(os.path.dirname(jieba.__file__), "dict.txt")


def load_dictionary(path, min_freq):
    common = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and int(parts[1]) >= min_freq:
                common.append(parts[0])
    return common


def containing_words(common):
    """Every proper substring of a common word -> the common words it occurs in."""
    inside = collections.defaultdict(list)
    for word in common:
        n = len(word)
        seen = set()
        for i in range(n):
            for j in range(i + 1, n + 1 if i else n):
                piece = word[i:j]
                if piece not in seen:
                    seen.add(piece)
                    inside[piece].append(word)
    return inside


def read_pairs(path, problems):
    with open(path, encoding="utf-8-sig") as f:
        text = f.read()
    if text.endswith("\n"):
        text = text[:-1]
    pairs = []
    for number, line in enumerate(text.split("\n"), 1):
        line = line.rstrip("\r")
        fields = line.split("|")
        if len(fields) != 2 or not fields[0] or not fields[1]:
            problems.append((number, line, "not exactly two non-empty fields"))
            fields = (fields + ["", ""])[:2]
        pairs.append((number, fields[0], fields[1]))
    return pairs


def lint(pairs, inside, problems):
    for k, expected in enumerate(FIXED):
        if k >= len(pairs) or (pairs[k][1], pairs[k][2]) != expected:
            problems.append((k + 1, "|".join(expected), "the fixed opening line is missing or changed"))

    earlier_words = set()
    earlier_replacements = []  # (line number, replacement) in table order
    for k, (number, word, replacement) in enumerate(pairs):
        line = word + "|" + replacement
        if word in earlier_words:
            problems.append((number, line, "repeated word"))
        if word == replacement:
            problems.append((number, line, "word equals its replacement"))
        try:
            line.encode("gbk")
        except UnicodeEncodeError:
            problems.append((number, line, "not GBK-encodable"))
        if k >= len(FIXED) and word:
            broken = [w for w in inside.get(word, ()) if w not in earlier_words]
            if broken:
                shown = "、".join(sorted(broken, key=len)[:6]) + (" …" if len(broken) > 6 else "")
                problems.append((number, line, "breaks %d common word(s): %s" % (len(broken), shown)))
            hosts = [(n, r) for n, r in earlier_replacements if word in r and word != r]
            if hosts:
                problems.append((number, line, "occurs inside the replacement of line %d (%s)" % hosts[0]))
        earlier_words.add(word)
        earlier_replacements.append((number, replacement))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("table")
    parser.add_argument("--dict", help="jieba's dict.txt (default: the installed jieba's)")
    parser.add_argument("--min-freq", type=int, default=100)
    args = parser.parse_args()

    dict_path = args.dict or jieba_dict_path()
    if not dict_path:
        print("SKIPPED: jieba is not installed (Debian package python3-jieba); the table was not checked")
        return 77

    problems = []
    pairs = read_pairs(args.table, problems)
    common = load_dictionary(dict_path, args.min_freq)
    lint(pairs, containing_words(common), problems)

    print("%d lines, %d common dictionary words (frequency %d or more)" % (len(pairs), len(common), args.min_freq))
    for number, line, what in sorted(problems):
        print("line %d: %s: %s" % (number, line, what))
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
