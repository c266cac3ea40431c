#!/bin/sh
# Stands in for a PDF helper that crashes after some of its output.
echo "partial@crash.example"
kill -SEGV $$
