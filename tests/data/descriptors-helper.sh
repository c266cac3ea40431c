#!/bin/sh
# Stands in for a PDF helper and tells whether it started holding descriptor
# 251, where the test leaves a pipe open without close-on-exec.
. "$(dirname "$0")/frames.sh"
[ -e /proc/$$/fd/251 ] && held=yes || held=no
frame "fd 251 held: $held$nl"
end_of_file 0
