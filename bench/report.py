#!/usr/bin/env python3
"""Prints bench/run's table: medians, ratios to vorlix-cli, peak memory."""
import json
import os
import sys

MiB = 1024 * 1024


def read_pairs(path):
    pairs = {}
    with open(path) as source:
        for line in source:
            key, value = line.rsplit(" ", 1)
            pairs[key] = int(value) if value.strip().isdigit() else value.strip()
    return pairs


def main():
    work, trees = sys.argv[1], sys.argv[2:]
    for tree in trees:
        with open(os.path.join(work, f"{tree}.json")) as source:
            results = json.load(source)["results"]
        memory = read_pairs(os.path.join(work, f"{tree}.memory"))
        medians = {r["command"]: r["median"] for r in results}
        ours = medians["vorlix-cli"]
        print(f"\n{tree}: {memory['size'] / MiB:.0f} MiB in {memory['files']} files, "
              f"{memory['distinct'] / MiB:.1f} MiB of distinct candidates")
        print(f"| tool | median s | MB/s | time / vorlix-cli | peak MiB |")
        print(f"|---|---|---|---|---|")
        peaks = {"vorlix-cli": "vorlix-cli", "vorlix-cli --deep": "deep", "rg -a -o -j1": "rg",
                 "grep -a -r -o -h -E": "grep", "read floor": "floor"}
        for command, median in medians.items():
            peak = f"{memory[peaks[command]] / 1024:.1f}" if command in peaks else ""
            print(f"| {command} | {median:.3f} | {memory['size'] / 1e6 / median:.0f} | "
                  f"{median / ours:.2f} | {peak} |")
        limit = 64 + 2 * memory["distinct"] / MiB
        print(f"vorlix-cli peak memory {memory['vorlix-cli'] / 1024:.1f} MiB, limit {limit:.1f} MiB")
        print(f"lists (md5 of good-bad): one reader {memory['lists_j1']}, one per core {memory['lists']}; "
              f"deep read: one reader {memory['lists_deep_j1']}, one per core {memory['lists_deep']}")
        deep = medians["vorlix-cli --deep"]
        print(f"deep read: {deep / ours:.2f} x the time of deep read off, "
              f"{memory['size'] / 1e6 / deep:.0f} MB/s of input")
    no_break = read_pairs(os.path.join(work, "no-line-break.memory"))
    print(f"\n2 GiB file without a line break: peak memory {no_break['no_line_break'] / 1024:.1f} MiB (limit 64)")
    print(f"2 GiB run of address characters without an '@': peak memory {no_break['long_run'] / 1024:.1f} MiB (limit 64)")
    print(f"deep read, 2 GiB base64 mail body: peak memory {no_break['base64_body'] / 1024:.1f} MiB (limit 64)")
    print(f"deep read, 2 GiB UTF-16 file without a line break: peak memory {no_break['utf16_file'] / 1024:.1f} MiB (limit 64)")


if __name__ == "__main__":
    main()
