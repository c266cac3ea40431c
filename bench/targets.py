#!/usr/bin/env python3
"""Prints the speed and memory targets beside what bench/run measured."""
import functools
import json
import os
import re
import sys

from report import MiB, read_pairs


@functools.lru_cache(maxsize=None)
def results(work, name):
    """What hyperfine wrote of a tree's runs, read once; None when it did not run."""
    json_path = os.path.join(work, f"{name}.json")
    if not os.path.exists(json_path):
        return None
    with open(json_path) as source:
        return json.load(source)["results"]


def load(work, name):
    found = results(work, name)
    if found is None:
        return None
    medians = {r["command"]: r["median"] for r in found}
    return medians, read_pairs(os.path.join(work, f"{name}.memory"))


def cpu_times(work, name):
    """The mean CPU time (user and system) of each command of a tree's runs."""
    return {r["command"]: r["user"] + r["system"] for r in results(work, name)}


CORES = len(os.sched_getaffinity(0))


def least_wall(work, tree, command):
    """No run is shorter than its CPU time shared out over every core: the
    least wall time the work a command did allows, whatever its threads."""
    return cpu_times(work, tree)[command] / CORES


def bound_note(work, tree, command, floor):
    """Why a row against the read floor can miss: the work alone."""
    least = least_wall(work, tree, command)
    return f"its CPU time alone on {CORES} cores takes >= {least:.3f} s = {least / floor:.2f} x floor"


def floor_row(work, tree, label, limit):
    measured = load(work, tree)
    if measured is None:
        return None
    medians, _ = measured
    ratio = medians["vorlix-cli"] / medians["read floor"]
    return (label, f"{ratio:.2f} x floor; {bound_note(work, tree, 'vorlix-cli', medians['read floor'])}",
            f"<= {limit} x floor", ratio <= limit)


def distinct_rows(work, tree, label):
    measured = load(work, tree)
    if measured is None:
        return []
    medians, memory = measured
    ratio = medians["vorlix-cli"] / medians["read floor"]
    peak = memory["vorlix-cli"] / 1024
    limit = 1.5 * memory["distinct"] / MiB + 16
    return [(label, f"{ratio:.2f} x floor; {bound_note(work, tree, 'vorlix-cli', medians['read floor'])}",
             "<= 6 x floor", ratio <= 6),
            (label, f"peak {peak:.1f} MiB", f"<= {limit:.1f} MiB (1.5 x the addresses + 16)", peak <= limit)]


def mail_rows(work):
    measured = load(work, "mail")
    if measured is None:
        return []
    medians, _ = measured
    ratio = medians["vorlix-cli"] / medians["read floor"]
    rg = medians["rg -a -o -j1"] / medians["vorlix-cli"]
    note = bound_note(work, "mail", "vorlix-cli", medians["read floor"])
    return [("mail tree", f"{ratio:.2f} x the one-thread floor (every core reading); {note}", "<= 1.5 x floor",
             ratio <= 1.5),
            ("mail tree", f"{rg:.1f} x faster than rg -a -o -j1", ">= 8 x faster", rg >= 8)]


def scaling_rows(work, trees):
    """Every core against one reader, and the lists both give."""
    rows = []
    for tree, deep in trees:
        measured = load(work, tree)
        if measured is None:
            continue
        medians, memory = measured
        flag = " --deep" if deep else ""
        speedup = medians[f"vorlix-cli{flag} -j 1"] / medians[f"vorlix-cli{flag}"]
        label = f"{tree}{flag}, {CORES} cores"
        # The default never slower than one reader, within the 3 % side-by-side runs differ by.
        rows.append((label, f"default {speedup:.2f} x as fast as -j 1", "never slower (>= 0.97 x)", speedup >= 0.97))
        if tree == "deepmail":
            # The most every core can gain: -j 1's time against the default's work shared out over the cores.
            most = medians[f"vorlix-cli{flag} -j 1"] / least_wall(work, tree, f"vorlix-cli{flag}")
            rows.append((label, f"{speedup:.2f} x faster than -j 1; its CPU time alone allows at most {most:.2f} x",
                         ">= 1.7 x faster", speedup >= 1.7))
        same = memory["lists"] == memory["lists_j1"] and memory["lists_deep"] == memory["lists_deep_j1"]
        rows.append((tree, f"lists of -j 1 and of every core, deep read off and on: {'identical' if same else 'DIFFER'}",
                     "identical", same))
    return rows


def against_loop(label, medians, loop, runs):
    """Rows of deep read against a loop of pdftotext over the same files
    (the command `loop`): `runs` holds (readers, command, least times faster
    or None)."""
    rows = []
    for readers, command, least in runs:
        if command not in medians:
            continue
        faster = medians[loop] / medians[command]
        rows.append((f"{label}, deep read, {readers}", f"{faster:.2f} x faster than pdftotext each",
                     f">= {least} x faster" if least else "(no target)", faster >= least if least else None))
    return rows


def container_rows(work):
    path = os.path.join(work, "containers.json")
    if not os.path.exists(path):
        return []
    with open(path) as source:
        medians = {r["command"]: r["median"] for r in json.load(source)["results"]}
    office = medians["unzip -p each | vorlix-cli -"] / medians["vorlix-cli --deep office documents"]
    pdfs = against_loop("300 PDFs", medians, "pdftotext each | vorlix-cli -",
                        [("one reader", "vorlix-cli --deep -j 1 PDFs", 2), ("two readers", "vorlix-cli --deep -j 2 PDFs", 2),
                         ("every core", "vorlix-cli --deep PDFs", 3)])
    return pdfs + [("3,000 office documents, deep read", f"{office:.1f} x faster than unzip -p each", ">= 20 x faster",
                    office >= 20)]


def manual_rows(work):
    measured = load(work, "manuals")
    if measured is None:
        return []
    medians, found = measured
    rows = []
    for label, name in (("typeset manual pages", "typeset"), ("R manuals", "R manuals")):
        rows += against_loop(label, medians, f"pdftotext each {name}",
                             [("every core", f"vorlix-cli --deep {name}", 2),
                              ("one reader", f"vorlix-cli --deep -j 1 {name}", None),
                              ("two readers", f"vorlix-cli --deep -j 2 {name}", 2)])
    truth = found["truth"]
    for tool in ("ours", "pdftotext"):
        share = found[f"found_{tool}"] / truth
        rows.append((f"typeset manual pages, {'deep read' if tool == 'ours' else 'pdftotext each'}",
                     f"{share:.1%} of {truth} addresses, {found[f'wrong_{tool}']} wrong", "(a measure)", None))
    return rows


# What gui_bench prints of an action that must not hold the window past
# 100 ms (the last group the stall in ms), and the row's label of the groups
# before it.
STALLS_WITHIN_100_MS = [
    (r"undo after deleting one row of (\d+): stall (\d+) ms", "Ctrl+Z after deleting one row of {0}"),
    (r"undo after deleting one of (\d+) rows a filter shows: stall (\d+) ms", "Ctrl+Z in a view of {0} filtered rows"),
    (r"statistics of (\d+) rows opened and drawn: stall (\d+) ms", "Статистика of {0} rows opened"),
    (r"select all of (\d+) rows: stall (\d+) ms", "Ctrl+A on {0} rows"),
    (r"undo after deleting the first (\d+) rows of (\d+): stall (\d+) ms", "Ctrl+Z after deleting {0} of {1} rows"),
    (r"undo after deleting all (\d+) rows: stall (\d+) ms", "Ctrl+Z after deleting all {0} rows"),
]


def stall_rows(text):
    rows = []
    for pattern, label in STALLS_WITHIN_100_MS:
        found = re.search(pattern, text)
        if found:
            *named, stall = found.groups()
            rows.append((f"desktop: {label.format(*named)}", f"{stall} ms", "<= 100 ms", int(stall) <= 100))
    return rows


def edit_rows(work):
    path = os.path.join(work, "gui_full.txt")
    if not os.path.exists(path):
        return []
    text = open(path).read()
    one = re.search(r"delete one row of (\d+): stall (\d+) ms; one of (\d+) rows a filter shows: stall (\d+) ms", text)
    every = re.search(r"select all, delete (\d+) rows: stall (\d+) ms; peak memory ([0-9.]+) MiB before, "
                      r"([0-9.]+) MiB after", text)
    keys = re.search(r"filter keystrokes over (\d+) rows \(longest stall after each, ms\):([0-9 ]+)", text)
    rows = []
    if one:
        rows.append((f"desktop: delete one row of {one[1]}", f"{one[2]} ms", "<= 50 ms", int(one[2]) <= 50))
        rows.append((f"desktop: delete one of {one[3]} filtered rows", f"{one[4]} ms", "<= 50 ms", int(one[4]) <= 50))
    if every:
        grown = float(every[4]) - float(every[3])
        rows.append((f"desktop: select all, delete {every[1]} rows", f"{every[2]} ms, peak grew {grown:.1f} MiB",
                     "<= 100 ms, no peak above the list's own", int(every[2]) <= 100))
    exports = re.search(r"exports of (\d+) rows \(longest stall, ms\): acToBufer (\d+) .*? acToFile (\d+) .*? acToCsv (\d+)",
                        text)
    if exports:
        for name, stall in (("clipboard", exports[2]), ("file", exports[3]), ("CSV file", exports[4])):
            rows.append((f"desktop: export of {exports[1]} rows to the {name}", f"{stall} ms", "<= 100 ms",
                         int(stall) <= 100))
    sort = re.search(r"sort by the address, three clicks \(longest stall, ms\): (\d+) (\d+) (\d+)", text)
    if sort:
        worst = max(int(v) for v in sort.groups())
        rows.append(("desktop: sort by the address, three clicks", f"at most {worst} ms", "<= 100 ms", worst <= 100))
    rows += stall_rows(text)
    peak = re.search(r"edits and exports: process peak ([0-9.]+) MiB, ([0-9.]+) x the ([0-9.]+) MiB resident once "
                     r"the list had grown; the most one of them added ([0-9.]+) MiB", text)
    if peak:
        rows.append(("desktop: memory of the edits and exports on 3.1 M rows",
                     f"the most one added: {peak[4]} MiB to the {peak[3]} MiB held before (the whole run's peak "
                     f"{peak[1]} MiB = {peak[2]} x)", "none doubles it", float(peak[4]) <= float(peak[3])))
    if keys:
        stalls = [int(v) for v in keys[2].split()]
        rows.append((f"desktop: a keystroke in the filter, {keys[1]} rows",
                     f"first {stalls[0]} ms, then at most {max(stalls[1:])} ms", "<= 100 ms", max(stalls) <= 100))
    return rows


def desktop_rows(work):
    measured = load(work, "million")
    gui_path = os.path.join(work, "gui.txt")
    if measured is None or not os.path.exists(gui_path):
        return []
    medians, memory = measured
    text = open(gui_path).read()

    def median(pattern, group=1):
        values = sorted(float(m.group(group)) for m in re.finditer(pattern, text))
        return values[len(values) // 2]

    total = median(r"dialog: ([0-9.]+) s \(of it")
    delay = median(r"\(of it ([0-9.]+) s start delay\)")
    peak = median(r"peak memory after the import ([0-9.]+) MiB")
    before = median(r"peak memory before the import ([0-9.]+) MiB")
    resident = median(r"after the import: ([0-9.]+) MiB, of it")
    anonymous = median(r"of it ([0-9.]+) MiB anonymous")
    shared = median(r"anonymous, ([0-9.]+) MiB file-backed")
    cli_peak = memory["vorlix-cli"] / 1024
    cli_time = medians["vorlix-cli"]
    return [("desktop, 1 M rows", f"resident after the import {resident:.1f} MiB = {resident / cli_peak:.2f} x "
             f"vorlix-cli's peak {cli_peak:.1f} MiB (of it {anonymous:.1f} MiB anonymous, {shared:.1f} MiB "
             f"file-backed, mostly Qt's code; {before:.1f} MiB before the import; the process's peak {peak:.1f} MiB)",
             "<= 1.3 x vorlix-cli", resident <= 1.3 * cli_peak),
            ("desktop, 1 M rows", f"import {total - delay:.3f} s after the dialog's {delay:.1f} s start delay = "
             f"{(total - delay) / cli_time:.2f} x vorlix-cli's {cli_time:.3f} s", "<= 1.2 x vorlix-cli",
             total - delay <= 1.2 * cli_time)]


def main():
    work = sys.argv[1]
    rows = distinct_rows(work, "distinct", "3 M distinct, one file")
    rows += distinct_rows(work, "distinct100", "3 M distinct, 100 files")
    rows += mail_rows(work)
    rows += [row for row in (floor_row(work, "sparse", "sparse tree", 1.0),
                             floor_row(work, "small", "50,000 small files", 0.9)) if row]
    rows += scaling_rows(work, [("mail", False), ("sparse", False), ("small", False), ("deepmail", True),
                                ("distinct", False)])
    rows += container_rows(work)
    rows += manual_rows(work)
    rows += desktop_rows(work)
    rows += edit_rows(work)
    print("\ntargets (medians of this run; the desktop program's, of as many runs, one a process):")
    print("| workload | measured | target | met |")
    print("|---|---|---|---|")
    for label, measured, target, met in rows:
        print(f"| {label} | {measured} | {target} | {'' if met is None else 'yes' if met else 'NO'} |")


if __name__ == "__main__":
    main()
