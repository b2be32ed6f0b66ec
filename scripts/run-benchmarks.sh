#!/usr/bin/env bash
# Runs every benchmark program below a folder, one after the other, so their
# summary lines ("compare ...", "scale ...") come out in one report.
set -euo pipefail
folder="${1:?usage: $0 BENCH_BUILD_FOLDER}"
status=0
while IFS= read -r program; do
  echo "== ${program#"$folder"/}"
  "$program" || status=1
done < <(find "$folder" -type f -executable -name '*_bench' | sort)
exit "$status"
