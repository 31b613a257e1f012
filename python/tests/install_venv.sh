#!/usr/bin/env bash
# The package installs as users install it, and finds the library where it
# should:
#   1. pip install, offline, into a fresh virtual environment with the system
#      site packages; solve with SCORE_LAMBDA_LIBRARY;
#   2. the library copied next to the installed package, found without it;
#   3. cmake --install of the build and of its python component into a
#      prefix: the package there finds the installed library by itself.
#
#   install_venv.sh BUILD_DIR SOURCE_DIR WORK_DIR LIBRARY PYTHON_DIR PYTHON...
#
# PYTHON... are interpreters to try; the first with setuptools and wheel
# (and venv) is used. Exit 77 (skipped) when none has them.
set -euo pipefail
build=$1 source=$2 work=$3 library=$4 python_dir=$5
shift 5

python=""
for candidate in "$@"; do
  if "$candidate" -c "import setuptools, wheel, venv, ensurepip" 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "no python3 with setuptools, wheel and venv among: $*"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
# pip builds in the source directory; build a copy so the tree stays clean
# (links followed: the package's background tables link to data/).
cp -rL "$source/python" "$work/src"
rm -rf "$work/src/build" "$work/src"/*.egg-info "$work/src/tests"

"$python" -m venv --system-site-packages "$work/venv"
venv_python=$work/venv/bin/python
"$venv_python" -m pip install --quiet --no-build-isolation --no-index --no-deps "$work/src"

# check PYTHON: imports the package from outside the source tree, solves a
# matrix that carries its alphabet, finds the bundled background tables, and
# prints where the library came from.
check() {
  (cd "$work" && "$1" - <<'PY'
import score_lambda, score_lambda._library as lib

class Array:  # what solve uses of an alphabet-carrying matrix
    alphabet = "ACGTN"
    def __getitem__(self, key):
        i, j = key
        return -2 if 4 in (i, j) else (5 if i == j else -4)

r = score_lambda.solve(Array())
assert r.ok and r.letters == list("ACGT"), r
assert score_lambda.library_version() == score_lambda.__version__, score_lambda.__version__
identity = [[5 if i == j else -1 for j in range(20)] for i in range(20)]
assert score_lambda.statistics(identity, background="robinson").ok
print("%s %r %s" % (score_lambda.__version__, r.lambda_, lib.library()._name))
PY
  )
}

echo "pip install into a virtual environment:"
SCORE_LAMBDA_LIBRARY=$library check "$venv_python"

site=$("$venv_python" -c "import os, score_lambda; print(os.path.dirname(score_lambda.__file__))")
case "$site" in "$work/venv/"*) ;; *) echo "package imported from $site, not the environment"; exit 1;; esac
cp "$library" "$site/libscore_lambda.so.1"
echo "the library next to the installed package:"
out=$(unset SCORE_LAMBDA_LIBRARY; check "$venv_python")
echo "$out"
case "$out" in *" $site/libscore_lambda.so.1") ;; *) echo "not the copy next to the package"; exit 1;; esac

echo "cmake --install with the python component:"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake --install "$build" --prefix "$work/prefix" --component python >/dev/null
out=$(unset SCORE_LAMBDA_LIBRARY; export PYTHONPATH="$work/prefix/$python_dir"; check "$python")
echo "$out"
case "$out" in *" $work/prefix/$python_dir/score_lambda/libscore_lambda.so.1") ;;
  *) echo "not the installed library, through the link beside the package"; exit 1;; esac
