"""The ctypes structures have the C compiler's layout of the public header."""

import ctypes
import os
import subprocess
import unittest

from score_lambda import _library, _reading

STRUCTS = {
    "score_lambda_candidate": _library.Candidate,
    "score_lambda_options": _library.Options,
    "score_lambda_config": _library.Config,
    "score_lambda_result": _library.Result,
    "score_lambda_statistics_result": _library.StatisticsResult,
    "score_lambda_matrix": _reading.MatrixStruct,
    "score_lambda_background": _reading.BackgroundStruct,
    "score_lambda_frequencies": _reading.FrequenciesStruct,
    "score_lambda_gapped_config": _library.GappedConfig,
    "score_lambda_gapped_result": _library.GappedResult,
}
CONSTANTS = {
    "SCORE_LAMBDA_MAX_ALPHABET": _library.MAX_ALPHABET,
    "SCORE_LAMBDA_MAX_CANDIDATES": _library.MAX_CANDIDATES,
    "SCORE_LAMBDA_MAX_ZEROS_LISTED": _library.MAX_ZEROS_LISTED,
}


def ctypes_name(field):
    return "lambda_" if field == "lambda" else field


@unittest.skipUnless(os.environ.get("SCORE_LAMBDA_LAYOUT_PROBE"), "no layout probe built")
class LayoutTest(unittest.TestCase):
    def test_fields_sizes_and_constants_match_c(self):
        probe = subprocess.run([os.environ["SCORE_LAMBDA_LAYOUT_PROBE"]], check=True,
                               capture_output=True, text=True).stdout
        seen = 0
        for line in probe.splitlines():
            name, *numbers = line.split()
            numbers = [int(x) for x in numbers]
            with self.subTest(name=name):
                if name in CONSTANTS:
                    self.assertEqual(CONSTANTS[name], numbers[0])
                elif name in STRUCTS:
                    self.assertEqual(ctypes.sizeof(STRUCTS[name]), numbers[0])
                else:
                    struct, field = name.split(".")
                    descriptor = getattr(STRUCTS[struct], ctypes_name(field))
                    self.assertEqual((descriptor.offset, descriptor.size), tuple(numbers))
                seen += 1
        fields = sum(len(s._fields_) for s in STRUCTS.values())
        self.assertEqual(seen, fields + len(STRUCTS) + len(CONSTANTS))


if __name__ == "__main__":
    unittest.main()
