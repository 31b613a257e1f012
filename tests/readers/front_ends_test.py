"""The readers' fixture table (fixtures/cases.tsv) through the command-line
tool and the Python package, side by side: each fixture must give both the
same letters and lambda, or the same message, and the ones the table
gives. (readers_test.cpp runs the same table through the C entries.)"""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import score_lambda

TOOL = os.environ.get("SCORE_LAMBDA_TOOL", "score-lambda")
FIXTURES = "fixtures"


def cases():
    """The rows of the table, split at tabs."""
    with open(os.path.join(FIXTURES, "cases.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line.split("\t")


def run_tool(*args):
    done = subprocess.run([TOOL, "--quiet", *args], capture_output=True, text=True,
                          errors="replace", timeout=60)
    return done.returncode, done.stdout, done.stderr


def tool_matrix(path):
    """("ok", letters, lambda, note) or ("error", message) from the tool."""
    status, out, err = run_tool("--all-letters", "--json", path)
    result = json.loads(out)["results"][0]
    if result["status"] == "input_error":
        return ("error", err.removeprefix("score-lambda: ").rstrip("\n"))
    note = err.removeprefix("score-lambda: %s: " % path).rstrip("\n")
    return ("ok", result["letters"], result["lambda"], note)


def python_matrix(path, letters):
    """The same from read_matrix and solve."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            got, rows = score_lambda.read_matrix(path, letters)
        except score_lambda.MatrixFileError as e:
            return ("error", str(e))
    note = "".join(str(w.message).removeprefix(path + ": ") for w in caught)
    labels = list(got) if isinstance(got, str) else got
    solved = score_lambda.solve(rows, letters=labels)
    return ("ok", labels, solved.lambda_ if solved.status == score_lambda.Status.OK else None, note)


def tool_background(given, matrix):
    """("ok", lambda, note) or ("error", message) from the tool."""
    status, out, err = run_tool("--json", "--all-letters", "--background", given, matrix)
    if status == 2:
        return ("error", err.removeprefix("score-lambda: ").rstrip("\n"))
    s = json.loads(out)["results"][0]["statistics"]
    return ("ok", s["lambda"], s.get("note", ""))


def python_background(given, rows, letters):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            r = score_lambda.statistics(rows, background=given, letters=letters)
        except score_lambda.BackgroundError as e:
            return ("error", str(e))
    note = "".join(str(w.message).removeprefix("background %s: " % r.background) for w in caught)
    return ("ok", r.lambda_, note)


def matrix_text(letters):
    """A matrix over `letters`: 5 for a match, -4 else."""
    rows = ["   " + "  ".join(letters)]
    for a in letters:
        rows.append(a + " " + " ".join("5" if a == b else "-4" for b in letters))
    return "\n".join(rows) + "\n"


def shown(answer):
    if answer[0] == "error":
        return answer[1]
    return "  ".join(str(x) for x in answer[1:] if x != "")


class FrontEndsTest(unittest.TestCase):
    def test_the_tool_and_python_agree_with_the_table(self):
        lines = []
        with tempfile.TemporaryDirectory() as tmp:
            for row in cases():
                kind, name = row[0], row[1]
                with self.subTest(kind=kind, file=name):
                    if kind == "matrix":
                        path = os.path.join(FIXTURES, name)
                        letters = None if row[2] == "error" or row[3] == "-" else row[3].split()
                        tool, python = tool_matrix(path), python_matrix(path, letters)
                        if row[2] == "ok":
                            left_out = "" if row[5] == "-" else (
                                ("rows" if len(row[5].split()) > 1 else "row") +
                                " not in the header, left out: " + ", ".join(row[5].split()))
                            self.assertEqual(tool[1], letters)
                            self.assertEqual(tool[3], left_out)
                        else:
                            where = path + (":" + row[3] if row[3] != "0" else "")
                            self.assertEqual(tool, ("error", where + ": " + row[4]))
                    else:
                        letters = row[2].split()
                        mpath = os.path.join(tmp, "".join(letters) + ".mat")
                        with open(mpath, "w") as f:
                            f.write(matrix_text(letters))
                        named = "." not in name
                        given = name if named else os.path.join(FIXTURES, name)
                        rows = score_lambda.read_matrix(mpath, letters)[1]
                        tool = tool_background(given, mpath)
                        python = python_background(given, rows, letters)
                        if row[3] == "ok":
                            self.assertEqual(tool[2], "" if row[5] == "-" else row[5])
                        elif row[3] == "read-error":
                            self.assertEqual(tool, ("error", "--background %s:%s: %s"
                                                    % (given, row[4], row[5])))
                            python = ("error", "--background " + python[1])
                        else:
                            self.assertEqual(tool, ("error", "%s: background %s: %s"
                                                    % (mpath, given, row[4])))
                            python = ("error", python[1].replace("background ",
                                                                 mpath + ": background ", 1))
                    self.assertEqual(python, tool)
                    lines.append("%-20s | tool: %s\n%-20s | python: %s"
                                 % (name, shown(tool), "", shown(python)))
        sys.stderr.write("\n" + "\n".join(lines) + "\n")


if __name__ == "__main__":
    unittest.main()
