#!/usr/bin/env python3
"""Rejects a connect() of a signal to a lambda without a context object.

Qt 6.4 accepts QT_NO_CONTEXTLESS_CONNECT but only enforces it from 6.7 on, so
the rule is checked here on the source text: a lambda given to connect() must
come after a receiver that ends the connection when it is destroyed.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent / "src"


def strip(text):
    # Comments and string literals out, newlines kept for line numbers.
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def arguments(text, start):
    """Top-level arguments of the call whose '(' is at start."""
    depth, args, current = 0, [], []
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
            if depth == 1:
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args
        elif c == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
            continue
        current.append(c)
    return args


def main():
    failures = []
    for path in sorted(ROOT.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = strip(path.read_text(encoding="utf-8"))
        for match in re.finditer(r"(?<![\w:])(?:QObject::)?connect\s*\(", text):
            args = arguments(text, match.end() - 1)
            if len(args) == 3 and args[2].startswith("["):
                line = text.count("\n", 0, match.start()) + 1
                failures.append(f"{path.relative_to(ROOT.parent)}:{line}: connect to a lambda "
                                "without a context object")
    for failure in failures:
        print("connect check: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
