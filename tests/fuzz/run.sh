#!/usr/bin/env bash
# Runs one fuzz driver on its seed corpus and then on mutations of it:
#   run.sh [--fresh] DRIVER SEED_DIR WORK_DIR [-runs=N | -max_total_time=S] [more engine flags]
# New interesting inputs go to WORK_DIR/corpus (the seeds in the repository are
# only read); --fresh empties it first, so that a CI run sees only the seeds.
# A crashing input is written to WORK_DIR/crash-* and the run fails.
set -euo pipefail
fresh=0
if [ "${1:-}" = --fresh ]; then fresh=1; shift; fi
driver=$1 seeds=$2 work=$3
shift 3
if [ $fresh -eq 1 ]; then rm -rf "$work"; fi
mkdir -p "$work/corpus"
# Fixed seed: a CI failure replays exactly. The length bound admits the
# deepest nesting the parsers accept (regression inputs of the corpus).
exec "$driver" -seed=1 -max_len=8192 -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
  -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds"
