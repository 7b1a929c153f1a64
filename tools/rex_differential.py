#!/usr/bin/env python3
"""Differential test of the regexp class: random patterns and subjects run through a reference
Squirrel 3.0 interpreter and through our `sq` runner, results compared line by line.

    tools/rex_differential.py --reference REF --sq build-test/squirrel/sq/sq [--seeds 1-20]
        [--cases 2000] [--write tests/sqstdlib/data/regexp_cases.txt] [--show 20]
    tools/rex_differential.py --reference REF --check tests/sqstdlib/data/regexp_cases.txt

Each case is a pattern, a subject and a start offset; its result is one line:
  "E <message>"                                  the pattern is refused
  "<match> <search> | <capture 0> <capture 1>..." match() as T/F, the span search() finds (or
                                                 null), the spans of capture() (or null)
A reference whose matcher reads past the end of the subject gives answers that depend on the
memory after it. Such cases are found by running the reference again with the subject followed by
an embedded zero byte and different bytes after it (the reference stops the subject at the first
zero byte); a case whose answer changes, or whose spans end past the subject, is set aside and
counted, never compared.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

QUERY = r'''
function q(p, s, k) {
    local r;
    try { r = regexp(p); } catch (e) { return "E " + e; }
    local out = "";
    try { out += r.match(s) ? "T" : "F"; } catch (e) { out += "X(" + e + ")"; }
    try {
        local m = r.search(s, k);
        out += m == null ? " null" : " " + m.begin + "-" + m.end;
    } catch (e) { out += " X(" + e + ")"; }
    out += " |";
    try {
        local c = r.capture(s, k);
        if (c == null) out += " null";
        else foreach (m in c) out += " " + m.begin + "-" + m.end;
    } catch (e) { out += " X(" + e + ")"; }
    return out;
}
// Where a search from the start ends, on a fresh regexp: tells when the reference's match() ran
// past the end of the subject.
function probe(p, s) {
    try { local m = regexp(p).search(s); return m == null ? "null" : m.begin + "-" + m.end; }
    catch (e) { return "E"; }
}
'''

LITERALS = "abc"
SUBJECT_BYTES = "aaabbbcc -1.?_"


def random_atom(rng, depth):
    roll = rng.random()
    if roll < 0.35:
        return rng.choice(LITERALS)
    if roll < 0.42:
        return "."
    if roll < 0.52:
        members = "".join(rng.choice(["a", "b", "c", "a-c", "b-c", "\\w", "\\d", "-", " ", "\\s"])
                          for _ in range(rng.randint(1, 3)))
        if rng.random() < 0.08:
            members += rng.choice(["-", "a-"])
        return "[" + ("^" if rng.random() < 0.3 else "") + members + "]"
    if roll < 0.62:
        return "\\" + rng.choice("wWsSdDaAbBlu.?*()[]-tx")
    if roll < 0.66:
        return rng.choice(["^", "$"])
    if roll < 0.70:
        return rng.choice([" ", "-", "?", "1"])
    if depth < 3:
        inner = random_list(rng, depth + 1)
        if rng.random() < 0.04:
            inner = ""
        return ("(?:" if rng.random() < 0.3 else "(") + inner + ")"
    return rng.choice(LITERALS)


def random_quantifier(rng):
    roll = rng.random()
    if roll < 0.55:
        return ""
    q = rng.choice(["*", "+", "?", "*", "+", "{%d}" % rng.randint(0, 3), "{%d,}" % rng.randint(0, 2),
                    "{%d,%d}" % (rng.randint(0, 2), rng.randint(0, 3))])
    if rng.random() < 0.12:
        q += rng.choice(["?", "*", "+"])
    return q


def random_sequence(rng, depth):
    return "".join(random_atom(rng, depth) + random_quantifier(rng) for _ in range(rng.randint(1, 4)))


def random_list(rng, depth):
    branches = [random_sequence(rng, depth)]
    while rng.random() < 0.2:
        branches.append(random_sequence(rng, depth) if rng.random() < 0.95 else "")
    return "|".join(branches)


def random_case(rng):
    pattern = random_list(rng, 0)
    if rng.random() < 0.03:  # stray syntax
        at = rng.randint(0, len(pattern))
        pattern = pattern[:at] + rng.choice(["(", ")", "[", "]", "{", "}", "\\", "|", "[a-]"]) + pattern[at:]
    subject = "".join(rng.choice(SUBJECT_BYTES + LITERALS) for _ in range(rng.randint(0, 9)))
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


def run_batch(runner, cases):
    """One answer per case (None where the runner died on it)."""
    if not cases:
        return []
    lines = [QUERY]
    for index, (pattern, subject, start) in enumerate(cases):
        lines.append('print("%d\\t" + q(%s, %s, %d) + "\\t" + probe(%s, %s) + "\\n");' % (
            index, squirrel_string(pattern), squirrel_string(subject), start, squirrel_string(pattern),
            squirrel_string(subject)))
    with tempfile.NamedTemporaryFile("w", suffix=".nut", delete=False) as script:
        script.write("\n".join(lines) + "\n")
        path = script.name
    try:
        result = subprocess.run([runner, path], capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        result = None
    finally:
        os.unlink(path)
    answers = {}
    if result is not None:
        for line in result.stdout.decode("latin-1").splitlines():
            index, _, answer = line.partition("\t")
            if index.isdigit():
                answers[int(index)] = answer
    if len(answers) == len(cases) or len(cases) == 1:
        return [answers.get(i) for i in range(len(cases))]
    half = len(cases) // 2
    return run_batch(runner, cases[:half]) + run_batch(runner, cases[half:])


def spans_past(answer, length):
    return any(int(end) > length for end in re.findall(r"\d+-(\d+)", answer or ""))


def accepts_terminator(pattern):
    """Whether the pattern has an item that matches a zero byte (the reference takes the one that
    ends the subject)."""
    escaped = False
    for at, ch in enumerate(pattern):
        if escaped:
            if ch in "WSDAXPc":
                return True
            escaped = False
        elif ch == "\\":
            escaped = True
        elif ch == "." or (ch == "[" and pattern[at + 1:at + 2] == "^"):
            return True
    return False


def reads_past_pattern(pattern):
    """A backslash before the end of the pattern: the reference reads the bytes after it."""
    return (len(pattern) - len(pattern.rstrip("\\"))) % 2 == 1


def reference_answers(reference, cases, rng):
    """The reference's answer per case, or None where it reads past the end of the subject."""
    filler = SUBJECT_BYTES + LITERALS + "\0"
    suffixes = ["\0" * 12, " " * 12] + ["".join(rng.choice(filler) for _ in range(12)) for _ in range(3)]
    variants = [cases] + [[(p, s + "\0" + suffix, k) for p, s, k in cases] for suffix in suffixes]
    runs = [run_batch(reference, variant) for variant in variants]
    answers = []
    for i, (pattern, subject, start) in enumerate(cases):
        seen = {run[i] for run in runs}
        full = runs[0][i]
        answer = full.split("\t")[0] if full is not None else None
        if (len(seen) != 1 or full is None or spans_past(full, len(subject)) or reads_past_pattern(pattern) or
                (not subject and accepts_terminator(pattern) and answer.startswith("F"))):
            answers.append(None)
        else:
            answers.append(answer)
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
        answers = reference_answers(args.reference, cases, random.Random(0))
        wrong = [(c, e, a) for c, e, a in zip(cases, expected, answers) if a != e]
        for case, want, got in wrong[:args.show]:
            print("%r: data %r, reference %r" % (case, want, got))
        print("%d cases, %d differ from the reference" % (len(cases), len(wrong)))
        return 1 if wrong else 0

    total = set_aside = differing = 0
    shown = 0
    kept = []
    for seed in parse_seeds(args.seeds):
        rng = random.Random(seed)
        cases = [random_case(rng) for _ in range(args.cases)]
        expected = reference_answers(args.reference, cases, rng)
        ours = [a.split("\t")[0] if a is not None else None for a in run_batch(args.sq, cases)]
        for case, want, got in zip(cases, expected, ours):
            total += 1
            if want is None:
                set_aside += 1
                continue
            kept.append((case, want))
            if want != got:
                differing += 1
                if shown < args.show:
                    shown += 1
                    print("seed %d: %r\n  reference %s\n  ours      %s" % (seed, case, want, got))
    compared = total - set_aside
    print("%d cases: %d set aside (the reference reads past the subject), %d compared, %d differ "
          "(%.2f%% agree)" % (total, set_aside, compared, differing,
                              100.0 * (compared - differing) / compared if compared else 100.0))
    if args.write:
        with open(args.write, "a", encoding="latin-1") as data:
            for (pattern, subject, start), answer in kept:
                data.write("%s\t%s\t%d\t%s\n" % (data_escape(pattern), data_escape(subject), start, answer))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
