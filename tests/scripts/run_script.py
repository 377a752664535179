#!/usr/bin/env python3
"""Runs a headless script and checks its transcript and its data.dat.

The script file is an ordinary headless script; comment lines starting
with these markers say what the run must show:
  #args: ...      extra command-line options for the game
  #> REGEX        a transcript line must match, after the previous match
  #! REGEX        no transcript line after the previous match may match
  #ini: S.K=V     after the run, data.dat read as INI has key K in section S
                  with the value V
  #exit: N        the exit status (default 0)
The checks (#>, #!, #ini:) of a script taken in with `include FILE` count
in its place, as the game runs the included lines there; #args and #exit
belong to the script that is run.
"""
import configparser
import os
import re
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r"^\s*include\s+(\S+)\s*(#.*)?$")


def read_markers(script, into, depth=0):
    """Collects the markers of `script` and of the scripts it includes."""
    if depth > 16:
        raise SystemExit(f"{script}: includes nested too deep")
    with open(script, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            included = INCLUDE.match(line)
            if included:
                path = os.path.join(os.path.dirname(script), included.group(1))
                if os.path.exists(path):  # else the game stops there, loudly
                    read_markers(path, into, depth + 1)
            elif line.startswith("#args:") and depth == 0:
                into["args"] += line[len("#args:"):].split()
            elif line.startswith("#> "):
                into["checks"].append((True, line[3:]))
            elif line.startswith("#! "):
                into["checks"].append((False, line[3:]))
            elif line.startswith("#ini: "):
                into["ini"].append(line[len("#ini: "):].strip())
            elif line.startswith("#exit:") and depth == 0:
                into["status"] = int(line[len("#exit:"):])


def check_transcript(lines, checks):
    problems = []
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
    return problems


def check_data_file(data, wanted):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str  # keys keep their case
    ini.read(os.path.join(data, "data.dat"), encoding="utf-8")
    problems = []
    for entry in wanted:
        name, value = entry.split("=", 1)
        section, key = name.split(".", 1)
        found = ini.get(section, key, fallback=None)
        if found != value:
            problems.append(f"data.dat: {section}.{key} is {found!r}, expected {value!r}")
    return problems


def main():
    game, script = sys.argv[1], sys.argv[2]
    markers = {"args": [], "checks": [], "ini": [], "status": 0}
    read_markers(script, markers)
    args = markers["args"]
    with tempfile.TemporaryDirectory() as data:
        if "--data-dir" in args:
            data = args[args.index("--data-dir") + 1]
        else:
            args += ["--data-dir", data]
        run = subprocess.run([game, "--headless", "--script", script] + args,
                             capture_output=True, text=True, timeout=120)
        problems = []
        if run.returncode != markers["status"]:
            problems.append(f"exit status {run.returncode}, expected {markers['status']}")
        lines = run.stdout.splitlines()
        problems += check_transcript(lines, markers["checks"])
        problems += check_data_file(data, markers["ini"])
    if problems:
        print("\n".join(problems))
        print("--- transcript ---\n" + run.stdout + "--- stderr ---\n" + run.stderr)
        return 1
    print(f"{script}: {len(lines)} transcript lines, all expectations met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
