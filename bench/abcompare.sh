# Sourced by the bench scripts: runs zarno-export (A) and another client (B)
# alternately, A B A B, and reports the median wall-time ratio A / B and each
# one's peak resident memory.
#
# Sourced with the script's arguments, [BUILD_DIR] [ROWS...], it sets $exporter,
# $rows_list, $rounds (ROUNDS, default 5), $query and $work, a scratch folder
# that the caller removes. The caller then sets the arrays cmd_a and cmd_b
# (each command writes its export to standard output, or A to the file named
# by $out_a, which is removed before each of its runs, untimed, as the shell
# empties B's output before B starts) and calls ab_compare.

build=${1:-build}
shift || true
rows_list=("$@")
[ ${#rows_list[@]} -gt 0 ] || rows_list=(1000000 4000000)
exporter=$(realpath "$build/bin/zarno-export")
rounds=${ROUNDS:-5}
query="SELECT id, name, price, weight, created, active FROM items"
work=$(mktemp -d)

measure() { # measure OUT_FILE COMMAND... -> prints "seconds peak_kib"
    local out=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$out"
    cat "$work/time"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

peak_mib() { sort -g "$1" | tail -1 | awk '{printf "%.1f", $1/1024}'; }

# ab_compare LABEL NAME_B
ab_compare() {
    local label=$1 name_b=$2 round at am bt bm
    : >"$work/ratios"
    : >"$work/a_mem"
    : >"$work/b_mem"
    for ((round = 0; round < rounds; ++round)); do
        [ -z "${out_a:-}" ] || rm -f "$out_a"
        read -r at am < <(measure "$work/out.a" "${cmd_a[@]}")
        read -r bt bm < <(measure "$work/out.b" "${cmd_b[@]}")
        echo "$at $bt" | awk '{print $1 / $2}' >>"$work/ratios"
        echo "$am" >>"$work/a_mem"
        echo "$bm" >>"$work/b_mem"
        echo "$label round=$round zarno-export ${at}s ${am}KiB  $name_b ${bt}s ${bm}KiB"
    done
    printf '%s  median wall-time ratio zarno-export / %s: %s\n' "$label" "$name_b" \
        "$(median <"$work/ratios")"
    printf '%s  peak RSS: zarno-export %s MiB, %s %s MiB\n' "$label" "$(peak_mib "$work/a_mem")" \
        "$name_b" "$(peak_mib "$work/b_mem")"
    rm -f "$work/out.a" "$work/out.b"
}
