#!/usr/bin/env python3
"""Lambda of a score matrix the way a NumPy/SciPy user would find it.

Lambda is the positive root of sum(inv(exp(lambda * S))) - 1 at which the
column sums p and row sums q of the inverse are non-negative. This script
evaluates the inverse sum on a grid over the search range in one vectorised
call (numpy.linalg.inv of the stacked matrices), takes the sign changes in
increasing order, refines each with scipy.optimize.brentq (numpy.linalg.solve
per evaluation) and accepts the first root with a small residual and
non-negative p and q. A sign change across a pole of the inverse sum refines
to the pole, whose residual is large, and is passed over.

    peer.py CASES_FILE [MIN_SECONDS]

CASES_FILE holds, per case, a line "NAME N" and N lines of N scores. For each
case one line "NAME LAMBDA SECONDS_PER_CALL CALLS" is printed, the time being
the mean over CALLS calls after one warm-up call, taken until MIN_SECONDS
(default 0.5) have passed.
"""
import math
import sys
import time

import numpy as np
from scipy.optimize import brentq

MIN_GRID_POINTS = 400     # at least this many grid points,
GRID_SPACING = 0.005      # and one per this much whole width,
GRID_EXTRA_POINTS = 2     # plus these
ROOT_RESIDUAL = 1e-9      # |inverse sum - 1| below this at an accepted root


def search_bound(S):
    """ln(n) * 1.1 over the larger of the smallest positive row maximum and
    the smallest positive column maximum."""
    n = S.shape[0]
    row_max = S.max(axis=1)
    col_max = S.max(axis=0)
    m = max(row_max[row_max > 0].min(), col_max[col_max > 0].min())
    return math.log(n) * 1.1 / m


def grid(bound):
    count = int(max(MIN_GRID_POINTS, int(bound) / GRID_SPACING)) + GRID_EXTRA_POINTS
    return bound * np.arange(1, count + 1) / count


def inverse_sums(stack):
    """Sum of the entries of the inverse of each matrix of the stack; NaN for
    an exactly singular one."""
    try:
        return np.linalg.inv(stack).sum(axis=(1, 2))
    except np.linalg.LinAlgError:
        sums = np.empty(len(stack))
        for k, E in enumerate(stack):
            try:
                sums[k] = np.linalg.inv(E).sum()
            except np.linalg.LinAlgError:
                sums[k] = np.nan
        return sums


def solve_lambda(S):
    ones = np.ones(S.shape[0])

    def excess(lam):
        return np.linalg.solve(np.exp(lam * S), ones).sum() - 1.0

    lams = grid(search_bound(S))
    sums = inverse_sums(np.exp(lams[:, None, None] * S)) - 1.0
    for k in np.nonzero(sums[:-1] * sums[1:] < 0)[0]:
        try:
            lam = brentq(excess, lams[k], lams[k + 1], xtol=1e-300, rtol=4 * np.finfo(float).eps)
        except np.linalg.LinAlgError:  # met an exactly singular matrix: a pole
            continue
        E = np.exp(lam * S)
        q = np.linalg.solve(E, ones)
        p = np.linalg.solve(E.T, ones)
        if abs(q.sum() - 1.0) < ROOT_RESIDUAL and (p >= 0).all() and (q >= 0).all():
            return lam
    return -1.0


def read_cases(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases, k = [], 0
    while k < len(lines):
        name, n = lines[k][0], int(lines[k][1])
        S = np.array([[float(x) for x in row] for row in lines[k + 1:k + 1 + n]])
        cases.append((name, S))
        k += 1 + n
    return cases


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    min_seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 0.5
    for name, S in read_cases(sys.argv[1]):
        lam = solve_lambda(S)  # warm-up
        calls, start = 0, time.perf_counter()
        while True:
            solve_lambda(S)
            calls += 1
            elapsed = time.perf_counter() - start
            if elapsed >= min_seconds:
                break
        print(f"{name} {lam!r} {elapsed / calls!r} {calls}", flush=True)


if __name__ == "__main__":
    main()
