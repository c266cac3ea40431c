#!/usr/bin/env python3
"""Writes a tree for the tests that harvest it in shards: nested folders whose
addresses recur across the shards, bad candidates, CR LF lines, a gzip for deep
read, and names with a space, a tab and a line break.
Usage: shard_tree.py FOLDER"""
import gzip
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(4)
people = [f"user{i}@host{i % 7}.example" for i in range(300)]
bad = ["lone@", "@start.example", "two@@at.example", "dot.@x", "a@b"]
for top in range(12):
    for sub in range(3):
        folder = os.path.join(root, f"part {top:02d}", f"sub{sub}")
        os.makedirs(folder, exist_ok=True)
        for name in ("b.txt", "a.txt", "Z.txt", "tab\there", "line\nbreak"):
            words = rng.sample(people, 20) + rng.sample(bad, 2)
            rng.shuffle(words)
            line_end = "\r\n" if name == "Z.txt" else "\n"
            with open(os.path.join(folder, name), "w", newline="") as out:
                out.write(line_end.join(f"write to {w} today" for w in words) + line_end)
    with gzip.open(os.path.join(root, f"part {top:02d}", "old.txt.gz"), "wt") as out:
        out.write(" ".join(rng.sample(people, 10)) + "\n")
with open(os.path.join(root, "top.txt"), "w") as out:
    out.write("first@top.example and " + people[0] + "\n")
