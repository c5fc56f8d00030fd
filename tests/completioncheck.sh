#!/usr/bin/env bash
# zarno-export's bash completion, loaded by bash-completion as an
# interactive shell would: options after "-", formats after --format, and
# only fitting files after -o.
#   completioncheck.sh COMPLETION_FILE
set -euo pipefail
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch data.json data.csv notes.txt
mkdir folder

complete_line() { # prints the candidates for the words given, the last being completed
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$0"
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _zarno_export zarno-export "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' "$completion" "$@"
}
expect() { # expect WANTED WORDS...
    local wanted=$1
    shift
    local got
    got=$(complete_line "$@" | tr '\n' ' ')
    [ "$got" = "$wanted" ] || { echo "for '$*': wanted '$wanted', got '$got'"; exit 1; }
}
expect "--field-names --format " zarno-export --f
expect "js json " zarno-export --format js
expect "csv " zarno-export --format c
expect "data.csv data.json folder " zarno-export -o ''
expect "notes.txt " zarno-export --sql-file no
expect "--quiet " zarno-export --q
echo "completion works"
