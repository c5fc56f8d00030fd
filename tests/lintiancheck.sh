#!/usr/bin/env bash
# Lintian on the packages packagecheck.sh built, pedantic and with every tag
# shown: an error or a warning fails, and so does any tag about hardening.
#   lintiancheck.sh PACKAGE_DIR
set -euo pipefail
report=$(lintian --pedantic -E -I --fail-on none "$1"/zarno-export_*.deb "$1"/zarno_*.deb)
[ -z "$report" ] || echo "$report"
if grep -E '^[EW]: |hardening' <<<"$report"; then
    echo "lintian found the lines above"
    exit 1
fi
