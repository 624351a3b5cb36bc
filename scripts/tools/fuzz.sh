#!/usr/bin/env bash
# Fuzzes the text entry points under ASan and UBSan for as long as asked:
#   scripts/tools/fuzz.sh [SECONDS] [DRIVER ...]     (default 300 s each, every driver)
#   FUZZ_JOBS=3 scripts/tools/fuzz.sh 600            (drivers side by side)
# Drivers are tests/fuzz/<name>_fuzz.cpp; name them without the suffix
# (smiles, smarts, ...). Interesting inputs accumulate between runs in
# build-sanitize/fuzz-work/<name>/corpus. A fault stops that driver and leaves
# its input in build-sanitize/fuzz-work/<name>/crash-*: mend it, add a unit test
# for it, and copy the input into tests/fuzz/corpus/<name>/ so every CI run
# replays it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${SANITIZE_BUILD:-build-sanitize}
seconds=${1:-300}
shift || true
[[ $seconds =~ ^[0-9]+$ ]] || { echo "fuzz.sh: SECONDS must be a whole number, got '$seconds'" >&2; exit 2; }

available=()
for f in tests/fuzz/*_fuzz.cpp; do
  n=${f##*/}
  available+=("${n%_fuzz.cpp}")
done
drivers=("$@")
[ ${#drivers[@]} -gt 0 ] || drivers=("${available[@]}")
for d in "${drivers[@]}"; do
  [[ " ${available[*]} " == *" $d "* ]] || { echo "fuzz.sh: no driver '$d' (have: ${available[*]})" >&2; exit 2; }
done

make --no-print-directory sanitize-build SANITIZE_BUILD="$build"
status=0
pids=()
for d in "${drivers[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-1}" ]; do wait -n || status=1; done
  echo "fuzz.sh: $d for ${seconds} s"
  tests/fuzz/run.sh "$build/${d}_fuzz" "tests/fuzz/corpus/$d" "$build/fuzz-work/$d" \
    -max_total_time="$seconds" >"$build/fuzz-work-$d.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
for d in "${drivers[@]}"; do
  echo "== $d: $(grep -E '^(stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' "$build/fuzz-work-$d.log" | tr '\n' ' ')"
done
[ $status -eq 0 ] || echo "fuzz.sh: a driver failed; see $build/fuzz-work-<name>.log and $build/fuzz-work/<name>/crash-*" >&2
exit $status
