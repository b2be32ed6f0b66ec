#!/usr/bin/env bash
# Runs the whole test suite several times while the machine is kept busy with
# CPU and disk load of its own (stress-ng, two workers of each per core), and
# reports every test that failed in at least one round, with its output. A
# test that passes on a quiet machine but fails here waits for a fixed time
# or catches a state by luck.
#   scripts/check-load.sh [-r ROUNDS] [-R CTEST_REGEX] [-b BUILD_DIR]
# GTEST_FILTER narrows the cases inside the chosen programs.
set -euo pipefail

rounds=5
filter=""
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$here/build"
while getopts "r:R:b:" option; do
  case "$option" in
    r) rounds="$OPTARG" ;;
    R) filter="$OPTARG" ;;
    b) build_dir="$OPTARG" ;;
    *) echo "usage: $0 [-r ROUNDS] [-R CTEST_REGEX] [-b BUILD_DIR]" >&2; exit 2 ;;
  esac
done
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: the number of rounds must be a positive whole number" >&2
  exit 2
fi
if [ ! -f "$build_dir/CTestTestfile.cmake" ]; then
  echo "$0: $build_dir holds no built tests; run 'make build' first" >&2
  exit 2
fi
if ! command -v stress-ng >/dev/null 2>&1; then
  echo "$0: stress-ng is missing; run scripts/install-deps.sh" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quillmar-check-load-XXXXXX")"
stress_pid=""
stop_load() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=""
  fi
}
trap 'stop_load; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

cores="$(nproc)"
workers=$((2 * cores))
mkdir -p "$work/stress" "$work/logs"
# The disk workers write small files of their own so the load costs no space.
stress-ng --cpu "$workers" --hdd "$workers" --hdd-bytes 16M --temp-path "$work/stress" \
  --quiet >"$work/stress.log" 2>&1 &
stress_pid=$!
echo "Load: stress-ng with $workers CPU and $workers disk workers on $cores cores"

ctest_arguments=(--test-dir "$build_dir" --output-on-failure -j "$cores")
if [ -n "$filter" ]; then
  ctest_arguments+=(-R "$filter")
fi

failed_rounds=0
for round in $(seq 1 "$rounds"); do
  log="$work/logs/round-$round.log"
  echo "Round $round of $rounds"
  if bash "$here/scripts/test-session.sh" ctest "${ctest_arguments[@]}" >"$log" 2>&1; then
    tail -n 3 "$log" | sed 's/^/  /'
  else
    failed_rounds=$((failed_rounds + 1))
    grep -E 'tests passed|\*\*\*(Failed|Timeout|Exception)|Not Run' "$log" | sed 's/^/  /' || true
  fi
  if ! kill -0 "$stress_pid" 2>/dev/null; then
    echo "$0: stress-ng stopped early:" >&2
    cat "$work/stress.log" >&2
    exit 2
  fi
done
stop_load

if ((failed_rounds == 0)); then
  echo "No test failed in $rounds rounds under load."
  exit 0
fi

# The case a "[  FAILED  ]" line names; a case of a parameterized test is
# followed by ", where GetParam() = ..." instead of its time.
failed_case='function failedCase(   name) { name = $4; sub(/,$/, "", name); return name }'

# Each failed case (or program, when it timed out or crashed before GoogleTest
# named a case) with the rounds it failed in, then its output from each.
echo
echo "Failed in $failed_rounds of $rounds rounds:"
for log in "$work"/logs/round-*.log; do
  round="$(basename "$log" .log)"
  awk -v round="${round#round-}" "$failed_case"'
    /\[  FAILED  \] [^ ]+\.[^ ]+(, where| \()/ { print failedCase() "\tround " round }
    /\*\*\*(Timeout|Exception)/ {
      for (i = 1; i < NF; ++i) if ($i ~ /^#[0-9]+:$/) { print $(i + 1) " (timed out or crashed)\tround " round; break }
    }
  ' "$log"
done | sort | awk -F'\t' '
  { rounds[$1] = rounds[$1] (rounds[$1] == "" ? "" : ", ") $2 }
  END { for (name in rounds) print "  " name ": " rounds[name] }' | sort

for log in "$work"/logs/round-*.log; do
  round="$(basename "$log" .log)"
  # The output ctest shows for the failed programs, from each case that
  # failed back to where it started.
  awk -v round="${round#round-}" "$failed_case"'
    /\[ RUN      \]/ { block = ""; inside = 1 }
    inside { block = block $0 "\n" }
    /\[       OK \]/ { inside = 0 }
    /\[  FAILED  \] [^ ]+\.[^ ]+(, where| \()/ { printf "\n=== %s, round %s\n%s", failedCase(), round, block; inside = 0 }
  ' "$log"
  # A program that timed out or crashed: the end of its output, which names
  # the case it was in.
  awk -v round="${round#round-}" '
    function flush(   i, first) {
      if (!stopped) return
      first = count > 40 ? count - 40 : 0
      for (i = first; i < count; ++i) print tail[i % 40]
      stopped = 0
    }
    /^ *[0-9]+\/[0-9]+ Test +#/ || /tests passed/ { flush() }
    stopped { tail[count++ % 40] = $0 }
    /\*\*\*(Timeout|Exception)/ { printf "\n=== round %s: %s\n", round, $0; stopped = 1; count = 0 }
    END { flush() }
  ' "$log"
done
exit 1
