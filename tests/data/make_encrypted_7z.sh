#!/bin/sh
# Writes encrypted-headers.7z beside itself: a 7z archive whose entries and
# list of entries are both encrypted (password "secret"). Needs p7zip-full.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'secret@seven.example\n' >"$work/s.txt"
(cd "$work" && 7z a -mhe=on -psecret archive.7z s.txt >/dev/null)
cp "$work/archive.7z" "$here/encrypted-headers.7z"
