#!/bin/sh
# Stands in for a PDF helper that would outlive the program: it tells where
# it can be found, then waits.
echo $$ > "$VORLIX_TEST_PID_FILE"
exec sleep 600
