#!/usr/bin/env python3
"""Writes a deterministic set of small generated vCard 2.1 files.

Usage: gen_set.py OUTDIR [--count N]

Each file holds one to three cards from the benchmark generator, each file
with its own seed, so that the set covers many combinations of names,
quoted-printable values, folded lines and photos in little space.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import gen_vcards  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("outdir")
    ap.add_argument("--count", type=int, default=2000)
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for seed in range(1, args.count + 1):
        gen = gen_vcards.Generator(seed, 1 + seed % 7)
        cards = [gen.card() for _ in range(1 + seed % 3)]
        with open(os.path.join(args.outdir, "gen-%04d.vcf" % seed), "wb") as f:
            f.write(b"".join(cards))


if __name__ == "__main__":
    main()
