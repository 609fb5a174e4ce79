#!/usr/bin/python3
"""The options and paths of orvane-serve are declared once, in the program: docs/operators.md shows
its --help word for word, and the manual has the same options with the same help and every path.

Usage: serve_docs_test.py ORVANE_SERVE SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import unittest

SERVE, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


def usage():
    run = subprocess.run([SERVE, "--help"], capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    return run.stdout


def entries(lines, pattern):
    """{first words: the text after them, continuation lines joined} of a two-column list; the
    text of words too long for the first column begins on the next line."""
    found, last = {}, None
    for line in lines:
        m = re.match(pattern, line)
        if m:
            last = m.group(1)
            found[last] = m.group(2) or ""
        elif last and line.startswith(" " * 20):
            found[last] = (found[last] + " " + line.strip()).strip()
        else:
            last = None
    return found


def usage_options():
    return entries(usage().splitlines(), r"^  (--\S+(?: [A-Z:]+)?)(?: +(\S.*))?$")


def usage_paths():
    return entries(usage().splitlines(), r"^  (/\S*) +(\S.*)$")


def plain(roff):
    """Text of roff source lines: requests and escapes gone, blanks joined."""
    words = []
    for line in roff:
        line = re.sub(r"^\.(B|I|BI|BR|IR|RB)\s+", "", line)
        line = line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(dq", '"')
        words.extend(line.replace('"', "").split())
    return " ".join(words)


def manual_options():
    with open(os.path.join(SOURCE, "packaging", "orvane-serve.1")) as f:
        text = f.read()
    section = text.split(".SH OPTIONS\n", 1)[1].split("\n.PP\n", 1)[0].split("\n.SH ", 1)[0]
    found = {}
    for item in section.split(".TP\n")[1:]:
        head, *body = item.strip("\n").split("\n")
        found[plain([head])] = plain(body)
    return text, found


class DocsTest(unittest.TestCase):
    def test_the_operators_page_shows_the_usage_word_for_word(self):
        with open(os.path.join(SOURCE, "docs", "operators.md")) as f:
            page = f.read()
        self.assertIn("```\n$ orvane-serve --help\n" + usage() + "```\n", page)
        for path in usage_paths():
            self.assertIn(f"| `{path}", page, path)

    def test_the_manual_has_each_option_with_its_help_and_every_path(self):
        text, manual = manual_options()
        options = usage_options()
        self.assertEqual(sorted(manual), sorted(options))
        for name, help in options.items():
            # A sentence in the manual: capital first, and a period.
            said = manual[name]
            self.assertEqual(said[:1].lower() + said[1:].rstrip("."), help, name)
        synopsis = plain(text.split(".SH SYNOPSIS\n", 1)[1].split("\n.SH", 1)[0].splitlines())
        for name in options:
            if name != "--help":
                self.assertIn("[" + name, synopsis.replace("[ ", "["), name)
        for path in usage_paths():
            self.assertRegex(text, r"\n\.I " + re.escape(path) + r"(\?|\n)", path)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
