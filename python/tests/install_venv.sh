#!/usr/bin/env bash
# The package installs as users install it, offline, and finds the library
# where it should, with no SCORE_LAMBDA_LIBRARY set:
#   1. pip wheel in a plain virtual environment: a wheel tagged for this
#      platform that carries the shared object;
#   2. that wheel installed into a fresh plain virtual environment;
#   3. pip install of the source directory, without build isolation;
#   4. a package without its library: the error names only what was there;
#   5. cmake --install of the build and of its python component into a
#      prefix: the package there finds the installed library by itself.
#
#   install_venv.sh BUILD_DIR SOURCE_DIR WORK_DIR LIBRARY PYTHON_DIR PYTHON...
#
# PYTHON... are interpreters to try; the first with venv and ensurepip is
# used. Exit 77 (skipped) when none has them.
set -euo pipefail
build=$1 source=$2 work=$3 library=$4 python_dir=$5
shift 5
unset SCORE_LAMBDA_LIBRARY
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1

python=""
for candidate in "$@"; do
  if "$candidate" -c "import venv, ensurepip" 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "no python3 with venv and ensurepip among: $*"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
# The backend builds the library here; the source install reuses the build.
export SCORE_LAMBDA_WHEEL_BUILD_DIR=$work/library-build
before=$(ls -a "$source/python")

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

# package_dir VENV: the directory of the score_lambda package VENV imports.
package_dir() {
  "$1/bin/python" -c "import os, score_lambda; print(os.path.dirname(score_lambda.__file__))"
}

echo "pip wheel in a plain virtual environment:"
"$python" -m venv "$work/build-venv"
"$work/build-venv/bin/pip" wheel --quiet --no-deps -w "$work/dist" "$source/python"
wheel=$(ls "$work/dist")
echo "$wheel"
case "$wheel" in score_lambda-*-py3-none-linux_x86_64.whl) ;;
  *) echo "wheel not tagged py3-none-linux_x86_64"; exit 1;; esac

# Its RECORD lists every member with its hash and size, and nothing lies
# outside the package and its dist-info.
"$python" - "$work/dist/$wheel" <<'PY'
import base64, hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel:
    names = wheel.namelist()
    record = [line.split(",") for line in
              wheel.read([n for n in names if n.endswith(".dist-info/RECORD")][0]).decode().split()]
    listed = {name for name, _, _ in record}
    assert listed == set(names), sorted(listed ^ set(names))
    for name, digest, size in record:
        if name.endswith("RECORD"):
            continue
        data = wheel.read(name)
        want = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert (digest, int(size)) == (want, len(data)), name
    assert all(n.startswith(("score_lambda/", "score_lambda-")) for n in names), names
    assert "score_lambda/libscore_lambda.so.1" in names, names
    # The library carries its own tables; the package is its Python files and the library.
    assert all(n.endswith((".py", "libscore_lambda.so.1")) for n in names
               if n.startswith("score_lambda/")), names
    print("%d members, RECORD complete" % len(names))
PY

echo "the wheel installed into a fresh plain virtual environment:"
"$python" -m venv "$work/venv"
"$work/venv/bin/pip" install --quiet "$work/dist/$wheel"
site=$(package_dir "$work/venv")
case "$site" in "$work/venv/"*) ;; *) echo "package imported from $site, not the environment"; exit 1;; esac
out=$(check "$work/venv/bin/python")
echo "$out"
case "$out" in *" $site/libscore_lambda.so.1") ;; *) echo "not the library in the wheel"; exit 1;; esac

echo "pip install of the source directory:"
"$python" -m venv "$work/source-venv"
"$work/source-venv/bin/pip" install --quiet --no-build-isolation "$source/python"
site=$(package_dir "$work/source-venv")
out=$(check "$work/source-venv/bin/python")
echo "$out"
case "$out" in *" $site/libscore_lambda.so.1") ;; *) echo "not the library installed with it"; exit 1;; esac
[ "$(ls -a "$source/python")" = "$before" ] || { echo "the build left files in $source/python"; exit 1; }

echo "a package without its library:"
rm "$site/libscore_lambda.so.1"
if error=$(cd "$work" && LD_LIBRARY_PATH= "$work/source-venv/bin/python" -c \
      "import score_lambda; score_lambda.solve([[1, -1], [-1, 1]])" 2>&1); then
  echo "(a libscore_lambda.so.1 is on the loader path; not checked)"
else
  echo "$error" | tail -1
  expected="OSError: libscore_lambda not found: the package carries none ($site); the loader path: "
  case "$(echo "$error" | tail -1)" in "$expected"*"; set SCORE_LAMBDA_LIBRARY to the library's path") ;;
    *) echo "not the expected error"; exit 1;; esac
fi

echo "cmake --install with the python component:"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake --install "$build" --prefix "$work/prefix" --component python >/dev/null
out=$(export PYTHONPATH="$work/prefix/$python_dir"; check "$python")
echo "$out"
case "$out" in *" $work/prefix/$python_dir/score_lambda/libscore_lambda.so.1") ;;
  *) echo "not the installed library, through the link beside the package"; exit 1;; esac
