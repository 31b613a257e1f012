# Sourced by the scripts that set single-thread copies of a benchmark side
# by side (batch_processes.sh, gapped_processes.sh).
#
# alone_and_together COPIES COMMAND...: sets `alone` to what COMMAND prints
# when it runs alone, then `together` to what COPIES copies of it print when
# they run at once as separate processes (so nothing is shared but the
# chip), one copy's output after another, separated by spaces.
alone_and_together() {
  local copies=$1
  shift
  local out copy pid
  local pids=()
  out=$(mktemp -d)
  alone=$("$@")
  for copy in $(seq "$copies"); do
    "$@" >"$out/$copy" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  together=$(cat "$out"/* | tr '\n' ' ')
  rm -rf "$out"
}
