#!/usr/bin/env python3
"""Opens the real window under Xvfb and compares it with the headless frame.

1. A 960 x 540 window shows the same picture as the headless screenshot.
2. Resized to 1280 x 800 it letterboxes: the picture fills 1280 x 720,
   rasterised sharp at that size, with black bars above and below.
3. F11 on the bare X server (no window manager) fills the 1280 x 800 screen,
   letterboxed the same way; F11 again gives the window back its size and
   place. Started with --fullscreen it fills the screen at once.
Writes the screenshots into the folder given as the second argument.
"""
import os
import subprocess
import sys
import tempfile
import time

GAME = sys.argv[1]
OUT = sys.argv[2]


def headless_frame(data, png):
    script = os.path.join(data, "shot.script")
    with open(script, "w") as f:
        f.write(f"step 2\nscreenshot {png}\n")
    subprocess.run([GAME, "--headless", "--offline", "--data-dir", data, "--script", script],
                   check=True, capture_output=True, timeout=60)


def window_session(data, actions, args=(), screen="1280x800"):
    """Starts the game in Xvfb, waits for its window, runs `actions` (shell
    snippets that may use $wid), ends it. Returns what they printed."""
    inner = (
        f"{GAME} --offline --data-dir {data} {' '.join(args)} & pid=$!; "
        "for i in $(seq 100); do wid=$(xdotool search --name 'Dravenka 1' | head -1); "
        "[ -n \"$wid\" ] && break; sleep 0.1; done; "
        "sleep 1; " + "; ".join(actions) + "; kill $pid; wait $pid"
    )
    # The X and GL driver libraries keep allocations until exit; leaks of the
    # game's own code are caught by the headless tests, which check for them.
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
    run = subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {screen}x24", "sh", "-c", inner],
                         check=True, capture_output=True, text=True, timeout=90, env=env)
    return run.stdout


def window_frame(data, png, resize_to=None):
    """The window's picture, or the whole screen's after resizing the window."""
    if not resize_to:
        return window_session(data, [f"import -window $wid {png}"])
    w, h = resize_to
    return window_session(data, [f"xdotool windowsize $wid {w} {h}", "xdotool windowmove $wid 0 0", "sleep 1.5",
                                 f"import -window root {png}"])


def geometry():
    """A shell snippet printing the window's place and size as "x y w h"."""
    return ("xwininfo -id $wid | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} "
            "/Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}'")


def size(png):
    out = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True, check=True)
    return tuple(int(v) for v in out.stdout.split())


def differing_fraction(a, b):
    """Share of pixels that differ by more than 12 %."""
    run = subprocess.run(["compare", "-metric", "AE", "-fuzz", "12%", a, b, "null:"],
                         capture_output=True, text=True)
    w, h = size(a)
    return float(run.stderr.split()[0]) / (w * h)


def mean_brightness(png, geometry):
    out = subprocess.run(["convert", png, "-crop", geometry, "+repage", "-colorspace", "Gray",
                          "-format", "%[fx:mean]", "info:"], capture_output=True, text=True, check=True)
    return float(out.stdout)


def check_letterboxed(problems, what, full, head, data):
    """A 1280 x 800 screen shot holding the 960 x 540 picture scaled to 1280 x 720."""
    top_bar = mean_brightness(full, "1280x40+0+0")
    bottom_bar = mean_brightness(full, "1280x40+0+760")
    picture = mean_brightness(full, "1280x720+0+40")
    print(f"{what}: bars {top_bar:.3f} / {bottom_bar:.3f}, picture {picture:.3f}")
    if top_bar > 0.01 or bottom_bar > 0.01:
        problems.append(f"{what}: not letterboxed with black bars")
    if picture < 0.05:
        problems.append(f"{what}: the picture is empty")
    scaled = os.path.join(data, "scaled.png")
    subprocess.run(["convert", full, "-crop", "1280x720+0+40", "+repage", "-resize", "960x540!", scaled],
                   check=True)
    diff = differing_fraction(head, scaled)
    print(f"{what} (scaled back) vs headless: {diff:.2%} of pixels differ")
    if diff > 0.10:
        problems.append(f"{what}: the picture differs from the headless frame in {diff:.1%} of pixels")


def check_same_picture(problems, what, png, head, limit=0.03):
    if size(png) != (960, 540):
        problems.append(f"{what}: the window is {size(png)}, expected (960, 540)")
        return
    diff = differing_fraction(head, png)
    print(f"{what} vs headless: {diff:.2%} of pixels differ")
    if diff > limit:
        problems.append(f"{what}: window and headless frames differ in {diff:.1%} of pixels")


def main():
    os.makedirs(OUT, exist_ok=True)
    problems = []
    with tempfile.TemporaryDirectory() as data:
        head = os.path.join(OUT, "start-headless.png")
        desk = os.path.join(OUT, "start-window.png")
        full = os.path.join(OUT, "start-window-1280x800.png")
        f11 = os.path.join(OUT, "start-f11.png")
        back = os.path.join(OUT, "start-f11-twice.png")
        started = os.path.join(OUT, "start-fullscreen.png")
        headless_frame(data, head)
        window_frame(data, desk)
        window_frame(data, full, resize_to=(1280, 800))
        check_same_picture(problems, "window", desk, head)
        check_letterboxed(problems, "1280 x 800", full, head, data)

        places = window_session(data, [geometry(), "xdotool key --window $wid F11", "sleep 1.5", geometry(),
                                       f"import -window root {f11}", "xdotool key --window $wid F11", "sleep 1.5",
                                       geometry(), f"import -window $wid {back}"]).split("\n")
        windowed, fullscreen, restored = (tuple(int(v) for v in line.split()) for line in places[:3])
        print(f"F11: window {windowed} -> {fullscreen} -> {restored}")
        if fullscreen != (0, 0, 1280, 800):
            problems.append(f"F11 without a window manager gives the window {fullscreen}, not the whole screen")
        if restored != windowed:
            problems.append(f"a second F11 leaves the window at {restored}, not back at {windowed}")
        check_letterboxed(problems, "F11", f11, head, data)
        check_same_picture(problems, "F11 twice", back, head)

        place = window_session(data, [geometry(), f"import -window root {started}"], args=["--fullscreen"])
        print(f"--fullscreen: window {place.strip()}")
        if place.split() != ["0", "0", "1280", "800"]:
            problems.append(f"--fullscreen gives the window {place.strip()}, not the whole screen")
        check_letterboxed(problems, "--fullscreen", started, head, data)
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
