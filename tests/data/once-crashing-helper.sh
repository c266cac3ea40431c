#!/bin/sh
# Stands in for a PDF helper that crashes the first time it is started (it
# leaves a mark in $VORLIX_TEST_MARK) and serves the files after that.
. "$(dirname "$0")/frames.sh"
if [ ! -e "$VORLIX_TEST_MARK" ]; then
    : >"$VORLIX_TEST_MARK"
    kill -SEGV $$
fi
frame "after@restart.example$nl"
end_of_file 0
exec sleep 600
