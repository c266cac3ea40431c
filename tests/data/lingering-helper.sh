#!/bin/sh
# Stands in for a PDF helper that closes its output and then does not end.
echo "early@linger.example"
exec >&-
exec sleep 600
