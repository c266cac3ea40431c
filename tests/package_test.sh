#!/usr/bin/env bash
# Builds the Debian package and checks its control fields and file list, the
# desktop and AppStream metadata, the manual pages and the shell completion.
set -u
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

version=$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$build/generated/core/base/Version.h")
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1)
check "cpack builds the package" 0 $?
deb=$work/out/vorlix_${version}_amd64.deb
check "package file name" 1 "$(ls "$deb" 2>/dev/null | wc -l)"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package" vorlix "$(field Package)"
check "Version" "$version" "$(field Version)"
check "Architecture" amd64 "$(field Architecture)"
check "Recommends" bash-completion "$(field Recommends)"
depends=$(field Depends)
for library in libqt6widgets6 libqt6svg6 qt6-translations-l10n poppler-utils libpoppler-glib8 libarchive13 libxml2 libstdc++6 libc6; do
    check "Depends names $library" 1 "$(grep -c "$library" <<<"$depends")"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | LC_ALL=C sort >"$work/files"
expected="usr/bin/vorlix
usr/bin/vorlix-cli
usr/lib/vorlix/vorlix-deep-read.so
usr/lib/vorlix/vorlix-pdf-text
usr/share/applications/io.github.vorlix.Vorlix.desktop
usr/share/bash-completion/completions/vorlix-cli
usr/share/doc/vorlix/README.md
usr/share/doc/vorlix/copyright
usr/share/doc/vorlix/index.html
usr/share/icons/hicolor/48x48/apps/vorlix.png
usr/share/icons/hicolor/scalable/apps/vorlix.svg
usr/share/man/man1/vorlix-cli.1.gz
usr/share/man/man1/vorlix.1.gz
usr/share/metainfo/io.github.vorlix.Vorlix.metainfo.xml
usr/share/vorlix/slurm/vorlix-slurm
usr/share/zsh/vendor-completions/_vorlix-cli"
check "file list" "$expected" "$(cat "$work/files")"
check "the Slurm job script is a program" "-rwxr-xr-x" \
    "$(dpkg-deb -c "$deb" | awk '$6 ~ /vorlix-slurm$/ {print $1}')"

dpkg-deb -x "$deb" "$work/root"
check "packaged vorlix-cli runs" "vorlix-cli $version" "$("$work/root/usr/bin/vorlix-cli" --version)"
python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').writestr('inner.txt', 'zip@packed.example')" "$work/a.zip"
check "packaged vorlix-cli loads its deep-read module" zip@packed.example \
    "$("$work/root/usr/bin/vorlix-cli" -q --deep "$work/a.zip" 2>&1)"

desktop-file-validate "$work/root/usr/share/applications/io.github.vorlix.Vorlix.desktop" >"$work/desktop.log" 2>&1
check "desktop entry validates" "0:" "$?:$(cat "$work/desktop.log")"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.vorlix.Vorlix.metainfo.xml" >"$work/appstream.log" 2>&1
check "AppStream metadata validates" 0 $?

for page in vorlix-cli.1 vorlix.1; do
    zcat "$work/root/usr/share/man/man1/$page.gz" >"$work/$page"
    # As man(1) renders it: UTF-8 text through preconv (-k).
    check "manual page $page renders without warnings" "" "$(groff -k -ww -man -Tutf8 -z "$work/$page" 2>&1)"
done
check "manual page names every option" 0 "$(for o in --bad --separator --output --quiet --deep --bad-output --files-from --null --list-files --merge --help --version; do
    grep -q -- "$o" "$work/vorlix-cli.1" || echo "$o"; done | wc -l)"

completion() { # words... : what bash completes the last word to
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vorlix_cli; echo "${COMPREPLY[*]}"' \
        _ "$source_dir/resources/completion/vorlix-cli.bash" "$@"
}
check "completion of --" "--bad --bad-output --separator --output --quiet --deep --format --exclude --ignore-case --jobs --files-from --null --list-files --merge --help --version" "$(completion vorlix-cli --)"
check "completion of --s" "--separator" "$(completion vorlix-cli --s)"

report
