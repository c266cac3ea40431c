#!/bin/sh
# Stands in for a PDF helper and tells the signals it started with blocked
# and ignored, whether it leads a process group of its own, and how much
# address space it may take.
. "$(dirname "$0")/frames.sh"
blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/self/status)
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)
group=$(cut -d" " -f5 /proc/$$/stat)
[ "$group" = "$$" ] && leader=yes || leader=no
frame "blocked $blocked ignored $ignored leader $leader memory $(ulimit -v)$nl"
end_of_file 0
exec sleep 600
