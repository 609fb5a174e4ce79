#!/usr/bin/python3
"""The options of orvane-serve and orvane-compose, and the paths of orvane-serve, are declared once,
in the programs: the page of docs/ on each program shows its --help word for word, and each
manual has the same options with the same help, and every path.

Usage: usage_docs_test.py ORVANE_SERVE ORVANE_COMPOSE SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import unittest

SERVE, COMPOSE, SOURCE = (os.path.abspath(arg) for arg in sys.argv[1:4])


def usage(program):
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30)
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


def usage_options(program):
    return entries(usage(program).splitlines(), r"^  (--\S+(?: [A-Z][\w.:\[\]/]*)?)(?: +(\S.*))?$")


def usage_paths():
    return entries(usage(SERVE).splitlines(), r"^  (/\S*) +(\S.*)$")


def plain(roff):
    """Text of roff source lines: requests, quotes and escapes gone, blanks joined."""
    words = []
    for line in roff:
        line = re.sub(r"^\.(B|I|BI|BR|IR|RB|RI)\s+", "", line).replace('"', "")
        line = re.sub(r"\\f[BIRP]", "", line)
        line = line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(dq", '"')
        words.extend(line.split())
    return " ".join(words)


def manual(name):
    """The manual's source, and {option: the lines of its item} of its OPTIONS section."""
    with open(os.path.join(SOURCE, "packaging", name + ".1")) as f:
        text = f.read()
    section = text.split(".SH OPTIONS\n", 1)[1].split("\n.PP\n", 1)[0].split("\n.SH ", 1)[0]
    found = {}
    for item in section.split(".TP\n")[1:]:
        head, *body = item.strip("\n").split("\n")
        found[plain([head])] = body
    return text, found


def synopsis(text):
    return plain(text.split(".SH SYNOPSIS\n", 1)[1].split("\n.SH", 1)[0].splitlines())


class DocsTest(unittest.TestCase):
    def assertSaysTheHelp(self, said, help, name):
        # A sentence in the manual: capital first, and a period.
        self.assertEqual(said[:1].lower() + said[1:].rstrip("."), help, name)

    def assertPageShowsTheUsage(self, page, program):
        with open(os.path.join(SOURCE, "docs", page)) as f:
            text = f.read()
        name = os.path.basename(program)
        self.assertIn(f"```\n$ {name} --help\n" + usage(program) + "```\n", text)
        return text

    def test_the_operators_page_shows_the_usage_word_for_word(self):
        page = self.assertPageShowsTheUsage("operators.md", SERVE)
        for path in usage_paths():
            self.assertIn(f"| `{path}", page, path)

    def test_the_staff_page_shows_the_composers_usage_word_for_word(self):
        self.assertPageShowsTheUsage("staff.md", COMPOSE)

    def test_the_manual_has_each_option_with_its_help_and_every_path(self):
        text, items = manual("orvane-serve")
        options = usage_options(SERVE)
        self.assertEqual(sorted(items), sorted(options))
        for name, help in options.items():
            self.assertSaysTheHelp(plain(items[name]), help, name)
        for name in options:
            if name != "--help":
                self.assertIn("[" + name, synopsis(text).replace("[ ", "["), name)
        for path in usage_paths():
            self.assertRegex(text, r"\n\.I " + re.escape(path) + r"(\?|\n)", path)

    def test_the_composers_manual_has_each_option_with_its_help_first(self):
        # The composer's manual tells more of an option in paragraphs after its help.
        text, items = manual("orvane-compose")
        options = usage_options(COMPOSE)
        self.assertEqual(sorted(items), sorted(options))
        for name, help in options.items():
            body = items[name]
            first = body[: body.index(".IP")] if ".IP" in body else body
            self.assertSaysTheHelp(plain(first), help, name)
        for name in options:
            if name != "--help":
                self.assertIn(name.split()[0], synopsis(text), name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
