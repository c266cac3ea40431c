#!/bin/sh
# Stands in for a PDF helper kept busy for good by a hostile file.
while :; do :; done
