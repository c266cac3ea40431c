#!/bin/sh
# Stands in for a PDF helper that answers two files, each in pieces cut in
# the middle of a frame's length and of its text; both answers name the
# process, which serves the two files.
. "$(dirname "$0")/frames.sh"
for file in one two; do
    text="$file@piece.example pid $$$nl"
    frame "$text" >"${TMPDIR:-/tmp}/piecemeal.$$"
    head -c 2 "${TMPDIR:-/tmp}/piecemeal.$$"
    sleep 0.05
    tail -c +3 "${TMPDIR:-/tmp}/piecemeal.$$" | head -c 10
    sleep 0.05
    tail -c +13 "${TMPDIR:-/tmp}/piecemeal.$$"
    rm -f "${TMPDIR:-/tmp}/piecemeal.$$"
    end_of_file 0
done
exec sleep 600
