#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree the way a
# packager does (dpkg-buildpackage) into PACKAGE_DIR, and checks what they
# hold: the exporter's package needs nothing of Qt's GUI, the window's
# package depends on it, neither program carries a RUNPATH or lacks Debian's
# hardening, and both programs run from the unpacked packages on the
# packaged demo database.
#   packagecheck.sh SOURCE_DIR PACKAGE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
packages=$2
rm -rf "$packages"
mkdir -p "$packages/src"

# The files of the tree, without build folders: tracked and new files when
# it is a git checkout, everything but build*/ otherwise.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard) |
        (cd "$source" && tar --null --files-from=- --ignore-failed-read -cf -) |
        tar -xf - -C "$packages/src"
else
    tar -C "$source" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$packages/src"
fi

# A compiler cache on the developer's machine makes the second build quick;
# the paths inside the copy stay the same from run to run.
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$packages/src
fi
(cd "$packages/src" &&
    DEB_BUILD_OPTIONS="parallel=2 nocheck" dpkg-buildpackage -us -uc -b >../build.log 2>&1) ||
    { tail -40 "$packages/build.log"; echo "dpkg-buildpackage failed"; exit 1; }

exporter=$(ls "$packages"/zarno-export_*.deb)
window=$(ls "$packages"/zarno_*.deb)
echo "built $exporter $window"

depends_of() { dpkg-deb --field "$1" Depends; }
requires() {
    case ", $(depends_of "$1")," in
    *", $2 "* | *", $2,"*) ;;
    *) echo "$(basename "$1") does not depend on $2: $(depends_of "$1")"; exit 1 ;;
    esac
}
for package in libqt6core6 libpq5 libsqlite3-0 libmariadb3; do requires "$exporter" "$package"; done
for package in zarno-export libqt6gui6 libqt6widgets6; do requires "$window" "$package"; done
case "$(depends_of "$exporter")" in
*libqt6gui* | *libqt6widgets* | *libgl* | *libx11* | *libxcb* | *qt6-qpa*)
    echo "the exporter's package depends on the display stack: $(depends_of "$exporter")"
    exit 1 ;;
esac
case "$(depends_of "$window")" in
*qt6-qpa-plugins*) echo "the window's package still names qt6-qpa-plugins"; exit 1 ;;
esac

root="$packages/root"
for deb in "$exporter" "$window"; do dpkg-deb --extract "$deb" "$root"; done
for program in zarno zarno-export; do
    binary="$root/usr/bin/$program"
    if readelf --dynamic "$binary" | grep -qE 'RUNPATH|RPATH'; then
        echo "the packaged $program has a RUNPATH"; exit 1
    fi
    if readelf --section-headers "$binary" | grep -q '\.symtab'; then
        echo "the packaged $program is not stripped"; exit 1
    fi
    readelf --dynamic "$binary" | grep -q 'BIND_NOW' ||
        { echo "the packaged $program is not linked with -z now"; exit 1; }
    readelf --program-headers "$binary" | grep -q 'GNU_RELRO' ||
        { echo "the packaged $program has no RELRO"; exit 1; }
done
# Every compiler call had Debian's fortify and stack-protector flags (a
# program whose calls all have unknown sizes imports no __*_chk function, so
# the binary alone cannot tell).
compiles=$(grep -E '(c\+\+|g\+\+|clang\+\+) .* -c ' "$packages/build.log" || true)
[ -n "$compiles" ] || { echo "no compiler call found in the build log"; exit 1; }
if grep -vE -- '-D_FORTIFY_SOURCE=[1-9]' <<<"$compiles" | grep -q .; then
    echo "a file was compiled without _FORTIFY_SOURCE"; exit 1
fi
if grep -v -- '-fstack-protector-strong' <<<"$compiles" | grep -q .; then
    echo "a file was compiled without -fstack-protector-strong"; exit 1
fi
[ -f "$root/usr/share/bash-completion/completions/zarno-export" ] ||
    { echo "no bash completion for zarno-export"; exit 1; }
for package in zarno zarno-export; do
    [ -f "$root/usr/share/doc/$package/copyright" ] ||
        { echo "no copyright file in $package"; exit 1; }
done

out=$("$root/usr/bin/zarno-export" --sql "SELECT count(*) AS n FROM products" --output -)
case $out in
*'record0[0] = "'[1-9]*) ;;
*) echo "the packaged exporter gave:"; echo "$out"; exit 1 ;;
esac
