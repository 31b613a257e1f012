"""The package's build backend (PEP 517): builds libscore_lambda.so with
CMake from the source tree this directory belongs to and writes a wheel that
carries it beside the Python files.

It needs nothing but the standard library, cmake and a C++ compiler, so that
`pip install ./python` and `pip wheel ./python` work offline, with or
without build isolation. The wheel's tag is py3-none-PLATFORM: the Python
files run on any Python 3, the shared object only on the platform it was
built for (linux_x86_64 on x86-64 Linux).

Settings from the environment:
  SCORE_LAMBDA_WHEEL_BUILD_DIR  CMake build directory to build the library
                                in and keep (default: a temporary one)
  CMAKE_BUILD_PARALLEL_LEVEL    compile jobs (default: the machine's cores)
"""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "score_lambda"
SUMMARY = "The scale factor lambda of a substitution score matrix (ctypes binding)"
REQUIRES_PYTHON = ">=3.8"
# The library's file in the package: its SONAME, which _library.py looks for.
LIBRARY_IN_PACKAGE = "libscore_lambda.so.1"
# A fixed time stamp for every member, so that a rebuild gives the same zip.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)

_HERE = os.path.dirname(os.path.abspath(__file__))
_PYTHON_DIR = os.path.dirname(_HERE)
_SOURCE_DIR = os.path.dirname(_PYTHON_DIR)
_PACKAGE_DIR = os.path.join(_PYTHON_DIR, NAME)


def _version():
    """The package's version, as _version.py states it."""
    with open(os.path.join(_PACKAGE_DIR, "_version.py"), encoding="utf-8") as f:
        match = re.search(r'^__version__ = "([0-9.]+)"', f.read(), re.M)
    if not match:
        raise RuntimeError("no __version__ in %s" % os.path.join(_PACKAGE_DIR, "_version.py"))
    return match.group(1)


def _platform_tag():
    """The platform the shared object is built for, as a wheel tag."""
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


def _dist_info():
    return "%s-%s.dist-info" % (NAME, _version())


def _metadata_files():
    """(name, bytes) of the dist-info files other than RECORD."""
    metadata = ("Metadata-Version: 2.1\nName: %s\nVersion: %s\nSummary: %s\n"
                "Requires-Python: %s\n" % (NAME, _version(), SUMMARY, REQUIRES_PYTHON))
    wheel = ("Wheel-Version: 1.0\nGenerator: score_lambda_backend\nRoot-Is-Purelib: false\n"
             "Tag: py3-none-%s\n" % _platform_tag())
    return [("METADATA", metadata.encode()), ("WHEEL", wheel.encode())]


def _build_library(build_dir):
    """Configures and builds the library alone in build_dir; returns the
    path of the shared object. Raises RuntimeError when the source tree is
    not there or CMake fails."""
    if not os.path.exists(os.path.join(_SOURCE_DIR, "CMakeLists.txt")):
        raise RuntimeError("the package builds its library from the source tree it sits in "
                           "(python/ of score_lambda); no CMakeLists.txt in %s" % _SOURCE_DIR)
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("building the package needs cmake on the PATH")
    configure = [cmake, "-S", _SOURCE_DIR, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DSCORE_LAMBDA_TESTS=OFF", "-DSCORE_LAMBDA_EXAMPLES=OFF",
                 "-DSCORE_LAMBDA_BENCH=OFF", "-DSCORE_LAMBDA_TOOL=OFF"]
    build = [cmake, "--build", build_dir, "--target", "score_lambda", "--parallel",
             os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))]
    for command in (configure, build):
        print(" ".join(command), file=sys.stderr, flush=True)
        if subprocess.call(command, stdout=sys.stderr) != 0:
            raise RuntimeError("building libscore_lambda failed: %s" % " ".join(command))
    library = os.path.realpath(os.path.join(build_dir, "libscore_lambda.so"))
    if not os.path.isfile(library):
        raise RuntimeError("cmake built no %s" % os.path.join(build_dir, "libscore_lambda.so"))
    return library


def _package_files():
    """(path in the wheel, file on disk) of the package's Python files."""
    files = []
    for directory, subdirs, names in os.walk(_PACKAGE_DIR):
        subdirs[:] = sorted(d for d in subdirs if d != "__pycache__")
        for name in sorted(names):
            if name.endswith((".pyc", ".so")) or ".so." in name:
                continue
            path = os.path.join(directory, name)
            files.append((os.path.relpath(path, _PYTHON_DIR).replace(os.sep, "/"), path))
    return files


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (name, digest, len(data))


def _write_wheel(path, members):
    """Writes the wheel at `path`: members is a list of (name, bytes, mode);
    the RECORD is added last."""
    record = ""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, mode in members:
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
            record += _record_line(name, data)
        name = _dist_info() + "/RECORD"
        record += name + ",,\n"
        info = zipfile.ZipInfo(name, ZIP_TIME)
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        wheel.writestr(info, record)


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    directory = os.path.join(metadata_directory, _dist_info())
    os.makedirs(directory, exist_ok=True)
    for name, data in _metadata_files():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return _dist_info()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    """Builds the library, then the wheel in wheel_directory; returns its
    file name."""
    kept = os.environ.get("SCORE_LAMBDA_WHEEL_BUILD_DIR")
    temporary = None if kept else tempfile.mkdtemp(prefix="score_lambda-wheel-")
    try:
        library = _build_library(os.path.abspath(kept) if kept else temporary)
        members = []
        for name, path in _package_files():
            with open(path, "rb") as f:
                members.append((name, f.read(), 0o644))
        with open(library, "rb") as f:
            members.append(("%s/%s" % (NAME, LIBRARY_IN_PACKAGE), f.read(), 0o755))
        for name, data in _metadata_files():
            members.append(("%s/%s" % (_dist_info(), name), data, 0o644))
        filename = "%s-%s-py3-none-%s.whl" % (NAME, _version(), _platform_tag())
        os.makedirs(wheel_directory, exist_ok=True)
        _write_wheel(os.path.join(wheel_directory, filename), members)
        return filename
    finally:
        if temporary is not None:
            shutil.rmtree(temporary, ignore_errors=True)
