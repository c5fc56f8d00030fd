#!/usr/bin/env bash
# Builds the Debian package into PACKAGE_DIR and checks what it holds: the
# dependencies dpkg-shlibdeps computed, and programs that run from the
# unpacked tree on the packaged demo database.
#   packagecheck.sh BUILD_DIR PACKAGE_DIR
set -euo pipefail
build=$1
packages=$2
rm -rf "$packages"
mkdir -p "$packages"
"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$packages" >/dev/null
deb=$(ls "$packages"/zarno_*.deb)
echo "built $deb"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for package in libqt6core6 libqt6gui6 libqt6widgets6 libpq5 libsqlite3-0 qt6-qpa-plugins; do
    case ", $depends," in
    *", $package "* | *", $package,"*) ;;
    *) echo "the package does not depend on $package"; exit 1 ;;
    esac
done

root="$packages/root"
dpkg-deb --extract "$deb" "$root"
out=$("$root/usr/bin/zarno-export" --sql "SELECT count(*) AS n FROM products" --output -)
case $out in
*'record0[0] = "'[1-9]*) ;;
*) echo "the packaged exporter gave:"; echo "$out"; exit 1 ;;
esac
for program in zarno zarno-export; do
    if readelf --section-headers "$root/usr/bin/$program" | grep -q '\.symtab'; then
        echo "the packaged $program is not stripped"
        exit 1
    fi
done
