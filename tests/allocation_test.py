#!/usr/bin/env python3
"""vorlix-cli with one allocation failed at a time, from the first on.

Each run of a plain import of a small file has its allocation number N fail
(FailAllocation.cpp, loaded by LD_PRELOAD), for every N up to past the run's
last: before main, in the command line's parsing, in the run's threads, in
the writing of the list. Each must end with its list (status 0), or with
"out of memory" on standard error and the status of a failed import (3) or
of a list not written (1); never by a signal or without a word.

usage: allocation_test.py VORLIX_CLI FAIL_ALLOCATION_LIBRARY
"""
import os
import subprocess
import sys
import tempfile

CLI, LIBRARY = map(os.path.abspath, sys.argv[1:3])
LAST = 1500  # past the last allocation of such a run

passed = 0
failed = 0
with tempfile.TemporaryDirectory() as folder:
    source = os.path.join(folder, "in.txt")
    with open(source, "w") as text:
        text.write("ann@example.org bob@example.net lone@\n")
    for number in range(1, LAST + 1):
        environment = dict(os.environ, LD_PRELOAD=LIBRARY, FAIL_ALLOCATION_AT=str(number))
        run = subprocess.run([CLI, "-q", source], capture_output=True, env=environment, timeout=60)
        errors = run.stderr.decode(errors="replace")
        well = run.returncode == 0 and run.stdout == b"ann@example.org\nbob@example.net\n"
        told = run.returncode in (1, 3) and "out of memory" in errors
        if well or told:
            passed += 1
        else:
            failed += 1
            print(f"FAIL allocation {number}: status {run.returncode}, {errors.strip()!r}")

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
