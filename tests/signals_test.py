#!/usr/bin/env python3
"""vorlix-cli stopped by the signals a shell and a system send.

Each run reads a pipe that gave one line and then falls silent. Once the line
is out of the pipe (nothing left in it to read), the run is sent a signal: it
must write the list found so far, say why it stopped, and end by that same
signal, so that a calling shell loop stops too. A signal the caller ignored
stays ignored. The wall-clock limit only keeps a hang from holding the suite.

usage: signals_test.py VORLIX_CLI
"""
import fcntl
import os
import resource
import signal
import subprocess
import sys
import tempfile
import termios

CLI = os.path.abspath(sys.argv[1])
HANG_GUARD_SECONDS = 60
LINE = b"first@signal.example\n"
RECORD = b"first@signal.example\t2\tpart-1\n"

passed = 0
failed = 0


def check(name, expected, actual):
    global passed, failed
    if expected == actual:
        passed += 1
    else:
        failed += 1
        print(f"FAIL {name}\n  expected: {expected!r}\n  actual:   {actual!r}")


def unread(fd):
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")


def run_until_read(arguments, data, send=(), ignored=()):
    """Starts the program on a pipe holding `data`; once it has read it all,
    sends the signals `send`, in order, then ends the pipe. Returns status,
    output, errors."""
    read_end, write_end = os.pipe()
    os.write(write_end, data)

    def child_setup():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for ignore in ignored:
            signal.signal(ignore, signal.SIG_IGN)

    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([CLI, *arguments], stdin=read_end, stdout=out, stderr=err,
                                   preexec_fn=child_setup)
        while unread(read_end) > 0 and process.poll() is None:
            os.sched_yield()
        for number in send:
            process.send_signal(number)
        if send:
            try:
                process.wait(timeout=HANG_GUARD_SECONDS / 2)
            except subprocess.TimeoutExpired:
                pass
        os.close(write_end)
        try:
            status = process.wait(timeout=HANG_GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            status = "hung"
        os.close(read_end)
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read().decode(errors="replace")


TERMINATING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM]

for number in TERMINATING:
    name = signal.Signals(number).name
    for deep in ([], ["--deep"]):
        label = f"{name} {' '.join(deep)}".strip()
        status, out, err = run_until_read([*deep, "-"], LINE, send=[number])
        check(f"{label}: ends by the same signal", -number, status)
        check(f"{label}: the list so far is written", LINE, out)
        check(f"{label}: and told", f"vorlix-cli: stopped by {name}; the list holds what was found before it\n", err)

with tempfile.TemporaryDirectory() as folder:
    listed = os.path.join(folder, "list")
    status, out, err = run_until_read(["-o", listed, "-"], LINE, send=[signal.SIGTERM])
    with open(listed, "rb") as written:
        check("SIGTERM with -o: the file is written, then the signal ends the program", (-signal.SIGTERM, LINE),
              (status, written.read()))

status, out, err = run_until_read(["--merge", "-"], RECORD, send=[signal.SIGTERM])
check("a merge stops by the signal too", (-signal.SIGTERM, LINE), (status, out))

# The lower signal is taken first: a SIGINT honoured would end the run before the SIGTERM.
status, out, err = run_until_read(["-"], LINE, send=[signal.SIGINT, signal.SIGTERM], ignored=[signal.SIGINT])
check("an ignored SIGINT stays ignored", (-signal.SIGTERM, LINE), (status, out))

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
