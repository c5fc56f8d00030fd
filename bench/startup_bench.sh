#!/usr/bin/env bash
# Start-up for scripts: zarno-export against Debian's sqlite3 shell (-json) on
# a 10-row query of the demo database, alternating A B A B, timed to the
# microsecond (bash's EPOCHREALTIME; /usr/bin/time's hundredths cannot tell
# 8 ms from 12). Reports the median of the per-pair ratios and each side's
# median time, in the C locale and, for zarno-export, in a regional one.
#
#   bench/startup_bench.sh [BUILD_DIR]     (default: build; ROUNDS=20 pairs)
#   EXPORTER=/other/zarno-export bench/startup_bench.sh   (another build, e.g. main's)
#
# The goal (issue 21): the median ratio at most 2.5.
set -euo pipefail
build=${1:-build}
exporter=$(realpath "${EXPORTER:-$build/bin/zarno-export}")
demo=$(realpath "$build/bin/demo.sqlite")
rounds=${ROUNDS:-20}
query="SELECT * FROM customers LIMIT 10"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# elapsed COMMAND... -> milliseconds, output thrown away
elapsed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.3f\n", (e - s) * 1000}'
}

# pairs LABEL LOCALE
pairs() {
    local label=$1 locale=$2 round a b
    : >"$work/ratios"
    : >"$work/a"
    : >"$work/b"
    # One of each first, so that both run from a warm page cache.
    env LC_ALL="$locale" "$exporter" -d "$demo" -s "$query" -o - >/dev/null
    sqlite3 -json "$demo" "$query" >/dev/null
    for ((round = 0; round < rounds; ++round)); do
        a=$(elapsed env LC_ALL="$locale" "$exporter" -d "$demo" -s "$query" -o -)
        b=$(elapsed env LC_ALL=C.UTF-8 sqlite3 -json "$demo" "$query")
        echo "$a" >>"$work/a"
        echo "$b" >>"$work/b"
        awk -v a="$a" -v b="$b" 'BEGIN {print a / b}' >>"$work/ratios"
    done
    printf '%s: zarno-export %s ms, sqlite3 -json %s ms (medians of %d); median ratio %s\n' \
        "$label" "$(median <"$work/a")" "$(median <"$work/b")" "$rounds" \
        "$(median <"$work/ratios")"
}

pairs "10 rows, C.UTF-8" C.UTF-8
pairs "10 rows, de_DE.UTF-8" de_DE.UTF-8
