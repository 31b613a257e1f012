"""The Dask example on a two-worker local cluster (127.0.0.1): the lambdas
it gathers are those of the binding's own solve, bit for bit and in the
order of the files, and a bad file is reported in its place. Bounded in
time: the cluster, every result and the command run have timeouts, and the
cluster is closed at the end of the class."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lambdas_on_dask  # noqa: E402
import score_lambda  # noqa: E402
from dask.distributed import Client  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MATRICES = os.path.join(REPO, "data", "matrices")
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lambdas_on_dask.py")
# Seconds allowed for the cluster to start, for each result, and for a run
# of the command.
TIMEOUT = 60
WORKERS = 2


def solved_here(path, letters=None):
    """What solve_file gives, computed in this process."""
    return lambdas_on_dask.solve_file(path, letters)


class LocalClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = lambdas_on_dask.local_cluster(WORKERS, TIMEOUT)
        cls.client = Client(cls.cluster, timeout=TIMEOUT)
        cls.client.wait_for_workers(WORKERS, timeout=TIMEOUT)
        cls.scratch = tempfile.mkdtemp(prefix="score_lambda_dask_")

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_two_workers_on_loopback(self):
        workers = self.client.scheduler_info()["workers"]
        self.assertEqual(len(workers), WORKERS)
        for address in workers:
            self.assertTrue(address.startswith("tcp://127.0.0.1:"), address)

    def test_bundled_matrices_as_solved_here(self):
        paths = lambdas_on_dask.matrix_files(MATRICES)
        self.assertGreaterEqual(len(paths), 5)
        got = lambdas_on_dask.lambdas(self.client, paths, timeout=TIMEOUT)
        want = [solved_here(p) for p in paths]
        self.assertEqual([g[0] for g in got], [os.path.basename(p) for p in paths])
        for g, w in zip(got, want):
            # repr of a double is exact: equal text, equal bits.
            self.assertEqual((g[0], g[1], repr(g[2]), g[3]), (w[0], w[1], repr(w[2]), w[3]))
        statuses = {g[1] for g in got}
        self.assertIn("OK", statuses)
        self.assertTrue(statuses - {"OK"}, "every bundled matrix solved: no other outcome seen")

    def test_letters_and_a_bad_file_keep_their_place(self):
        cases = [  # (file name, contents, expected status)
            ("a_dna", "  A  C  G  T\nA 5 -4 -4 -4\nC -4 5 -4 -4\nG -4 -4 5 -4\nT -4 -4 -4 5\n",
             "OK"),
            ("b_not_a_number", "  A  C  G  T\nA 5 -4 -4 x\nC -4 5 -4 -4\nG -4 -4 5 -4\n"
             "T -4 -4 -4 5\n", "ERROR"),
            ("c_missing_letter", "  A  C\nA 1 -1\nC -1 1\n", "ERROR"),
            ("d_rejected", "  A  C  G  T\nA 1 1 1 1\nC 1 1 1 1\nG 1 1 1 1\nT 1 1 1 1\n",
             "REJECTED"),
        ]
        folder = os.path.join(self.scratch, "mixed")
        os.mkdir(folder)
        for name, text, _ in cases:
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        paths = lambdas_on_dask.matrix_files(folder)
        got = lambdas_on_dask.lambdas(self.client, paths, letters="ACGT", timeout=TIMEOUT)
        self.assertEqual([(g[0], g[1]) for g in got], [(c[0], c[2]) for c in cases])
        self.assertIn("not a number", got[1][3])
        self.assertEqual(repr(got[0][2]), repr(solved_here(paths[0], "ACGT")[2]))

    def test_messages_name_the_files_letters(self):
        # PAM250's roots are refused for a negative probability of letter A.
        got = lambdas_on_dask.lambdas(self.client, [os.path.join(MATRICES, "PAM250")],
                                      timeout=TIMEOUT)
        self.assertIn("q[A] = ", got[0][3])


class CommandTest(unittest.TestCase):
    def test_prints_one_line_per_file_in_order(self):
        run = subprocess.run(
            [sys.executable, SCRIPT, MATRICES, "--workers", str(WORKERS),
             "--timeout", str(TIMEOUT)],
            capture_output=True, text=True, timeout=3 * TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        names = [os.path.basename(p) for p in lambdas_on_dask.matrix_files(MATRICES)]
        self.assertEqual([line.split("\t")[0] for line in lines], names)
        blosum62 = lines[names.index("BLOSUM62")].split("\t")
        want = score_lambda.solve(score_lambda.read_matrix(os.path.join(MATRICES, "BLOSUM62"))[1])
        self.assertEqual(blosum62[1:3], ["OK", repr(want.lambda_)])


if __name__ == "__main__":
    unittest.main()
