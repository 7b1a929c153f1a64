#!/usr/bin/env python3
"""Differential test of the regexp class: random patterns and subjects run through a reference
Squirrel 3.0 interpreter and through our `sq` runner, results compared line by line.

    tools/rex_differential.py --reference REF --sq build-test/squirrel/sq/sq [--seeds 1-20]
        [--cases 2000] [--write tests/sqstdlib/data/regexp_cases.txt [--refused 0.3]] [--show 20]
    tools/rex_differential.py --reference REF --check tests/sqstdlib/data/regexp_cases.txt

Each case is a pattern, a subject and a start offset; its result is one line, as the function `q`
of tests/sqstdlib/data/regexp_query.sq gives it. --write appends the cases compared with the
reference's answers to a data file that tests/sqstdlib/regexp_cases_test.cpp checks our library
against: "pattern<TAB>subject<TAB>start<TAB>answer", pattern and subject with `\\` for a
backslash and `\\xHH` for a byte outside 33..126.
The reference's matcher reads on past the end of a subject, where ours stops (it takes the zero
byte after the subject as a character, and reads the bytes after that): such cases are set aside
and counted, never compared (see reference_answers); so are cases the reference crashes or hangs
on. Only cases both agree on are written.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

QUERY = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sqstdlib", "data",
                          "regexp_query.sq"), encoding="latin-1").read()


class Alphabet:
    """The bytes a seed's patterns and subjects are made of."""

    def __init__(self, literals, subject, members, escapes):
        self.literals = literals  # pattern literals
        self.subject = subject  # subject bytes
        self.members = members  # bracket class members
        self.escapes = escapes  # letters after a backslash


ALPHABETS = [
    # few letters: repetitions, groups and alternations meet often
    Alphabet("abc", "aaabbbcc -1.?_", ["a", "b", "c", "a-c", "b-c", "\\w", "\\d", "-", " ", "\\s"],
             "wWsSdDaAbBlu.?*()[]-tx"),
    # every class, escapes and bytes past 127
    Alphabet("aZ0 .", "aZz09 \t\n.,!_-\xe9\x01", ["a", "Z", "0-9", "a-z", "A-Z", "\\a", "\\W", "\\x", "\\c", "\\p",
                                                 "\\l", "\\u", "\\t", "\\n", "!-\\.", "\\e", "\xe9", "-", "a-\xe9"],
             "aAwWsSdDxXcCpPluLUbBntrfve.\xe9"),
    # spaces and words: word boundaries and anchors
    Alphabet("ab ", "aab  b\t", ["a", " ", "\\s", "\\S", "a-b"], "bBbBsSw"),
]


def random_atom(rng, abc, depth):
    roll = rng.random()
    if roll < 0.35:
        return rng.choice(abc.literals)
    if roll < 0.42:
        return "."
    if roll < 0.52:
        members = "".join(rng.choice(abc.members) for _ in range(rng.randint(1, 3)))
        if rng.random() < 0.08:
            members += rng.choice(["-", "a-", "-]", "\\"])
        return "[" + ("^" if rng.random() < 0.3 else "") + members + "]"
    if roll < 0.62:
        return "\\" + rng.choice(abc.escapes)
    if roll < 0.67:
        return rng.choice(["^", "$", "^", "$", "|", ")", "*", "+", "?", "{", "}"])
    if roll < 0.70:
        return rng.choice([" ", "-", "?", "1"])
    if depth < 3:
        inner = random_list(rng, abc, depth + 1)
        if rng.random() < 0.04:
            inner = ""
        return ("(?:" if rng.random() < 0.3 else "(") + inner + ")"
    return rng.choice(abc.literals)


def random_quantifier(rng):
    roll = rng.random()
    if roll < 0.55:
        return ""
    q = rng.choice(["*", "+", "?", "*", "+", "{%d}" % rng.randint(0, 3), "{%d,}" % rng.randint(0, 2),
                    "{%d,%d}" % (rng.randint(0, 2), rng.randint(0, 3))])
    if rng.random() < 0.01:
        q = rng.choice(["{65535}", "{65536}", "{65537}", "{1,65535}", "{0,65536}", "{70000,1}", "{1,", "{,1}",
                        "{x}", "{1x}", "{1000000000}"])
    if rng.random() < 0.12:
        q += rng.choice(["?", "*", "+", "{1}"])
    return q


def random_sequence(rng, abc, depth):
    return "".join(random_atom(rng, abc, depth) + random_quantifier(rng) for _ in range(rng.randint(1, 4)))


def random_list(rng, abc, depth):
    branches = [random_sequence(rng, abc, depth)]
    while rng.random() < 0.2:
        branches.append(random_sequence(rng, abc, depth) if rng.random() < 0.95 else "")
    return "|".join(branches)


def random_case(rng, abc):
    pattern = random_list(rng, abc, 0)
    if rng.random() < 0.03:  # stray syntax
        at = rng.randint(0, len(pattern))
        pattern = pattern[:at] + rng.choice(["(", ")", "[", "]", "{", "}", "\\", "|", "[a-]"]) + pattern[at:]
    subject = "".join(rng.choice(abc.subject + abc.literals) for _ in range(rng.randint(0, 12)))
    start = 0 if rng.random() < 0.8 else rng.randint(0, len(subject))
    return pattern, subject, start


def squirrel_string(text):
    """A Squirrel expression for the bytes of text (a byte escape is followed by a new literal, so
    that no hex digit after it joins the escape)."""
    out = '"'
    for ch in text:
        if ch.isalnum() or ch in " -.?_*+()[]{}|^$,:":
            out += ch
        elif ch == "\\":
            out += "\\\\"
        else:
            out += '\\x%02x" + "' % ord(ch)
    return out + '"'


def data_escape(text):
    out = ""
    for ch in text:
        if ch == "\\":
            out += "\\\\"
        elif 32 < ord(ch) < 127:
            out += ch
        else:
            out += "\\x%02x" % ord(ch)
    return out


def data_unescape(text):
    return re.sub(r"\\(\\|x[0-9a-f]{2})", lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1)[1:], 16)),
                  text)


def run_batch(runner, cases, seconds=30):
    """One answer per case, None where the runner died or hung on it. Answers go to standard
    error, which is not buffered, so a run cut short still tells how far it got."""
    answers = [None] * len(cases)
    first = 0
    while first < len(cases):
        lines = [QUERY]
        for index in range(first, len(cases)):
            pattern, subject, start = cases[index]
            lines.append('error("%d\\t" + q(%s, %s, %d) + "\\n");' % (
                index, squirrel_string(pattern), squirrel_string(subject), start))
        with tempfile.NamedTemporaryFile("w", suffix=".nut", delete=False, encoding="latin-1") as script:
            script.write("\n".join(lines) + "\n")
            path = script.name
        try:
            result = subprocess.run([runner, path], capture_output=True, timeout=seconds)
            output = result.stderr
        except subprocess.TimeoutExpired as cut:
            output = cut.stderr or b""
        finally:
            os.unlink(path)
        last = first - 1
        for line in output.decode("latin-1").split("\n"):
            index, tab, answer = line.partition("\t")
            if tab and index.isdigit() and first <= int(index) < len(cases):
                answers[int(index)] = answer
                last = max(last, int(index))
        first = last + 2  # the case after the last answer is the one it stopped on
    return answers


def spans_past(answer, length):
    return any(int(end) > length for end in re.findall(r"\d+-(\d+)", answer or ""))


def reads_past_pattern(pattern):
    """A backslash before the end of the pattern: the reference reads the bytes after it."""
    return (len(pattern) - len(pattern.rstrip("\\"))) % 2 == 1


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def build_end_reads():
    """Our engine with a driver that tells where it stopped at the end of a subject."""
    program = os.path.join(tempfile.mkdtemp(), "rex_end_reads")
    subprocess.run(["c++", "-std=c++17", "-O2", "-I" + ROOT, os.path.join(ROOT, "tools", "rex_end_reads.cpp"),
                    os.path.join(ROOT, "squirrel", "stdlib", "rex.cpp"), "-o", program], check=True)
    return program


def end_reads(program, cases):
    lines = "".join("%s\t%s\t%d\n" % (data_escape(p), data_escape(s), k) for p, s, k in cases)
    output = subprocess.run([program], input=lines.encode("latin-1"), capture_output=True, check=True).stdout
    return [int(count) for count in output.split()]


def reference_answers(reference, program, cases):
    """The reference's answer per case and None, or None and why the case is set aside: "past"
    where the reference reads past the end of the subject or of the pattern, "died" where it
    crashed or took more than half a minute.
    Up to the first place where our engine stops at the end of the subject and the reference reads
    on (end_reads), both take the same path, so a case where that never happens is compared. As a
    check of that, the reference runs again with the subject followed by an embedded zero byte and
    bytes after it (it stops the subject at the first zero byte): an answer that changes, or spans
    past the subject, in a case that is compared counts as a difference."""
    runs = [run_batch(reference, cases)]
    alive = [i for i, answer in enumerate(runs[0]) if answer is not None]  # a hang costs half a minute
    for filler in ["\0", " ", "a"]:
        run = [None] * len(cases)
        for i, answer in zip(alive, run_batch(reference, [(cases[i][0], cases[i][1] + "\0" + filler * 12,
                                                             cases[i][2]) for i in alive])):
            run[i] = answer
        runs.append(run)
    reads = end_reads(program, cases)
    answers = []
    for i, (pattern, subject, start) in enumerate(cases):
        answer = runs[0][i]
        if reads[i] or reads_past_pattern(pattern):
            answers.append((None, "past"))
        elif answer is None:
            answers.append((None, "died"))
        elif len({run[i] for run in runs}) != 1 or spans_past(answer, len(subject)):
            answers.append(("reference reads past the end unseen: " + " / ".join(str(run[i]) for run in runs), None))
        else:
            answers.append((answer, None))
    return answers


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        seeds.extend(range(int(first), int(last or first) + 1))
    return seeds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reference", required=True, help="the reference interpreter")
    parser.add_argument("--sq", help="our runner")
    parser.add_argument("--seeds", default="1")
    parser.add_argument("--cases", type=int, default=2000, help="cases per seed")
    parser.add_argument("--write", help="append the compared cases with the reference's answers here")
    parser.add_argument("--check", help="re-run the reference on a data file and report lines that differ")
    parser.add_argument("--show", type=int, default=20, help="differences to print")
    parser.add_argument("--refused", type=float, default=1.0,
                        help="the share of refused patterns to write (the generator makes many)")
    args = parser.parse_args()

    if args.check:
        cases, expected = [], []
        with open(args.check, encoding="latin-1") as data:
            for line in data:
                if line.startswith("#") or not line.strip():
                    continue
                fields = line.rstrip("\n").split("\t")
                cases.append((data_unescape(fields[0]), data_unescape(fields[1]), int(fields[2])))
                expected.append(fields[3])
        answers = [answer for answer, _ in reference_answers(args.reference, build_end_reads(), cases)]
        wrong = [(c, e, a) for c, e, a in zip(cases, expected, answers) if a != e]
        for case, want, got in wrong[:args.show]:
            print("%r: data %r, reference %r" % (case, want, got))
        print("%d cases, %d differ from the reference" % (len(cases), len(wrong)))
        return 1 if wrong else 0

    program = build_end_reads()
    total = differing = 0
    set_aside = {"past": 0, "died": 0}
    shown = 0
    kept = []
    for seed in parse_seeds(args.seeds):
        rng = random.Random(seed)
        abc = ALPHABETS[seed % len(ALPHABETS)]
        cases = [random_case(rng, abc) for _ in range(args.cases)]
        expected = reference_answers(args.reference, program, cases)
        ours = run_batch(args.sq, cases)
        for case, (want, reason), got in zip(cases, expected, ours):
            total += 1
            if want is None:
                set_aside[reason] += 1
                continue
            if want != got:
                differing += 1
                if shown < args.show:
                    shown += 1
                    print("seed %d: %r\n  reference %s\n  ours      %s" % (seed, case, want, got))
            else:
                kept.append((case, want))
        sys.stdout.flush()
    compared = total - sum(set_aside.values())
    print("%d cases: %d set aside (the reference reads past the subject or the pattern), %d set aside (the "
          "reference crashed or hung), %d compared, %d differ (%.2f%% agree)" % (
              total, set_aside["past"], set_aside["died"], compared, differing,
              100.0 * (compared - differing) / compared if compared else 100.0))
    if args.write:
        with open(args.write, "a", encoding="latin-1") as data:
            pick = random.Random(0)
            for (pattern, subject, start), answer in kept:
                if answer.startswith("E ") and pick.random() >= args.refused:
                    continue
                data.write("%s\t%s\t%d\t%s\n" % (data_escape(pattern), data_escape(subject), start, answer))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
