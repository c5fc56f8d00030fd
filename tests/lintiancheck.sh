#!/usr/bin/env bash
# Lintian on the package packagecheck.sh built: errors fail, warnings are shown.
#   lintiancheck.sh PACKAGE_DIR
set -euo pipefail
deb=$(ls "$1"/zarno_*.deb)
lintian --fail-on error --display-info "$deb"
