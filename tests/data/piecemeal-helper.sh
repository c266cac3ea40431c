#!/bin/sh
# Stands in for a PDF helper that answers two files, each in pieces cut in
# the middle of a frame's length and of its text; both answers name the
# process, which serves the two files. Each answer waits for its request (a
# byte on descriptor 3), as a helper's does: an answer sent before it was
# asked for could reach the reader with the end of the answer before.
. "$(dirname "$0")/frames.sh"
for file in one two; do
    dd bs=1 count=1 <&3 >/dev/null 2>&1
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
