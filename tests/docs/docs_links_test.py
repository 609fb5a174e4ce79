#!/usr/bin/python3
"""README stays a few screens that start a newcomer and send each reader to a page of docs/, and
no link of README or of those pages leads nowhere.

Usage: docs_links_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys
import unittest

SOURCE = os.path.abspath(sys.argv[1])
README = os.path.join(SOURCE, "README.md")
MOST_LINES = 150
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def pages():
    return [README] + sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))


def outside_code(text):
    """The lines of `text` outside fenced code blocks."""
    fenced = False
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            yield line


def headings(text):
    """The headings' texts."""
    for line in outside_code(text):
        if m := re.match(r"#{1,6} +(.*?)\s*#*\s*$", line):
            yield m.group(1)


def anchors(text):
    """The anchors GitHub gives the headings of `text`: lower case, blanks as hyphens, punctuation
    but hyphens and underscores dropped, a number added to a repeated one."""
    found, seen = set(), {}
    for heading in headings(text):
        slug = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def links(path):
    """The relative links of the page at `path`, images included: (target file, anchor or None)."""
    found = []
    for line in outside_code(read(path)):
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):  # code is no link
            if re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue  # http:, https:, mailto: lead outside
            file, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            found.append((file, anchor or None))
    return found


def section(text, heading):
    """The text under `heading` up to the next heading of its level or above."""
    level = heading.split(" ", 1)[0]
    start = text.index("\n" + heading + "\n")
    rest = text[start + len(heading) + 2:]
    end = re.search(r"^#{1,%d} " % len(level), rest, re.M)
    return rest[:end.start()] if end else rest


class ReadmeTest(unittest.TestCase):
    def test_the_quick_start_has_the_two_commands_only(self):
        quick = section(read(README), "## Quick start")
        blocks = re.findall(r"^```\w*\n(.*?)^```$", quick, re.M | re.S)
        commands = [line.split("#", 1)[0].strip() for block in blocks for line in block.split("\n")]
        self.assertEqual([c for c in commands if c], ["make run", "make test"])

    def test_every_page_of_docs_is_linked_from_readme(self):
        linked = {file for file, _ in links(README)}
        for page in pages()[1:]:
            self.assertIn(page, linked, os.path.relpath(page, SOURCE))

    def test_it_stays_a_few_screens(self):
        self.assertLess(read(README).count("\n"), MOST_LINES)


class LinksTest(unittest.TestCase):
    def test_every_relative_link_reaches_a_file_and_its_heading(self):
        for page in pages():
            for file, anchor in links(page):
                where = f"{os.path.relpath(page, SOURCE)} links {os.path.relpath(file, SOURCE)}"
                with self.subTest(where, anchor=anchor):
                    self.assertTrue(os.path.exists(file), where)
                    if anchor is not None:
                        self.assertTrue(file.endswith(".md"), where)
                        self.assertIn(anchor, anchors(read(file)), where)

    def test_anchors_follow_github(self):
        # The headings whose anchors the pages link to, as GitHub makes them.
        cases = {
            "## The keeper's contact sheet, live: `--keeper`": "the-keepers-contact-sheet-live---keeper",
            "## `orvane-compose`, the command-line composer": "orvane-compose-the-command-line-composer",
            "## Roster batches: `--roster`": "roster-batches---roster",
            "## The members' page": "the-members-page",
            "# Größe & Maß": "größe--maß",
        }
        for heading, anchor in cases.items():
            self.assertEqual(anchors(heading), {anchor}, heading)
        self.assertEqual(anchors("## A\n```\n## A\n```\n### A\n"), {"a", "a-1"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
