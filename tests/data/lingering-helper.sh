#!/bin/sh
# Stands in for a PDF helper that closes its output and then does not end.
. "$(dirname "$0")/frames.sh"
frame "early@linger.example$nl"
exec >&-
exec sleep 600
