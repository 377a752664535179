#!/usr/bin/env python3
"""Synthesise the game's sound effects.

Every effect is built from noise, sines and a few filters; nothing is
recorded or downloaded. Each sound draws from its own seeded generator,
so a rerun writes the same bytes and tweaking one sound leaves the
others untouched.

    python3 tools/make_sounds.py            # writes assets/sounds/*.wav
    python3 tools/make_sounds.py --out DIR  # writes elsewhere

Output: mono, 16-bit, 22050 Hz. Every sound is brought to one loudness
(the loudest 400 ms, K-weighted, as in EBU R128's momentary loudness); the
alarm sits a little lower because it loops for a long time. No peak may pass
-1 dBFS. The run ends with a table of every sound's loudness and peak, and
the peak of the busiest moment the game can play (busy_moments), which must
stay below full scale when the mixer adds its sounds up.
"""

import argparse
import math
import os
import random
import struct
import sys
import wave
import zlib

SR = 22050
PEAK = 10 ** (-1.0 / 20)  # -1 dBFS
TWO_PI = 2 * math.pi
# LUFS, momentary maximum. As loud as the busiest moment allows without
# clipping; the silenced pistol, the sound with the sharpest peak, fits too.
LOUDNESS = -23.0
ALARM_LOUDNESS = -26.0   # the alarm loops under everything else in the secret room


# --- building blocks -------------------------------------------------------

def ns(sec):
    return int(round(sec * SR))


def silence(sec):
    return [0.0] * ns(sec)


def mix(dst, src, at=0.0, gain=1.0):
    """Add src into dst starting at `at` seconds; anything past the end is dropped."""
    start = ns(at)
    end = min(len(dst), start + len(src))
    for i in range(max(start, 0), end):
        dst[i] += gain * src[i - start]
    return dst


def scale(x, g):
    return [v * g for v in x]


def normalise(x, peak=1.0):
    m = max((abs(v) for v in x), default=0.0)
    return scale(x, peak / m) if m > 0 else x


def noise(rng, sec):
    return [rng.uniform(-1.0, 1.0) for _ in range(ns(sec))]


def taper(x, sec=0.005):
    """Bring the end of a buffer down to zero so cutting it off cannot click."""
    n = min(ns(sec), len(x))
    for i in range(n):
        x[len(x) - n + i] *= 1.0 - (i + 1) / n
    return x


def envelope(sec, attack, decay, delay=0.0):
    """Smooth rise over `attack`, exponential fall with time constant `decay`."""
    out = []
    for i in range(ns(sec)):
        t = i / SR - delay
        if t < 0:
            out.append(0.0)
            continue
        rise = 1.0 - math.exp(-t / attack) if attack > 0 else 1.0
        out.append(rise * math.exp(-t / decay))
    return taper(out)


def apply(x, env):
    return [a * b for a, b in zip(x, env)]


def _per_sample(value, n):
    if callable(value):
        return [value(i / SR) for i in range(n)]
    return [value] * n


def svf(x, freq, q=0.707, mode="low"):
    """Zero-delay state-variable filter; freq may be a function of time for sweeps."""
    fc = _per_sample(freq, len(x))
    k = 1.0 / q
    ic1 = ic2 = 0.0
    out = []
    last_f = None
    a1 = a2 = a3 = 0.0
    for v0, f in zip(x, fc):
        if f != last_f:
            f = min(max(f, 10.0), SR * 0.49)
            g = math.tan(math.pi * f / SR)
            a1 = 1.0 / (1.0 + g * (g + k))
            a2 = g * a1
            a3 = g * a2
            last_f = f
        v3 = v0 - ic2
        v1 = a1 * ic1 + a2 * v3
        v2 = ic2 + a2 * ic1 + a3 * v3
        ic1 = 2 * v1 - ic1
        ic2 = 2 * v2 - ic2
        if mode == "low":
            out.append(v2)
        elif mode == "band":
            out.append(v1)
        else:
            out.append(v0 - k * v1 - v2)
    return out


def lowpass(x, f, q=0.707):
    return svf(x, f, q, "low")


def highpass(x, f, q=0.707):
    return svf(x, f, q, "high")


def bandpass(x, f, q=1.0):
    return svf(x, f, q, "band")


def tone(sec, freq, harmonics=(1.0,), phase0=0.0):
    """Sine (plus optional harmonics) whose frequency may follow a function of time."""
    fs = _per_sample(freq, ns(sec))
    out = []
    ph = phase0
    for f in fs:
        s = 0.0
        for h, amp in enumerate(harmonics, 1):
            s += amp * math.sin(h * ph)
        out.append(s)
        ph += TWO_PI * f / SR
    return out


def ring(sec, partials):
    """Sum of exponentially decaying sines: (freq, decay seconds, amplitude)."""
    out = [0.0] * ns(sec)
    for f, dec, amp in partials:
        w = TWO_PI * f / SR
        for i in range(len(out)):
            t = i / SR
            e = math.exp(-t / dec)
            if e < 1e-4:
                break
            out[i] += amp * e * math.sin(w * i)
    return taper(out)


def echo(dry, taps, cutoff):
    """Discrete reflections, each darker than the sound that made it."""
    wet = lowpass(dry, cutoff)
    out = list(dry)
    for delay, gain in taps:
        mix(out, wet, delay, gain)
    return out


def slow_wobble(rng, sec, rate, depth):
    """Smoothed random gain around 1, for rolling rumbles."""
    n = ns(sec)
    step = max(1, int(SR / rate))
    points = [1.0 + rng.uniform(-depth, depth) for _ in range(n // step + 2)]
    out = []
    for i in range(n):
        j, frac = divmod(i, step)
        frac /= step
        w = 0.5 - 0.5 * math.cos(math.pi * frac)
        out.append(points[j] * (1 - w) + points[j + 1] * w)
    return out


def finish(x, fade_out, fade_in=0.002):
    """Remove DC, fade both ends to silence and bring the peak to -1 dBFS."""
    # One-pole DC blocker at about 20 Hz.
    r = 1.0 - TWO_PI * 20.0 / SR
    y = []
    prev_x = prev_y = 0.0
    for v in x:
        prev_y = v - prev_x + r * prev_y
        prev_x = v
        y.append(prev_y)
    n_in = min(ns(fade_in), len(y))
    for i in range(n_in):
        y[i] *= i / n_in
    n_out = min(ns(fade_out), len(y))
    for i in range(n_out):
        # Cosine fade that reaches exactly zero on the last sample.
        w = 0.5 + 0.5 * math.cos(math.pi * (i + 1) / n_out)
        y[len(y) - n_out + i] *= w
    return normalise(y, PEAK)


# --- shared pieces -----------------------------------------------------------

def metal_ping(rng, sec, base, ratios, decay, amp=1.0):
    """A small struck piece of metal: inharmonic partials, higher ones die faster."""
    partials = []
    for k, r in enumerate(ratios):
        f = base * r * rng.uniform(0.98, 1.02)
        if f >= SR * 0.45:
            continue
        partials.append((f, decay / (1 + 0.6 * k), amp / (1 + 0.5 * k)))
    return ring(sec, partials)


def click(rng, sec=0.003, cutoff=2000.0):
    """A very short bright noise tick."""
    burst = apply(noise(rng, sec), envelope(sec, 0.0002, sec / 3))
    return highpass(burst, cutoff)


def gunshot(rng, length, crack, blast, boom, rumble, taps, echo_cut):
    """Crack, blast, pitched boom and rumble, then a few reflections.

    crack  = (decay, highpass cutoff, gain)
    blast  = (decay, lowpass cutoff, gain)
    boom   = (start Hz, end Hz, sweep time, decay, gain)
    rumble = (decay, lowpass cutoff, gain)
    """
    dry = silence(length)
    d, cut, g = crack
    mix(dry, normalise(highpass(apply(noise(rng, d * 8), envelope(d * 8, 0.0002, d)), cut)), 0, g)
    d, cut, g = blast
    mix(dry, normalise(lowpass(apply(noise(rng, d * 8), envelope(d * 8, 0.0005, d)), cut)), 0, g)
    f0, f1, sweep, d, g = boom
    b = tone(d * 6, lambda t: f1 + (f0 - f1) * math.exp(-t / sweep), (1.0, 0.25))
    mix(dry, apply(b, envelope(d * 6, 0.002, d)), 0, g)
    d, cut, g = rumble
    r = lowpass(lowpass(noise(rng, d * 6), cut), cut)
    mix(dry, normalise(apply(r, envelope(d * 6, 0.004, d))), 0, g)
    return echo(dry, taps, echo_cut)


# --- loudness ------------------------------------------------------------------

def _biquad(x, b, a):
    b0, b1, b2 = (v / a[0] for v in b)
    a1, a2 = (v / a[0] for v in a[1:])
    out = []
    x1 = x2 = y1 = y2 = 0.0
    for v in x:
        y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
        out.append(y)
    return out


def k_weighted(x):
    """The ear's weighting of ITU-R BS.1770: a +4 dB shelf above about 1.7 kHz and a
    high-pass at 38 Hz, both designed for this sample rate."""
    k = math.tan(math.pi * 1681.974450955533 / SR)
    q = 0.7071752369554196
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    shelf = _biquad(x, (vh + vb * k / q + k * k, 2 * (k * k - vh), vh - vb * k / q + k * k),
                    (1 + k / q + k * k, 2 * (k * k - 1), 1 - k / q + k * k))
    k = math.tan(math.pi * 38.13547087602444 / SR)
    q = 0.5003270373238773
    return _biquad(shelf, (1.0, -2.0, 1.0), (1 + k / q + k * k, 2 * (k * k - 1), 1 - k / q + k * k))


def loudness(x, window=0.4):
    """Momentary loudness of the loudest `window` seconds, in LUFS: how loud a short
    effect sounds at its height. A sound shorter than the window counts as padded
    with silence, as the meter would hear it."""
    sq = [v * v for v in k_weighted(x)]
    n = ns(window)
    total = sum(sq[:n])
    best = total
    for i in range(n, len(sq)):
        total += sq[i] - sq[i - n]
        best = max(best, total)
    return -0.691 + 10 * math.log10(max(best / n, 1e-12))


def peak_db(x):
    m = max((abs(v) for v in x), default=0.0)
    return 20 * math.log10(m) if m > 0 else -120.0


def level(name, x, target):
    """Scale `x` to `target` loudness; a sound whose peak would then pass -1 dBFS
    is a mistake in its recipe or in the target, and stops the run."""
    out = scale(x, 10 ** ((target - loudness(x)) / 20))
    if max(abs(v) for v in out) > PEAK:
        sys.exit("%s would peak at %.1f dBFS at %.1f LUFS" % (name, peak_db(out), target))
    return out


# --- the sounds --------------------------------------------------------------

def snd_srubovani(rng):
    """Silencer screwed on: three twisting strokes of ratchet clicks, then a seating clunk."""
    out = silence(1.0)
    for stroke, start in enumerate((0.02, 0.32, 0.61)):
        dur = 0.22
        # Thread scrape, rising a little as the twist goes on.
        scrape = bandpass(noise(rng, dur), lambda t: 2600 + 3000 * t, 2.5)
        shape = [math.sin(math.pi * i / ns(dur)) ** 2 for i in range(ns(dur))]
        mix(out, normalise(apply(scrape, shape)), start, 0.22)
        # Ratchet teeth.
        t = start + 0.012
        base = rng.uniform(2300, 2700) + 150 * stroke
        while t < start + dur - 0.01:
            tick = metal_ping(rng, 0.05, base * rng.uniform(0.96, 1.04),
                              (1.0, 1.71, 2.43, 3.17), 0.012, 1.0)
            mix(tick, click(rng), 0, 0.8)
            mix(out, tick, t, rng.uniform(0.45, 0.75))
            t += rng.uniform(0.024, 0.034)
    # Seated: a duller, heavier knock.
    seat = metal_ping(rng, 0.15, 1150, (1.0, 2.05, 3.3, 4.6), 0.04)
    mix(seat, lowpass(click(rng, 0.006, 200), 1500), 0, 1.5)
    mix(out, normalise(seat), 0.88, 0.9)
    return finish(out, 0.05)


def snd_nabiti(rng):
    """Pump action: slide back ("chk"), slide forward ("chk")."""
    out = silence(0.6)

    def clack(at, base, gain):
        slide = bandpass(noise(rng, 0.05), 1600, 1.2)
        slide = apply(slide, [(i / ns(0.05)) ** 2 for i in range(ns(0.05))])
        mix(out, normalise(slide), at - 0.05, 0.18 * gain)
        hit = silence(0.12)
        mix(hit, normalise(click(rng, 0.006, 900)), 0, 1.0)
        thump = apply(tone(0.12, lambda t: 120 + 120 * math.exp(-t / 0.01)),
                      envelope(0.12, 0.0005, 0.02))
        mix(hit, thump, 0, 0.7)
        mix(hit, metal_ping(rng, 0.12, base, (1.0, 2.13, 3.4, 4.5), 0.035), 0, 0.5)
        mix(out, hit, at, gain)

    clack(0.07, 1050, 0.85)
    clack(0.32, 1300, 1.0)
    return finish(out, 0.06)


def snd_magnum(rng):
    """Heavy handgun: sharp crack, low boom, a short slap-back."""
    out = gunshot(rng, 0.8,
                  crack=(0.006, 700, 1.0),
                  blast=(0.05, 1800, 0.8),
                  boom=(130, 48, 0.06, 0.16, 0.9),
                  rumble=(0.2, 260, 0.6),
                  taps=((0.11, 0.38), (0.23, 0.2), (0.36, 0.09)),
                  echo_cut=1800)
    return finish(out, 0.2)


def snd_svunk(rng):
    """Bullet flying past: band of noise swinging up then down, loudest at the pass."""
    length = 0.5

    def centre(t):
        return 450 + 3200 * math.exp(-((t - 0.22) / 0.085) ** 2)

    n = noise(rng, length)
    air = bandpass(n, centre, 2.5)
    whistle = bandpass(n, lambda t: centre(t) * 1.5, 9.0)
    body = [a + 0.6 * b for a, b in zip(normalise(air), normalise(whistle))]
    shape = [math.exp(-((i / SR - 0.22) / 0.1) ** 2) for i in range(ns(length))]
    return finish(apply(body, shape), 0.08, 0.01)


def snd_rozbita_hlava(rng):
    """Smashed head: a thud, a bony crunch, then a wet splat with drips."""
    length = 0.5
    out = silence(length)
    thud = apply(tone(0.25, lambda t: 50 + 60 * math.exp(-t / 0.03)), envelope(0.25, 0.001, 0.06))
    mix(out, thud, 0, 0.8)
    # Crunch: a burst of short cracks, thinning out.
    crunch = silence(0.2)
    t = 0.0
    while t < 0.16:
        grain = bandpass(apply(noise(rng, 0.004), envelope(0.004, 0.0002, 0.0012)),
                         rng.uniform(900, 3200), 1.5)
        mix(crunch, normalise(grain), t, rng.uniform(0.3, 1.0) * (1 - t / 0.16) ** 2)
        t += rng.uniform(0.002, 0.012) * (1 + 6 * t)
    mix(out, crunch, 0.004, 0.9)
    # Splat: dark noise with a lumpy, wet gain.
    wet = lowpass(noise(rng, 0.4), 900)
    lumps = slow_wobble(rng, 0.4, 60, 0.9)
    wet = apply(apply(wet, lumps), envelope(0.4, 0.005, 0.08))
    mix(out, normalise(wet), 0.015, 0.75)
    # Squelchy drips.
    for _ in range(6):
        at = rng.uniform(0.05, 0.38)
        d = rng.uniform(0.02, 0.04)
        f0 = rng.uniform(250, 450)
        if rng.random() < 0.5:
            sweep = lambda tt, f0=f0, d=d: f0 * (1 + 1.8 * tt / d)
        else:
            sweep = lambda tt, f0=f0, d=d: f0 * 2.2 * (1 - 0.6 * tt / d)
        drip = apply(tone(d, sweep), envelope(d, 0.002, d / 3))
        mix(out, drip, at, rng.uniform(0.25, 0.45) * (1 - at))
    return finish(out, 0.12)


def snd_piti(rng):
    """Drinking: four gulps, each a low rising glug with a few bubbles."""
    out = silence(1.2)
    for k, at in enumerate((0.06, 0.35, 0.63, 0.9)):
        g = 1.0 - 0.12 * k
        f0 = rng.uniform(130, 160)
        glug = apply(tone(0.16, lambda t, f0=f0: f0 * (1 + 6 * t), (1.0, 0.35, 0.1)),
                     envelope(0.16, 0.012, 0.045))
        mix(out, glug, at, 0.9 * g)
        swallow = lowpass(noise(rng, 0.12), 450)
        swallow = apply(swallow, [math.sin(math.pi * i / ns(0.12)) for i in range(ns(0.12))])
        mix(out, normalise(swallow), at + 0.02, 0.25 * g)
        for _ in range(rng.randint(2, 3)):
            b0 = rng.uniform(320, 650)
            d = rng.uniform(0.02, 0.035)
            bub = apply(tone(d, lambda t, b0=b0, d=d: b0 * (1 + 1.2 * t / d)),
                        envelope(d, 0.001, d / 3))
            mix(out, bub, at + rng.uniform(0.06, 0.17), rng.uniform(0.25, 0.4) * g)
    return finish(out, 0.12)


def snd_sirky(rng):
    """Match: a rasping scratch, a pop of ignition, then a soft fizzing flare."""
    out = silence(1.0)
    dur = 0.14
    rasp = noise(rng, dur)
    grit = slow_wobble(rng, dur, 450, 0.8)  # the head catching on the strip
    rise = [min(1.0, i / ns(0.03)) for i in range(ns(dur))]
    scratch = [a + 0.4 * b for a, b in zip(normalise(bandpass(rasp, 3800, 0.9)),
                                          normalise(bandpass(rasp, 1300, 1.2)))]
    mix(out, normalise(apply(apply(scratch, grit), rise)), 0.02, 0.8)
    ignite = 0.02 + dur - 0.01
    mix(out, normalise(lowpass(click(rng, 0.02, 300), 2500)), ignite, 0.6)
    # Fwoosh of the head flaring up.
    flare = apply(lowpass(noise(rng, 0.6), 700), envelope(0.6, 0.03, 0.12))
    mix(out, normalise(flare), ignite, 0.55)
    # Fizz that settles down as the flame steadies.
    fizz = lowpass(highpass(noise(rng, 0.85), 2500), 7000)
    fizz = apply(fizz, envelope(0.85, 0.04, 0.3))
    mix(out, normalise(fizz), ignite, 0.14)
    t = ignite + 0.02
    while t < 0.9:
        mix(out, normalise(click(rng, 0.002, 1500)), t, rng.uniform(0.1, 0.35) * (1 - t))
        t += rng.expovariate(30 * (1.2 - t))
    return finish(out, 0.25)


def snd_brokovnice(rng):
    """Shotgun: a wide noisy blast, a deep boom and a long rolling tail."""
    length = 1.2
    out = gunshot(rng, length,
                  crack=(0.012, 450, 1.0),
                  blast=(0.09, 2600, 1.0),
                  boom=(95, 36, 0.09, 0.3, 1.0),
                  rumble=(0.42, 210, 0.8),
                  taps=((0.13, 0.42), (0.27, 0.28), (0.43, 0.17), (0.62, 0.08)),
                  echo_cut=1400)
    tail = lowpass(noise(rng, length), 500)
    tail = apply(apply(tail, envelope(length, 0.05, 0.32)), slow_wobble(rng, length, 9, 0.6))
    mix(out, normalise(tail), 0.03, 0.3)
    return finish(out, 0.3)


def snd_patrony(rng):
    """Spent shells: three brass cases hitting the floor and bouncing to a rest."""
    out = silence(0.8)
    for first, base in ((0.02, 3000), (0.1, 3550), (0.19, 2700)):
        t = first
        gap = rng.uniform(0.1, 0.13)
        amp = rng.uniform(0.8, 1.0)
        dec = 0.05
        while amp > 0.08 and t < 0.72:
            tink = metal_ping(rng, 0.2, base, (1.0, 1.47, 2.72, 3.91), dec)
            mix(tink, click(rng, 0.002, 3000), 0, 0.5)
            mix(out, tink, t, amp)
            t += gap
            gap *= rng.uniform(0.55, 0.65)
            amp *= rng.uniform(0.5, 0.62)
            dec *= 0.8
    return finish(out, 0.06)


def snd_alarm(_rng):
    """Launch siren, built to loop seamlessly.

    The pitch swings between 450 and 1150 Hz, one wail a second, over
    exactly two wails. The carrier's phase is computed in closed form: over
    whole wail cycles the sinusoidal modulation integrates to zero, so the
    total phase is centre * length, a whole number of turns. The last sample therefore
    leads straight back into sample 0 (phase 0, a zero crossing).
    """
    length = 2.0
    wails = 2
    centre, swing = 800.0, 350.0
    assert (centre * length).is_integer() and ns(length) == length * SR
    period = length / wails
    out = []
    for i in range(ns(length)):
        t = i / SR
        # Start at the bottom of the wail so it sweeps up first.
        ph = TWO_PI * (centre * t - swing * period / TWO_PI * math.sin(TWO_PI * t / period))
        # A few odd harmonics give the siren its buzz; all are zero at phase 0.
        out.append(math.sin(ph) + 0.3 * math.sin(3 * ph) + 0.12 * math.sin(5 * ph)
                   + 0.15 * math.sin(2 * ph))
    # No DC blocker or fades here: both would break the loop point.
    return normalise(out, PEAK)


def snd_rozbite_sklo(rng):
    """Shop window shattering: the crash, then a shower of glass pieces."""
    length = 1.5
    out = silence(length)
    mix(out, normalise(highpass(apply(noise(rng, 0.3), envelope(0.3, 0.0005, 0.03)), 900)), 0, 1.0)
    thump = apply(tone(0.2, lambda t: 60 + 70 * math.exp(-t / 0.02)), envelope(0.2, 0.001, 0.05))
    mix(out, thump, 0, 0.5)
    crash = apply(highpass(noise(rng, 1.0), 2500), envelope(1.0, 0.002, 0.17))
    mix(out, normalise(crash), 0, 0.55)
    # Tinkles, thick at first and thinning out.
    for _ in range(110):
        at = 0.01 + 1.3 * rng.random() ** 1.8
        base = rng.uniform(2400, 7500)
        ratios = (1.0, rng.uniform(1.45, 1.9), rng.uniform(2.3, 3.1))
        dec = rng.uniform(0.012, 0.07)
        tink = metal_ping(rng, dec * 8, base, ratios, dec)
        mix(out, tink, at, rng.uniform(0.15, 0.5) * math.exp(-at / 0.55))
    # A few bigger shards landing.
    for _ in range(5):
        at = rng.uniform(0.3, 0.95)
        shard = metal_ping(rng, 0.3, rng.uniform(1500, 2400), (1.0, 1.62, 2.49, 3.6), 0.05)
        mix(shard, normalise(click(rng, 0.01, 1200)), 0, 0.6)
        mix(out, shard, at, rng.uniform(0.3, 0.5))
    return finish(out, 0.3)


def snd_tlumic(rng):
    """Silenced pistol: a soft "pfft" with the small clack of the action."""
    length = 0.4
    out = silence(length)
    puff = apply(lowpass(noise(rng, 0.3), 900), envelope(0.3, 0.002, 0.03))
    mix(out, normalise(puff), 0, 0.9)
    # Kept dark: the silencer swallows the top end.
    hiss = apply(lowpass(bandpass(noise(rng, 0.3), 3000, 1.0), 4500), envelope(0.3, 0.004, 0.05))
    mix(out, normalise(hiss), 0, 0.3)
    low = apply(lowpass(noise(rng, 0.3), 250), envelope(0.3, 0.003, 0.05))
    mix(out, normalise(low), 0, 0.4)
    mix(out, metal_ping(rng, 0.06, 3600, (1.0, 1.45, 1.97), 0.006), 0, 0.35)
    slide = metal_ping(rng, 0.1, 2300, (1.0, 1.78, 2.6), 0.012)
    mix(slide, click(rng, 0.003, 1500), 0, 0.5)
    mix(out, slide, 0.055, 0.3)
    return finish(out, 0.1)


def snd_pistole(rng):
    """Pistol: a sharp crack, lighter and shorter than the magnum."""
    out = gunshot(rng, 0.6,
                  crack=(0.004, 1500, 1.0),
                  blast=(0.025, 3000, 0.6),
                  boom=(230, 110, 0.03, 0.06, 0.45),
                  rumble=(0.1, 420, 0.3),
                  taps=((0.08, 0.25), (0.17, 0.1)),
                  echo_cut=2500)
    return finish(out, 0.15)


def snd_vyvuch(rng):
    """Nuclear blast: a boom, a swelling roar and a deep rolling rumble."""
    length = 3.0
    out = silence(length)
    blast = apply(lowpass(noise(rng, 0.6), 2500), envelope(0.6, 0.002, 0.08))
    mix(out, normalise(blast), 0, 0.6)
    sub = apply(tone(length, lambda t: 28 + 30 * math.exp(-t / 0.4), (1.0, 0.4, 0.2)),
                envelope(length, 0.02, 0.9))
    mix(out, sub, 0, 0.9)
    rumble = lowpass(lowpass(noise(rng, length), 130), 130)
    rumble = apply(apply(normalise(rumble), envelope(length, 0.15, 1.1)),
                   slow_wobble(rng, length, 6, 0.5))
    mix(out, rumble, 0, 1.0)
    roar = bandpass(noise(rng, length), lambda t: 250 + 650 * math.exp(-t / 0.7), 0.8)
    roar = lowpass(roar, lambda t: 600 + 1400 * math.exp(-t / 0.5))
    roar = apply(normalise(roar), envelope(length, 0.25, 0.75))
    mix(out, roar, 0, 0.75)
    # Debris and pressure pops inside the roar.
    t = 0.15
    while t < 2.2:
        pop = lowpass(apply(noise(rng, 0.06), envelope(0.06, 0.001, 0.008)), 900)
        mix(out, normalise(pop), t, rng.uniform(0.1, 0.3) * math.exp(-t / 1.0))
        t += rng.uniform(0.02, 0.09)
    return finish(out, 0.8)


LEVELS = {"sndAlarm": ALARM_LOUDNESS}  # every other sound: LOUDNESS

# The busiest moment the game can play: in the secret room, with the alarm
# looping, the third villain shot twice in quick succession: the reload on
# each press, the blast on each drop, the shells half a second after the last
# hit. Tried with quick and slow drags and second presses, and the alarm at
# every phase of its loop.
DRAG_TIMES = (0.05, 0.15, 0.3)      # press to drop
SECOND_PRESSES = (0.6, 0.8, 1.0)    # the reload cannot start again before 0.6 s
BUSY_LOOP = "sndAlarm"


def busy_moments():
    """(sound, start in seconds) lists, one for each timing tried."""
    for drag in DRAG_TIMES:
        for second in SECOND_PRESSES:
            yield [("sndNabiti", 0.0), ("sndBrokovnice", drag), ("sndNabiti", second),
                   ("sndBrokovnice", second + drag), ("sndPatrony", second + drag + 0.5)]


def busy_peak(sounds, phases=8):
    """The highest sample, in dBFS, of the busy moments mixed as the game's mixer
    adds its channels, over `phases` evenly spaced phases of the looping sound."""
    loop = sounds[BUSY_LOOP]
    worst = 0.0
    for moment in busy_moments():
        length = max(at + len(sounds[name]) / SR for name, at in moment)
        base = [0.0] * ns(length)
        for name, at in moment:
            mix(base, sounds[name], at)
        for p in range(phases):
            offset = p * len(loop) // phases
            worst = max(worst, max(abs(v + loop[(i + offset) % len(loop)]) for i, v in enumerate(base)))
    return 20 * math.log10(worst) if worst > 0 else -120.0


SOUNDS = {
    "sndSrubovani": snd_srubovani,
    "sndNabiti": snd_nabiti,
    "sndMagnum": snd_magnum,
    "sndSvunk": snd_svunk,
    "sndRozbitaHlava": snd_rozbita_hlava,
    "sndPiti": snd_piti,
    "sndSirky": snd_sirky,
    "sndBrokovnice": snd_brokovnice,
    "sndPatrony": snd_patrony,
    "sndAlarm": snd_alarm,
    "sndRozbiteSklo": snd_rozbite_sklo,
    "sndTlumic": snd_tlumic,
    "sndPistole": snd_pistole,
    "sndVyvuch": snd_vyvuch,
}


# --- output ------------------------------------------------------------------

def pcm16(samples):
    return [max(-32767, min(32767, int(round(v * 32767)))) for v in samples]


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(struct.pack("<%dh" % len(samples), *pcm16(samples)))


def read_wav(path):
    with wave.open(path, "rb") as w:
        n = w.getnframes()
        return [v / 32767 for v in struct.unpack("<%dh" % n, w.readframes(n))]


def make_all():
    """Every sound, levelled, as the files will hold it."""
    out = {}
    for name, make in SOUNDS.items():
        rng = random.Random(zlib.crc32(name.encode("ascii")))
        out[name] = [v / 32767 for v in pcm16(level(name, make(rng), LEVELS.get(name, LOUDNESS)))]
    return out


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, os.pardir, "assets", "sounds")
    ap = argparse.ArgumentParser(description="Synthesise the game's sound effects.")
    ap.add_argument("--out", default=default_out, help="output folder (default: assets/sounds)")
    args = ap.parse_args(argv)
    sounds = make_all()
    busiest = busy_peak(sounds)
    if busiest >= 0:
        return "the busiest moment would clip (%.1f dBFS): lower LOUDNESS" % busiest
    os.makedirs(args.out, exist_ok=True)
    for name, samples in sounds.items():
        path = os.path.join(args.out, name + ".wav")
        write_wav(path, samples)
        print("%-16s %5.2f s  %6.1f LUFS  peak %5.1f dBFS  %s"
              % (name, len(samples) / SR, loudness(samples), peak_db(samples), os.path.normpath(path)))
    print("busiest moment: peak %.1f dBFS" % busiest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
