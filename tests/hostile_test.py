#!/usr/bin/env python3
"""vorlix-cli on files built to break a harvester, each run held to its bounds.

Every case runs in a session of its own, with a limit on the size of any file
it writes (so a copy aside that ignored its budget is killed by SIGXFSZ) and
an empty temporary folder of its own. Each must end with the status, standard
error and list given, peak memory under its bound, nothing left in the
temporary folder, and no process of its session still running. The wall-clock
limit only keeps a hang from holding the test suite.

usage: hostile_test.py VORLIX_CLI MAKE_HOSTILE_FILES TEST_DATA
"""
import os
import shutil
import resource
import signal
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
HANG_GUARD_SECONDS = 60
FILE_SIZE_LIMIT = 96 * MIB  # above a small file's decode budget of 64 MiB
CLI, MAKE_FILES, DATA = map(os.path.abspath, sys.argv[1:4])
PDF = os.path.join(DATA, "contacts.pdf")
PDF_LIST = ["ann@pdf.example", "bob@pdf.example", "link@pdf.example"]

# name, files, expected standard error, expected list (first lines, count), peak memory
CASES = [
    ("OLE2 storages nested 40,000 deep", ["ole-nested.doc", PDF],
     "vorlix-cli: 1 file read only in part: 1 damaged", (PDF_LIST, 3), 64),
    ("OLE2 chain of 40,000 sibling entries", ["ole-siblings.doc", PDF],
     "vorlix-cli: 1 file read only in part: 1 damaged", (PDF_LIST, 3), 64),
    ("a start tag of 600,000 attributes", ["many-attributes.docx", PDF],
     "vorlix-cli: passed over 1 inside file: 1 damaged", (["after@tag.example"] + PDF_LIST, 4), 64),
    ("a paragraph of 200,000 link attributes", ["paragraph-of-links.docx"],
     "", (["u0@link.example", "u1@link.example"], 200000), 96),
    ("containers nested seven deep, 262,144 at the bottom", ["nesting.tar.xz", PDF],
     "vorlix-cli: passed over 32768 inside files: 32768 too deep", (PDF_LIST, 3), 64),
    ("a 512 MiB PDF in 0.5 MB of .tgz", ["pdf-bomb.tgz", PDF],
     "vorlix-cli: 1 file read only in part: 1 too large", (PDF_LIST, 3), 64),
    ("a 512 MiB OLE2 file in 428 bytes of .bz2", ["ole-bomb.doc.bz2", PDF],
     "vorlix-cli: 1 file read only in part: 1 too large", (PDF_LIST, 3), 64),
    ("a To: of 5,000 recipients", ["to-many.eml"],
     "", (["sender@mail.example", "r0@to.example"], 5001), 64),
]


def session_processes(session):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:  # the session id follows state, parent and group
            found.append(int(pid))
    return found


def wait_session_empty(session, seconds):
    deadline = time.monotonic() + seconds
    while session_processes(session) and time.monotonic() < deadline:
        time.sleep(0.05)
    return session_processes(session)


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def start(arguments, env, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    return subprocess.Popen(arguments, env=env, stdout=stdout, stderr=stderr,
                            start_new_session=True, preexec_fn=limit_file_size)


class Checks:
    def __init__(self):
        self.failed = 0

    def expect(self, case, what, expected, actual):
        if expected != actual:
            self.failed += 1
            print(f"FAIL {case}: {what}: expected {expected!r}, got {actual!r}")


def run_case(checks, work, name, files, stderr_expected, list_expected, peak_mib, cli=CLI):
    temporary = tempfile.mkdtemp(dir=work)
    env = dict(os.environ, TMPDIR=temporary)
    peak_file = os.path.join(work, "peak")
    paths = [f if os.path.isabs(f) else os.path.join(work, f) for f in files]
    process = start(["/usr/bin/time", "-f", "%M", "-o", peak_file, cli, "--deep", *paths], env)
    try:
        out, err = process.communicate(timeout=HANG_GUARD_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        checks.expect(name, "ends", "an end", "still running after the guard")
    lines = out.decode(errors="replace").splitlines()
    head, count = list_expected
    checks.expect(name, "exit status", 0, process.returncode)
    checks.expect(name, "standard error", stderr_expected, err.decode(errors="replace").strip())
    checks.expect(name, "list", (head, count), (lines[:len(head)], len(lines)))
    with open(peak_file) as peak:
        peak_kib = int(peak.read().split()[-1])
    if peak_kib > peak_mib * 1024:
        checks.expect(name, "peak memory within MiB", peak_mib, peak_kib // 1024)
    checks.expect(name, "temporary folder afterwards", [], os.listdir(temporary))
    checks.expect(name, "processes of its session afterwards", [], wait_session_empty(process.pid, 0))


def program_with_pdf_helper(work, script):
    """A copy of vorlix-cli and its deep-read module whose own PDF helper is `script`."""
    root = os.path.join(work, "program-" + script)
    helpers = os.path.join(root, "lib", "vorlix")
    os.makedirs(helpers, exist_ok=True)
    os.makedirs(os.path.join(root, "bin"), exist_ok=True)
    cli = os.path.join(root, "bin", "vorlix-cli")
    shutil.copy(CLI, cli)
    shutil.copy(os.path.join(os.path.dirname(CLI), "..", "lib", "vorlix", "vorlix-deep-read.so"), helpers)
    os.symlink(os.path.join(DATA, script), os.path.join(helpers, "vorlix-pdf-text"))
    return cli


def run_helper_cases(checks, work):
    hanging = program_with_pdf_helper(work, "hanging-helper.sh")
    run_case(checks, work, "PDF helpers that never end", [PDF], "vorlix-cli: 1 file read only in part: 1 too slow",
             ([], 0), 64, cli=hanging)

    # The program killed outright: its helpers die with it.
    env = dict(os.environ, TMPDIR=tempfile.mkdtemp(dir=work))
    process = start([hanging, "--deep", PDF], env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while len(session_processes(process.pid)) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
    process.kill()
    process.wait()
    checks.expect("helpers of a killed run", "processes of its session afterwards", [],
                  wait_session_empty(process.pid, 10))


def main():
    checks = Checks()
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([MAKE_FILES, work], check=True)
        for name, files, stderr_expected, list_expected, peak_mib in CASES:
            run_case(checks, work, name, files, stderr_expected, list_expected, peak_mib)
        run_helper_cases(checks, work)
    print(f"{len(CASES) + 2} hostile cases, {checks.failed} failed checks")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
