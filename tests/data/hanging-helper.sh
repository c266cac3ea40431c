#!/bin/sh
# Stands in for a PDF helper that never finishes.
exec sleep 600
