#!/usr/bin/env python3
"""Writes the 30 frames of the loading spinner, sprLoading_0.svg .. sprLoading_29.svg.

Twelve chunky spokes; the bright head moves one spoke-width further each frame and the
spokes behind it fade out, so the 30 frames make exactly one full turn and loop cleanly.

    python3 tools/make_loading_svg.py [output_dir]    (default: assets/svg next to this tool)
"""
import math
import os
import sys

FRAMES = 30
SPOKES = 12
SIZE = 64
INK = '#1a1a1a'
HEAD = (255, 210, 63)     # warm yellow head
TAIL = (74, 84, 94)       # dull slate the tail fades into


def mix(a, b, t):
    return '#%02x%02x%02x' % tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def frame_svg(n):
    c = SIZE / 2
    head_angle = 360.0 * n / FRAMES          # degrees clockwise from 12 o'clock
    # a dark disc behind the spokes keeps them readable on any backdrop
    disc = f'  <circle cx="{c}" cy="{c}" r="29" fill="#20262c" fill-opacity="0.9" stroke="{INK}" stroke-width="2"/>\n'
    spokes = []
    for i in range(SPOKES):
        # spoke i sits i steps behind the head
        back = i / SPOKES
        ang = head_angle - 360.0 * i / SPOKES
        t = back ** 0.5
        col = mix(HEAD, TAIL, t)
        width = 6.5 - 3.0 * back
        a = math.radians(ang)
        sx, sy = math.sin(a), -math.cos(a)
        x0, y0 = c + sx * 14, c + sy * 14
        x1, y1 = c + sx * 25.5, c + sy * 25.5
        seg = f'M{x0:.2f} {y0:.2f} L{x1:.2f} {y1:.2f}'
        opacity = 1.0 - 0.55 * back
        spokes.append(f'  <path d="{seg}" stroke="{INK}" stroke-width="{width + 3:.2f}" '
                      f'stroke-linecap="round" stroke-opacity="{opacity:.2f}"/>\n'
                      f'  <path d="{seg}" stroke="{col}" stroke-width="{width:.2f}" '
                      f'stroke-linecap="round" stroke-opacity="{opacity:.2f}"/>\n')
    body = ''.join(reversed(spokes))         # head drawn last, on top of its neighbours
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
            f'viewBox="0 0 {SIZE} {SIZE}">\n'
            f'  <!-- loading spinner, frame {n} of {FRAMES}: made by tools/make_loading_svg.py -->\n'
            f'{disc}{body}</svg>\n')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'assets', 'svg')
    os.makedirs(out, exist_ok=True)
    for n in range(FRAMES):
        with open(os.path.join(out, f'sprLoading_{n}.svg'), 'w') as f:
            f.write(frame_svg(n))


if __name__ == '__main__':
    main()
