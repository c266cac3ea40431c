#!/bin/sh
# Stands in for a PDF helper that takes a moment before it answers.
sleep 0.5
echo "slow@helper.example"
