#!/usr/bin/env python3
"""A headless run without --data-dir keeps data.dat in a new folder in the
system's temporary directory, and that folder goes when the run ends, however
it ends short of SIGKILL.

Each case runs the game with TMPDIR pointing at a fresh empty folder, checks
that the game's folder appeared there (where the run allows), ends the run its
own way and checks that the folder is empty again.
"""
import os
import signal
import subprocess
import sys
import tempfile

# name, extra options, script after the first step, how it ends, exit status
CASES = [
    ("the script ends", [], "", "close", 0),
    ("the script ends after a setting is saved", ["--offline"],
     "tap objBtnNasrat\ntap objBtnNastaveni\ntap objBtnJazyk\n", "close", 0),
    ("quit", [], "back\nanswer yes\n", "close", 0),
    ("a script command fails", [], "nonsense\n", "close", 2),
    ("Ctrl+C", [], "", signal.SIGINT, -signal.SIGINT),
    ("SIGTERM", [], "", signal.SIGTERM, -signal.SIGTERM),
    ("the terminal closes", [], "", signal.SIGHUP, -signal.SIGHUP),
    ("an abort, as fatal() makes", [], "", signal.SIGABRT, -signal.SIGABRT),
    ("the transcript's reader goes", [], "", "close-transcript", -signal.SIGPIPE),
]


def run_case(game, assets, case):
    name, options, script, ending, status = case
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, TMPDIR=tmp)
        game_args = [game, "--headless", "--script", "-", "--assets", assets] + options
        proc = subprocess.Popen(game_args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env)
        problems = []
        proc.stdin.write(b"step\nstate\n")
        proc.stdin.flush()
        for line in proc.stdout:
            if b" state " in line:
                break
        made = os.listdir(tmp)
        if len(made) != 1 or not made[0].startswith("dravenka-"):
            problems.append(f"while running, the temporary directory holds {made}")
        if script:
            proc.stdin.write(script.encode())
            proc.stdin.flush()
        if ending == "close":
            proc.stdin.close()
        elif ending == "close-transcript":
            proc.stdout.close()
            proc.stdin.write(b"state\n")
            proc.stdin.close()
        else:
            proc.send_signal(ending)
        proc.wait(timeout=60)
        if ending != "close-transcript":
            proc.stdout.read()
        stderr = proc.stderr.read().decode(errors="replace")
        if proc.returncode != status:
            problems.append(f"exit status {proc.returncode}, expected {status}; stderr: {stderr}")
        left = os.listdir(tmp)
        if left:
            problems.append(f"left behind: {left}")
        return [f"{name}: {p}" for p in problems]


def run_missing_assets(game):
    """The assets cannot be loaded: the run ends before it reads its script."""
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as assets:
        run = subprocess.run([game, "--headless", "--script", "-", "--assets", assets], input=b"step\n",
                             capture_output=True, env=dict(os.environ, TMPDIR=tmp), timeout=60)
        problems = []
        if run.returncode != 1:
            problems.append(f"exit status {run.returncode}, expected 1")
        if os.listdir(tmp):
            problems.append(f"left behind: {os.listdir(tmp)}")
        return [f"no assets: {p}" for p in problems]


def main():
    game, assets = sys.argv[1], sys.argv[2]
    problems = []
    for case in CASES:
        problems += run_case(game, assets, case)
    problems += run_missing_assets(game)
    if problems:
        print("\n".join(problems))
        return 1
    print(f"{len(CASES) + 1} ways of ending a run: none left a folder behind")
    return 0


if __name__ == "__main__":
    sys.exit(main())
