#!/usr/bin/env python3
"""Opens the real window under Xvfb and compares it with the headless frame.

1. A 960 x 540 window shows the same picture as the headless screenshot.
2. Resized to 1280 x 800 it letterboxes: the picture fills 1280 x 720,
   rasterised sharp at that size, with black bars above and below.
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


def window_frame(data, png, resize_to=None, screen="1280x800"):
    """Starts the game in Xvfb, waits for its window, grabs it, ends it."""
    resize = ""
    if resize_to:
        w, h = resize_to
        resize = f"xdotool windowsize $wid {w} {h}; xdotool windowmove $wid 0 0; "
    inner = (
        f"{GAME} --offline --data-dir {data} & pid=$!; "
        "for i in $(seq 100); do wid=$(xdotool search --name 'Dravenka 1' | head -1); "
        "[ -n \"$wid\" ] && break; sleep 0.1; done; "
        f"sleep 1; {resize}sleep 1.5; "
        f"import -window {'root' if resize_to else '$wid'} {png}; "
        "kill $pid; wait $pid"
    )
    # The X and GL driver libraries keep allocations until exit; leaks of the
    # game's own code are caught by the headless tests, which check for them.
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
    subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {screen}x24", "sh", "-c", inner],
                   check=True, capture_output=True, timeout=90, env=env)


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


def main():
    os.makedirs(OUT, exist_ok=True)
    problems = []
    with tempfile.TemporaryDirectory() as data:
        head = os.path.join(OUT, "start-headless.png")
        desk = os.path.join(OUT, "start-window.png")
        full = os.path.join(OUT, "start-window-1280x800.png")
        headless_frame(data, head)
        window_frame(data, desk)
        window_frame(data, full, resize_to=(1280, 800))

        if size(desk) != (960, 540):
            problems.append(f"window is {size(desk)}, expected (960, 540)")
        else:
            diff = differing_fraction(head, desk)
            print(f"window vs headless: {diff:.2%} of pixels differ")
            if diff > 0.03:
                problems.append(f"window and headless frames differ in {diff:.1%} of pixels")

        top_bar = mean_brightness(full, "1280x40+0+0")
        bottom_bar = mean_brightness(full, "1280x40+0+760")
        picture = mean_brightness(full, "1280x720+0+40")
        print(f"1280 x 800: bars {top_bar:.3f} / {bottom_bar:.3f}, picture {picture:.3f}")
        if top_bar > 0.01 or bottom_bar > 0.01:
            problems.append("the 1280 x 800 window is not letterboxed with black bars")
        if picture < 0.05:
            problems.append("the 1280 x 800 picture is empty")
        scaled = os.path.join(data, "scaled.png")
        subprocess.run(["convert", full, "-crop", "1280x720+0+40", "+repage", "-resize", "960x540!", scaled],
                       check=True)
        diff = differing_fraction(head, scaled)
        print(f"1280 x 800 (scaled back) vs headless: {diff:.2%} of pixels differ")
        if diff > 0.10:
            problems.append(f"the 1280 x 800 picture differs from the headless frame in {diff:.1%} of pixels")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
