#!/usr/bin/env python3
"""Plays a short ending in the real window under Xvfb with a real mouse.

From the start notice through the menu and the intro into the street, the
bottle picked up, the map, the pub, the bottle dragged onto the barman
(press, moves, release), and out of the pub: the arrest. On the way, Tab
held in the street shows the hotspots.

The headless game, run first through the same plan, says where each thing
and each dialog's OK button is. The test then clicks there with xdotool and
checks that the window shows what the headless frames show (the street with
its hotspots, the arrest scene) and that the game wrote the arrest and the
kill into its data.dat.
Usage: mouse_play_test.py GAME OUTPUT_DIR
"""
import configparser
import os
import re
import subprocess
import sys
import tempfile
import time

GAME, OUT = sys.argv[1], sys.argv[2]

# The moves of the player: tap NAME, ok (the top dialog's button), drag ITEM TARGET, and the
# frame to compare, with the hotspot key held or not.
PLAN = [
    ("tap", "objBtnNasrat"), ("tap", "objBtnPlay"), ("ok",), ("tap", "objBtnPreskocit"), ("ok",),
    ("frame", "street-hotspots", True),
    ("tap", "objFlaska"), ("ok",),
    ("tap", "objJdiNaMapuzUlice"), ("ok",), ("tap", "objJdiDoHospodyzMapy"), ("ok",),
    ("tap", "objJdiDoHospody"), ("ok",),
    ("drag", "objFlaskaInv", "objBarman"), ("ok",),
    ("tap", "objVyjdizHospody"),
    ("frame", "arrest", False),
]


def headless_points(data):
    """Runs the plan headless; gives the screen point of every move, in order."""
    lines = []
    for move in PLAN:
        if move[0] == "tap":
            lines += [f"where {move[1]}", f"tap {move[1]}"]
        elif move[0] == "ok":
            lines += ["texts", "answer ok"]
        elif move[0] == "drag":
            lines += [f"where {move[1]}", f"where {move[2]}", f"drag {move[1]} {move[2]}"]
        else:
            shot = os.path.join(OUT, f"{move[1]}-headless.png")
            key = move[2]
            lines += ["step 2"] + (["hotspot-key down"] if key else []) + [f"screenshot {shot}"]
            lines += ["hotspot-key up"] if key else []
    run = subprocess.run([GAME, "--headless", "--offline", "--data-dir", data, "--script", "-"],
                         input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        raise SystemExit("headless plan failed:\n" + run.stdout + run.stderr)
    points = []
    for line in run.stdout.splitlines():
        where = re.match(r"\d+ where \S+ (\S+) (\S+)$", line)
        if where:
            points.append((float(where.group(1)), float(where.group(2))))
        elif re.match(r"\d+ texts ", line):
            ok = re.findall(r'"OK"@(\S+),(\S+)', line)
            if not ok:
                raise SystemExit("no dialog to close in the headless plan: " + line)
            points.append((float(ok[-1][0]), float(ok[-1][1])))
    return points


def xdo(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout.strip()


def window_play(points, data):
    """Inside Xvfb: plays the plan in the window with the mouse."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0", LANGUAGE="en")
    game = subprocess.Popen([GAME, "--offline", "--data-dir", data], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        wid = ""
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--name", "Dravenka 1"], capture_output=True, text=True)
            wid = found.stdout.split("\n")[0].strip()
            if wid:
                break
            time.sleep(0.1)
        if not wid:
            raise SystemExit("the window did not open")
        xdo("windowmove", "--sync", wid, "0", "0")
        xdo("windowfocus", "--sync", wid)
        time.sleep(1.5)  # past the start scene's first frames
        at = iter(points)

        def point():
            x, y = next(at)
            return str(round(x)), str(round(y))

        for move in PLAN:
            if move[0] in ("tap", "ok"):
                xdo("mousemove", "--window", wid, *point())
                time.sleep(0.1)
                xdo("mousedown", "1")
                time.sleep(0.1)
                xdo("mouseup", "1")
            elif move[0] == "drag":
                (x0, y0), (x1, y1) = [tuple(map(float, point())) for _ in range(2)]
                xdo("mousemove", "--window", wid, str(x0), str(y0))
                time.sleep(0.1)
                xdo("mousedown", "1")
                for k in range(1, 13):  # the item follows the finger step by step
                    time.sleep(0.04)
                    xdo("mousemove", "--window", wid,
                        str(round(x0 + (x1 - x0) * k / 12)), str(round(y0 + (y1 - y0) * k / 12)))
                time.sleep(0.1)
                xdo("mouseup", "1")
            else:
                time.sleep(0.8)
                if move[2]:
                    xdo("keydown", "Tab")
                    time.sleep(0.3)
                subprocess.run(["import", "-window", wid, os.path.join(OUT, f"{move[1]}-window.png")], check=True)
                if move[2]:
                    xdo("keyup", "Tab")
            time.sleep(0.4)  # the next scene and its dialog are up
    finally:
        game.terminate()
        game.wait(timeout=20)


def differing_fraction(a, b, crop=None):
    """Share of pixels that differ by more than 12 %, in the crop WxH+X+Y if given."""
    if crop:
        cropped = []
        for png in (a, b):
            out = png[:-4] + "-crop.png"
            subprocess.run(["convert", png, "-crop", crop, "+repage", out], check=True)
            cropped.append(out)
        a, b = cropped
    run = subprocess.run(["compare", "-metric", "AE", "-fuzz", "12%", a, b, "null:"], capture_output=True, text=True)
    size = subprocess.run(["identify", "-format", "%w %h", a], capture_output=True, text=True, check=True)
    w, h = map(int, size.stdout.split())
    return float(run.stderr.split()[0]) / (w * h)


def main():
    if len(sys.argv) > 3 and sys.argv[3] == "--in-xvfb":
        window_play([tuple(map(float, p.split(","))) for p in sys.argv[5:]], sys.argv[4])
        return 0
    os.makedirs(OUT, exist_ok=True)
    problems = []
    with tempfile.TemporaryDirectory() as head_data, tempfile.TemporaryDirectory() as window_data:
        points = headless_points(head_data)
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable, __file__, GAME, OUT,
                        "--in-xvfb", window_data] + [f"{x},{y}" for x, y in points],
                       check=True, timeout=180)
        for name in ("street-hotspots", "arrest"):
            diff = differing_fraction(os.path.join(OUT, f"{name}-headless.png"), os.path.join(OUT, f"{name}-window.png"))
            print(f"{name}: window vs headless, {diff:.2%} of pixels differ")
            if diff > 0.03:
                problems.append(f"the window's {name} differs from the headless frame in {diff:.1%} of pixels")
        # The outline around the map's exit in the street, with Tab held, is the window's too.
        around_map_exit = "100x88+6+450"
        outlined = differing_fraction(os.path.join(OUT, "street-hotspots-headless.png"),
                                      os.path.join(OUT, "street-hotspots-window.png"), around_map_exit)
        print(f"around the map's exit: {outlined:.2%} of pixels differ")
        if outlined > 0.03:
            problems.append("the window does not outline the map's exit while Tab is held")
        ini = configparser.ConfigParser(interpolation=None, strict=False)
        ini.optionxform = str
        ini.read(os.path.join(window_data, "data.dat"), encoding="utf-8")
        for key, value in (("hospodsky", "1"), ("tvojeVrazdy", "1")):
            found = ini.get("achievementy", key, fallback=None)
            if found != value:
                problems.append(f"the window's data.dat has achievementy.{key}={found}, expected {value}")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
