#!/bin/sh
# Stands in for a PDF helper on a busy machine: it takes a while by the
# clock, waiting its turn, but little of its own time.
. "$(dirname "$0")/frames.sh"
for step in 1 2 3 4 5 6 7 8; do sleep 0.1; done
frame "patient@helper.example$nl"
end_of_file 0
exec sleep 600
