# Shared by the CI steps: strict mode, the repository root as working
# directory, the job count, and a check for the tools a step needs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Two cores are shared with other jobs.
JOBS=${JOBS:-2}

# require TOOL PACKAGE: fail with a hint when TOOL is not on the PATH.
require() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "$(basename "$0"): needs $1 (Debian package $2; .ci/run installs it)" >&2
    exit 2
  fi
}

# step_done NAME: one line with the step's duration since the script started.
step_done() {
  echo "== $1 passed in $(( SECONDS ))s"
}
