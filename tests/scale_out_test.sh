#!/usr/bin/env bash
# A tree harvested as four consecutive shards at once (xargs -P 4), each shard
# cut from the program's own list of the files, then the shards' tsv lists
# merged in shard order, gives the lists of one run over the whole tree, byte
# for byte, in every format: counts added up, first sources kept.
# Usage: scale_out_test.sh VORLIX_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
python3 "$(dirname "$0")/shard_tree.py" "$tree"

# The files in the order one run reads them, cut into four consecutive shards.
"$cli" --list-files -0 "$tree" >"$work/files.lst"
split -t '\0' -n l/4 -d -a 1 "$work/files.lst" "$work/shard-"

# The shards at once, each read once for both its lists.
printf '%s\n' 0 1 2 3 | xargs -P 4 -I{} "$cli" -q --deep -0 --files-from "$work/shard-{}" \
    --format tsv -o "$work/good-{}.tsv" --bad-output "$work/bad-{}.tsv"

failed=0
same() { # what one merged
    if ! cmp -s "$2" "$3"; then
        echo "FAIL: the merged $1 differs from one run's"
        diff "$2" "$3" | head -n 10
        failed=1
    fi
}
for format in list tsv csv jsonl; do
    "$cli" -q --deep --format "$format" -o "$work/one-good" --bad-output "$work/one-bad" "$tree"
    "$cli" -q --merge --format "$format" -o "$work/merged-good" --bad-output "$work/merged-bad" \
        "$work"/good-{0,1,2,3}.tsv "$work"/bad-{0,1,2,3}.tsv
    same "good list ($format)" "$work/one-good" "$work/merged-good"
    same "bad list ($format)" "$work/one-bad" "$work/merged-bad"
done

# With letter case folded and a do-not-mail list, in the shards and the merge alike.
printf '@host3.example\nUSER1@host1.example\n' >"$work/exclude"
options=(--deep --ignore-case --exclude "$work/exclude")
printf '%s\n' 0 1 2 3 | xargs -P 4 -I{} "$cli" -q "${options[@]}" -0 --files-from "$work/shard-{}" \
    --format tsv -o "$work/good-{}.tsv" --bad-output "$work/bad-{}.tsv"
"$cli" -q "${options[@]}" --format tsv -o "$work/one-good" --bad-output "$work/one-bad" "$tree"
"$cli" -q --merge --ignore-case --exclude "$work/exclude" --format tsv -o "$work/merged-good" \
    --bad-output "$work/merged-bad" "$work"/good-{0,1,2,3}.tsv "$work"/bad-{0,1,2,3}.tsv
same "good list (ignore-case, exclude)" "$work/one-good" "$work/merged-good"
same "bad list (ignore-case, exclude)" "$work/one-bad" "$work/merged-bad"

[ "$(wc -l <"$work/one-good")" -gt 200 ] || { echo "FAIL: the tree gave too few addresses to show anything"; failed=1; }
[ -s "$work/one-bad" ] || { echo "FAIL: the tree gave no bad candidates"; failed=1; }
# Every shard has files, and the addresses recur across them, so the counts are added up.
for shard in 0 1 2 3; do [ -s "$work/shard-$shard" ] || { echo "FAIL: shard $shard is empty"; failed=1; }; done
[ "$(awk -F'\t' '$2 > 4' "$work/one-good" | wc -l)" -gt 10 ] || { echo "FAIL: too few addresses recur"; failed=1; }
[ "$failed" = 0 ] && echo "scale-out: 4 shards merged give one run's lists ($(wc -l <"$work/one-good") good, $(wc -l <"$work/one-bad") bad)"
exit "$failed"
