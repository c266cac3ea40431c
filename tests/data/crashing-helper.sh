#!/bin/sh
# Stands in for a PDF helper that crashes after some of its output.
. "$(dirname "$0")/frames.sh"
# It answers the request, as the real helper does: a stand-in that crashed
# before the request was sent would be taken for one that never started.
head -c 1 <&3 >/dev/null
frame "partial@crash.example$nl"
kill -SEGV $$
