#!/usr/bin/env bash
# A tree harvested as four consecutive shards at once (xargs -P 4), then the
# shards' lists harvested in shard order, gives the lists of one run over the
# whole tree, byte for byte: first-met order across shards is shard order.
# Usage: scale_out_test.sh VORLIX_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree

# Files in nested folders whose addresses recur across the shards, with bad
# candidates, CR LF lines, a name with a space and a gzip for deep read.
python3 - "$tree" <<'PY'
import gzip, os, random, sys
root = sys.argv[1]
rng = random.Random(4)
people = [f"user{i}@host{i % 7}.example" for i in range(300)]
bad = ["lone@", "@start.example", "two@@at.example", "dot.@x", "a@b"]
for top in range(12):
    for sub in range(3):
        folder = os.path.join(root, f"part {top:02d}", f"sub{sub}")
        os.makedirs(folder, exist_ok=True)
        for name in ("b.txt", "a.txt", "Z.txt"):
            words = rng.sample(people, 20) + rng.sample(bad, 2)
            rng.shuffle(words)
            line_end = "\r\n" if name == "Z.txt" else "\n"
            with open(os.path.join(folder, name), "w", newline="") as out:
                out.write(line_end.join(f"write to {w} today" for w in words) + line_end)
    with gzip.open(os.path.join(root, f"part {top:02d}", "old.txt.gz"), "wt") as out:
        out.write(" ".join(rng.sample(people, 10)) + "\n")
with open(os.path.join(root, "top.txt"), "w") as out:
    out.write("first@top.example and " + people[0] + "\n")
PY

# The tree's own entries in the order a run walks them (by their bytes), cut
# into four consecutive shards.
(cd "$tree" && LC_ALL=C ls -A) >"$work/entries"
count=$(wc -l <"$work/entries")
per=$(((count + 3) / 4))
for shard in 0 1 2 3; do
    tail -n +$((shard * per + 1)) "$work/entries" | head -n "$per" | sed "s|^|$tree/|" >"$work/shard-$shard"
done

# The shards at once, each with its own good and bad list.
printf '%s\n' 0 1 2 3 | xargs -P 4 -I{} sh -c '
    xargs -a "$1/shard-{}" -d "\n" "$2" -q --deep >"$1/good-{}"
    xargs -a "$1/shard-{}" -d "\n" "$2" -q --deep --bad >"$1/bad-{}"' sh "$work" "$cli"

# The shards' lists in shard order.
"$cli" -q "$work"/good-0 "$work"/good-1 "$work"/good-2 "$work"/good-3 >"$work/merged-good"
"$cli" -q --bad "$work"/bad-0 "$work"/bad-1 "$work"/bad-2 "$work"/bad-3 >"$work/merged-bad"

# One run over the whole tree.
"$cli" -q --deep "$tree" >"$work/one-good"
"$cli" -q --deep --bad "$tree" >"$work/one-bad"

failed=0
for list in good bad; do
    if ! cmp -s "$work/one-$list" "$work/merged-$list"; then
        echo "FAIL: the merged $list list differs from one run's"
        diff "$work/one-$list" "$work/merged-$list" | head -n 10
        failed=1
    fi
done
[ "$(wc -l <"$work/one-good")" -gt 300 ] || { echo "FAIL: the tree gave too few addresses to show anything"; failed=1; }
[ -s "$work/one-bad" ] || { echo "FAIL: the tree gave no bad candidates"; failed=1; }
[ "$failed" = 0 ] && echo "scale-out: 4 shards merged give one run's lists ($(wc -l <"$work/one-good") good, $(wc -l <"$work/one-bad") bad)"
exit "$failed"
