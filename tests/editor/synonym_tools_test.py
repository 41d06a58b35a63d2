#!/usr/bin/env python3
"""The table lint and the rewrite trace catch the damage they are there to catch.

    synonym_tools_test.py SYNONYM_TRACE
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import synonym_lint  # noqa: E402

FIXED = "自己|本人\n老师|教授\n就是|便是\n一样|雷同\n一起|一块\n"
TRACE = None


def write_table(directory, body):
    path = os.path.join(directory, "synonyms.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(FIXED + body)
    return path


class LintTest(unittest.TestCase):
    def problems_of(self, body, common=("中国外交部", "安理会", "外国")):
        with tempfile.TemporaryDirectory() as d:
            problems = []
            pairs = synonym_lint.read_pairs(write_table(d, body), problems)
            synonym_lint.lint(pairs, synonym_lint.containing_words(common), problems)
            return {(number, what.split(":")[0].split(" (")[0]) for number, _, what in problems}

    def test_flags_every_kind_of_bad_line(self):
        body = ("国外|海外\n"            # 6: inside 中国外交部
                "举足轻重|至关要紧\n"    # 7
                "要紧|重要\n"            # 8: inside the replacement of line 7
                "一块|一同\n"            # 9: inside 一块 of line 5 is fine: it is that whole replacement
                "甲|乙|丙\n"             # 10
                "丁|\n"                  # 11
                "国外|外国\n"            # 12: repeated (and still inside 中国外交部)
                "戊|戊\n"                # 13
                "笑|\U0001F600\n")       # 14
        self.assertEqual(self.problems_of(body), {
            (6, "breaks 1 common word(s)"),
            (8, "occurs inside the replacement of line 7"),
            (10, "not exactly two non-empty fields"),
            (11, "not exactly two non-empty fields"),
            (12, "repeated word"),
            (12, "breaks 1 common word(s)"),
            (13, "word equals its replacement"),
            (14, "not GBK-encodable"),
        })

    def test_a_compound_rewritten_by_an_earlier_line_is_no_longer_broken(self):
        self.assertEqual(self.problems_of("安理会|安全理事会\n理会|理睬\n"), set())
        self.assertEqual(self.problems_of("理会|理睬\n安理会|安全理事会\n"), {(6, "breaks 1 common word(s)")})

    def test_the_fixed_opening_lines_stay(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "synonyms.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("自己|本人\n老师|导师\n")
            problems = []
            synonym_lint.lint(synonym_lint.read_pairs(path, problems), {}, problems)
        self.assertEqual(sorted(n for n, _, what in problems if "fixed" in what), [2, 3, 4, 5])


class TraceTest(unittest.TestCase):
    def trace(self, body, *texts):
        with tempfile.TemporaryDirectory() as d:
            run = subprocess.run([TRACE, "--table", write_table(d, body)], input="".join(t + "\n" for t in texts),
                                 capture_output=True, text=True, encoding="utf-8", check=True)
        return [json.loads(line) for line in run.stdout.splitlines()]

    def test_tells_where_each_character_came_from(self):
        (t,) = self.trace("国外|海外\n", "中国外交部发言人")
        self.assertEqual(t["text"], "中海外交部发言人")
        # 国外 matched characters 1 and 2 of the input: not on a word boundary of 中国/外交部.
        self.assertEqual([(r["word"], r["origin"]) for r in t["replacements"]], [("国外", [1, 2])])
        self.assertEqual(t["origin"], [0, -6, -6, 3, 4, 5, 6, 7])
        self.assertTrue(t["preview_faithful"])

    def test_a_later_word_inside_an_earlier_replacement_shows_as_inserted_text(self):
        (t,) = self.trace("举足轻重|至关要紧\n要紧|重要\n", "举足轻重的作用")
        self.assertEqual(t["text"], "至关重要的作用")
        first, second = t["replacements"]
        self.assertEqual(first["origin"], [0, 1, 2, 3])
        self.assertEqual(second["origin"], [-6, -6])
        # The highlighted view no longer marks what the plain rewrite changed.
        self.assertFalse(t["preview_faithful"])

    def test_the_fixed_pairs_and_untouched_text(self):
        own, plain = self.trace("", "自己一起", "没有表中的词")
        self.assertEqual(own["text"], "本人一块")
        self.assertEqual([r["pair"] for r in own["replacements"]], [0, 4])
        self.assertEqual(own["origin"], [-1, -1, -5, -5])
        self.assertEqual((plain["text"], plain["replacements"]), ("没有表中的词", []))
        self.assertEqual(plain["origin"], list(range(6)))


if __name__ == "__main__":
    TRACE = sys.argv.pop(1)
    unittest.main()
