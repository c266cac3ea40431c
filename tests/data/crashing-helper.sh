#!/bin/sh
# Stands in for a PDF helper that crashes after some of its output.
. "$(dirname "$0")/frames.sh"
frame "partial@crash.example$nl"
kill -SEGV $$
