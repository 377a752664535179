#!/usr/bin/env python3
"""Runs a headless script and checks its transcript.

The script file is an ordinary headless script; comment lines starting
with these markers say what the run must show:
  #args: ...      extra command-line options for the game
  #> REGEX        a transcript line must match, after the previous match
  #! REGEX        no transcript line after the previous match may match
  #exit: N        the exit status (default 0)
"""
import re
import subprocess
import sys
import tempfile


def main():
    game, script = sys.argv[1], sys.argv[2]
    checks, args, status = [], [], 0
    with open(script, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#args:"):
                args += line[len("#args:"):].split()
            elif line.startswith("#> "):
                checks.append((True, line[3:]))
            elif line.startswith("#! "):
                checks.append((False, line[3:]))
            elif line.startswith("#exit:"):
                status = int(line[len("#exit:"):])
    with tempfile.TemporaryDirectory() as data:
        if "--data-dir" not in args:
            args += ["--data-dir", data]
        run = subprocess.run([game, "--headless", "--script", script] + args,
                             capture_output=True, text=True, timeout=120)
    lines = run.stdout.splitlines()
    problems = []
    if run.returncode != status:
        problems.append(f"exit status {run.returncode}, expected {status}")
    at = 0  # the line after the last expected match
    for expected, pattern in checks:
        if not expected:
            problems += [f"line should not appear: {line}" for line in lines[at:] if re.search(pattern, line)]
            continue
        while at < len(lines) and not re.search(pattern, lines[at]):
            at += 1
        if at == len(lines):
            problems.append(f"no line (in order) matches: {pattern}")
            break
        at += 1
    if problems:
        print("\n".join(problems))
        print("--- transcript ---\n" + run.stdout + "--- stderr ---\n" + run.stderr)
        return 1
    print(f"{script}: {len(lines)} transcript lines, all expectations met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
