#!/usr/bin/env python3
"""Lambdas of every matrix file in a directory, computed on a Dask cluster.

Each file is one task: a worker reads it with score_lambda.read_matrix (the
library's reader, the same as the command-line tool's: any file the tool
reads, a worker reads alike) and solves it with score_lambda.solve (the
ctypes binding, which loads the shared object inside the worker). Results come back in the order of the
sorted file names, one tab-separated line per file:

    NAME  STATUS  LAMBDA  MESSAGE

STATUS is the solve's status (OK, NO_ROOT, ...), or ERROR for a file that
could not be read or a matrix the library refused; LAMBDA (None when there
is none) is printed with repr, so it carries every bit.

    lambdas_on_dask.py DIRECTORY [--scheduler ADDRESS | --workers N]
                       [--letters ACGT] [--timeout SECONDS]

With --scheduler the tasks go to a running cluster; else a local cluster of
N single-threaded worker processes is started on 127.0.0.1 and stopped at
the end. The workers need what this process needs: the score_lambda package
on PYTHONPATH (the repository's python/ folder) and the shared object,
found through SCORE_LAMBDA_LIBRARY or next to the package or in build/.
Local workers inherit this process's environment; remote ones must be set
up alike.
"""
import argparse
import os
import sys

from dask.distributed import Client, LocalCluster

# Local cluster: workers started by default, and how long to wait for them.
DEFAULT_LOCAL_WORKERS = 2
DEFAULT_TIMEOUT_SECONDS = 120


def solve_file(path, letters=None):
    """(name, status, lambda, message) for the matrix file at `path`; runs on
    a worker. Never raises for a bad file: reports it as ERROR."""
    import score_lambda  # imported where the task runs

    name = os.path.basename(path)
    try:
        names, rows = score_lambda.read_matrix(path, letters)
        # As a list of labels, so that messages name the file's letters (a
        # file of numbers only has none).
        result = score_lambda.solve(rows, letters=None if names is None else list(names))
    except (OSError, score_lambda.MatrixError) as e:
        return (name, "ERROR", None, str(e))
    return (name, str(result.status), result.lambda_, result.message)


def matrix_files(directory):
    """Regular files of `directory` not starting with '.', sorted by name."""
    names = sorted(n for n in os.listdir(directory) if not n.startswith("."))
    return [os.path.join(directory, n) for n in names
            if os.path.isfile(os.path.join(directory, n))]


def lambdas(client, paths, letters=None, timeout=DEFAULT_TIMEOUT_SECONDS):
    """solve_file for every path on the cluster of `client`, in input order."""
    futures = client.map(solve_file, paths, letters=letters, pure=False)
    return [f.result(timeout=timeout) for f in futures]


def local_cluster(workers, timeout=DEFAULT_TIMEOUT_SECONDS):
    """A cluster of `workers` single-threaded worker processes on the loopback
    address, with no dashboard."""
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address=None, timeout=timeout)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("directory")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running scheduler")
    where.add_argument("--workers", type=int, default=DEFAULT_LOCAL_WORKERS,
                       help="local worker processes (default %(default)s)")
    parser.add_argument("--letters", help="rows and columns to take, in order (e.g. ACGT)")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT_SECONDS,
                        help="seconds to wait for the cluster and for each result")
    args = parser.parse_args(argv)

    paths = matrix_files(args.directory)
    if args.scheduler:
        with Client(args.scheduler, timeout=args.timeout) as client:
            rows = lambdas(client, paths, args.letters, args.timeout)
    else:
        with local_cluster(args.workers, args.timeout) as cluster, \
                Client(cluster, timeout=args.timeout) as client:
            rows = lambdas(client, paths, args.letters, args.timeout)
    for name, status, lambda_, message in rows:
        print("%s\t%s\t%r\t%s" % (name, status, lambda_, message))
    return 0


if __name__ == "__main__":
    sys.exit(main())
