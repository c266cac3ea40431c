#!/bin/sh
# Stands in for a PDF helper that takes a moment before it answers.
. "$(dirname "$0")/frames.sh"
sleep 0.5
frame "slow@helper.example$nl"
end_of_file 0
exec sleep 600
