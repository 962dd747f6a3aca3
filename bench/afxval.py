#!/usr/bin/env python3
"""The rhythm's fibrillation settings chosen by cross-validation, leaving one record out.

Runs `beatscore --af` over a grid of the tracker's settings (each a beatscore option and its
values), reads each record's seconds of reference fibrillation, seconds found and seconds
found that are true, and for each record chooses the grid point with the best gross duration
F1 (the harmonic mean of Se and +P) on the other records. Prints the choice of each fold that
differs from the one chosen on all records, and the gross duration Se / +P of every record
scored by the settings chosen without it (held out) beside those chosen on all and the
program's own.

Usage: bench/afxval.py [--beatscore PATH] [--from S] RECORDS DETECTIONS OPTION=V1,V2,... ...
  RECORDS     the WFDB folder with reference annotations (e.g. ../shared/ecg/wfdb)
  DETECTIONS  the folder of the detector's .qrs files (bench/ec57.sh --keep DIR: DIR/qrs)
  OPTION      a beatscore --af option without its dashes (most-above-chance=0.1,0.05,2),
              the program's own value first: where grid points score alike, a fold keeps
              the one with more of the first values (settings the records cannot tell apart
              stay the program's)
Example:
  bench/afxval.py --beatscore build-rel/bench/beatscore ../shared/ecg/wfdb DIR/qrs \\
      chance-span=64,16,32,96 most-above-chance=0.1,0.05,0.15,0.2,2 most-paced=0.1875,0.0625,2
"""

import itertools
import subprocess
import sys


def run(beatscore, start, records, detections, options):
    """Per record: (reference s, found s, true s) under these beatscore options."""
    args = [beatscore, "--af", "--from", start]
    for name, value in options:
        args += ["--" + name, value]
    out = subprocess.run(args + [records, detections], check=True, capture_output=True,
                         text=True).stdout
    rows = {}
    for line in out.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 9 or not cells[0].isdigit():
            continue
        reference, found = float(cells[3]), float(cells[4])
        se, pp = cells[7], cells[8]
        if reference > 0 and se != "-":
            true = float(se) / 100 * reference
        elif found > 0 and pp != "-":
            true = float(pp) / 100 * found
        else:
            true = 0.0
        rows[cells[0]] = (reference, found, true)
    if not rows:
        sys.exit("afxval: beatscore printed no records: " + " ".join(args))
    return rows


def gross(rows, names):
    reference = sum(rows[n][0] for n in names)
    found = sum(rows[n][1] for n in names)
    true = sum(rows[n][2] for n in names)
    se = 100 * true / reference if reference else 0.0
    pp = 100 * true / found if found else 0.0
    return se, pp


def f1(se, pp):
    return 2 * se * pp / (se + pp) if se + pp else 0.0


def main(argv):
    beatscore, start = "beatscore", "300"
    while argv and argv[0].startswith("--"):
        if argv[0] == "--beatscore" and len(argv) > 1:
            beatscore, argv = argv[1], argv[2:]
        elif argv[0] == "--from" and len(argv) > 1:
            start, argv = argv[1], argv[2:]
        else:
            sys.exit(__doc__)
    if len(argv) < 3:
        sys.exit(__doc__)
    records, detections = argv[0], argv[1]
    axes = []
    for spec in argv[2:]:
        name, _, values = spec.partition("=")
        if not name or not values:
            sys.exit("afxval: " + spec + " is not OPTION=V1,V2,...")
        axes.append([(name, v) for v in values.split(",")])
    grid = list(itertools.product(*axes))
    firsts = [axis[0] for axis in axes]
    scores = [run(beatscore, start, records, detections, point) for point in grid]
    names = sorted(scores[0])
    program = run(beatscore, start, records, detections, ())

    def best(train):
        def key(i):
            own = sum(p == f for p, f in zip(grid[i], firsts))
            return (round(f1(*gross(scores[i], train)), 9), own)
        return max(range(len(grid)), key=key)

    every = best(names)
    label = lambda i: " ".join(f"--{n} {v}" for n, v in grid[i]) or "(none)"
    held = {}
    for n in names:
        chosen = best([m for m in names if m != n])
        held[n] = scores[chosen][n]
        if chosen != every:
            print(f"fold without {n}: {label(chosen)}")
    print(f"chosen on all {len(names)}: {label(every)}")
    print("| settings | gross duration Se / +P |")
    print("|---|---|")
    print("| the program's | %.2f / %.2f |" % gross(program, names))
    print("| chosen on all records | %.2f / %.2f |" % gross(scores[every], names))
    print("| held out in turn | %.2f / %.2f |" % gross(held, names))


if __name__ == "__main__":
    main(sys.argv[1:])
