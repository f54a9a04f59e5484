"""Compares the Fourier filter and its transforms with numpy.

Filter: random values 1..n in an array of capacity values; N is the
smallest power of two not below n + 2 window (at least 2), M = N / 2; the
result in values 1..M must equal 0.5 irfft(rfft(values 1..M) d) with
d(j) = max(0, 1 - j^2 (window/N)^2) for 0 <= j < M/2 and the top term
damped by max(0, 1 - window^2/4), to 1e-5 of the largest value.
Transforms: the complex transform with sign 1 is nn times numpy's ifft,
with sign -1 numpy's fft; the real transform leaves F(0), F(n/2) and the
pairs of the conjugate of numpy's rfft, and its inverse gives n/2 times
the values back.
Usage: oracle_fourier_filter.py <folder of the probes>
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from oracle_util import Tally, float32_list, numbers_text, run_probe  # noqa: E402


def filter_want(x, n, window):
    big = 2
    while big < int(np.float32(n) + np.float32(2) * np.float32(window)):
        big *= 2
    m = big // 2
    v = np.zeros(big)
    v[:n] = x[:n]
    f = np.fft.rfft(v[:m])
    j = np.arange(len(f))
    d = np.maximum(0.0, 1 - j ** 2 * (window / big) ** 2)
    d[-1] = max(0.0, 1 - window ** 2 / 4)
    return 0.5 * np.fft.irfft(f * d, m), m


def main():
    folder = sys.argv[1]
    tally = Tally("fourier filter")
    rng = np.random.default_rng(99)
    requests, checks = [], []
    for n, window in [(100, 10.0), (100, 0.0), (300, 25.5), (1000, 3.0), (2000, 120.0), (37, 1.5), (64, 0.7)]:
        capacity = 4 * (n + int(round(window))) + 8
        x = np.array(float32_list(rng.normal(size=capacity) * 100 + 50))
        requests.append(f"filter {n} {window!r} {capacity}\n" + numbers_text(x) + "\n")
        checks.append(("filter", n, window, x))
    for n in (2, 8, 64, 512):
        x = np.array(float32_list(rng.normal(size=n)))
        requests.append(f"real {n} 1\n" + numbers_text(x) + "\n")
        checks.append(("real", n, 1, x))
    for nn in (1, 4, 32, 256):
        x = np.array(float32_list(rng.normal(size=2 * nn)))
        for sign in (1, -1):
            requests.append(f"complex {nn} {sign}\n" + numbers_text(x) + "\n")
            checks.append(("complex", nn, sign, x))
    lines = run_probe(folder, "probe_fourier_filter", stdin="".join(requests)).splitlines()
    tally.check(len(lines) == len(checks), f"{len(lines)} results for {len(checks)} requests")
    for (kind, n, arg, x), line in zip(checks, lines):
        got = np.array([float(v) for v in line.split()])
        what = f"{kind} {n} {arg}"
        if kind == "filter":
            want, m = filter_want(x.astype(np.float64), n, arg)
            scale = max(1.0, np.max(np.abs(want)))
            err = np.max(np.abs(got[:m] - want)) / scale
            tally.check(err < 1e-5, f"{what}: worst error {err:.3g}")
        elif kind == "real":
            f = np.fft.rfft(x.astype(np.float64))
            packed = np.empty(n)
            packed[0], packed[1] = f[0].real, f[n // 2].real
            packed[2::2], packed[3::2] = f[1:n // 2].real, -f[1:n // 2].imag
            err = np.max(np.abs(got - packed)) / max(1.0, np.max(np.abs(packed)))
            tally.check(err < 1e-5, f"{what}: worst error {err:.3g}")
        else:
            z = x[0::2] + 1j * x[1::2]
            want = np.fft.ifft(z) * n if arg == 1 else np.fft.fft(z)
            w = np.empty(2 * n)
            w[0::2], w[1::2] = want.real, want.imag
            err = np.max(np.abs(got - w)) / max(1.0, np.max(np.abs(w)))
            tally.check(err < 1e-5, f"{what}: worst error {err:.3g}")
    # Round trip of the real transform: forward, then inverse of its output.
    for n in (8, 128, 1024):
        x = np.array(float32_list(rng.normal(size=n)))
        fwd = np.array([float(v) for v in run_probe(folder, "probe_fourier_filter",
                                                    stdin=f"real {n} 1\n" + numbers_text(x) + "\n").split()])
        back = np.array([float(v) for v in run_probe(folder, "probe_fourier_filter",
                                                     stdin=f"real {n} -1\n" + numbers_text(fwd) + "\n").split()])
        err = np.max(np.abs(back - n / 2 * x)) / (n / 2 * max(1.0, np.max(np.abs(x))))
        tally.check(err < 1e-5, f"real round trip {n}: worst error {err:.3g}")
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
