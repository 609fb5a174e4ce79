"""The failures of the tests that run as scripts rather than under unittest: each says what was
wrong, and the script's main reports it and exits 1."""


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
