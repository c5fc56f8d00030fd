#!/usr/bin/env bash
# Installs the build into a fresh prefix (with a space in its name, as a
# user's folder may have) and runs the installed programs there: they must
# find their data relative to themselves, nothing from the build folder.
#   installcheck.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/my prefix"

"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >/dev/null

expected=(
    bin/zarno
    bin/zarno-export
    share/zarno/demo.sqlite
    share/applications/org.zarno.zarno.desktop
    share/metainfo/org.zarno.zarno.metainfo.xml
    share/icons/hicolor/scalable/apps/zarno.svg
    share/icons/hicolor/16x16/apps/zarno.png
    share/icons/hicolor/32x32/apps/zarno.png
    share/icons/hicolor/48x48/apps/zarno.png
    share/icons/hicolor/64x64/apps/zarno.png
    share/icons/hicolor/128x128/apps/zarno.png
    share/icons/hicolor/256x256/apps/zarno.png
    share/man/man1/zarno.1.gz
    share/man/man1/zarno-export.1.gz
    share/doc/zarno/copyright
    share/doc/zarno/changelog.gz
    share/bash-completion/completions/zarno-export
)
for file in "${expected[@]}"; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) <(echo "$installed"))
[ -z "$unexpected" ] || { echo "installed but not expected:"; echo "$unexpected"; exit 1; }

# The installed exporter on the installed demo database.
out=$("$prefix/bin/zarno-export" --sql "SELECT count(*) AS n FROM customers" --output -)
case $out in
*'record0[0] = "100";'*) ;;
*) echo "unexpected export of the installed demo database:"; echo "$out"; exit 1 ;;
esac

# It read the installed copy: without it the export fails.
mv "$prefix/share/zarno/demo.sqlite" "$work/demo.sqlite"
if "$prefix/bin/zarno-export" --sql "SELECT 1" --output - >/dev/null 2>&1; then
    echo "zarno-export found a demo database outside its installed tree"
    exit 1
fi
mv "$work/demo.sqlite" "$prefix/share/zarno/demo.sqlite"

# Both programs answer --version and --help without a display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/zarno" --version)" = "zarno 1.0" ] ||
    { echo "zarno --version is wrong"; exit 1; }
[ "$("$prefix/bin/zarno-export" --version)" = "zarno-export 1.0" ] ||
    { echo "zarno-export --version is wrong"; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/zarno" --help | grep -q 'DATABASE | FILE.sql' ||
    { echo "zarno --help does not show the argument"; exit 1; }

# The installed man pages are found by man through the prefix.
MANPATH="$prefix/share/man" man -w zarno-export | grep -q "zarno-export.1.gz" ||
    { echo "man does not find the installed zarno-export page"; exit 1; }
echo "installed and ran under $prefix"
