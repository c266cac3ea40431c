#!/usr/bin/env bash
# End-to-end runs of vorlix-cli on a small fixture tree.
set -u
cli=$1
other_version_module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
# A sanitizer's shadow memory cannot be had under a limit on address space.
address_limit=1048576
if grep -qa __asan_init "$cli"; then address_limit=unlimited; fi

mkdir -p "$work/tree/inner/deepest"
printf 'From: ann@example.org\r\nTo: <bob@example.net>, ann@example.org\r\n' >"$work/tree/mail.eml"
printf 'see x@y and end.@here.\n' >"$work/tree/inner/notes.txt"
printf 'cc@deep.example\n\x1Ahidden@deep.example\n' >"$work/tree/inner/deepest/last.txt"

good=$("$cli" -q "$work/tree/mail.eml")
check "good list of one file" $'ann@example.org\nbob@example.net' "$good"

bad=$("$cli" -q --bad "$work/tree/inner/notes.txt")
check "bad list" $'x@y\nend.@here.' "$bad"

all=$("$cli" -q "$work/tree" | sort)
check "folder tree" $'ann@example.org\nbob@example.net\ncc@deep.example' "$all"

joined=$("$cli" -q --separator ';' "$work/tree/mail.eml"; echo "|")
check "joined like the export file" 'ann@example.org;bob@example.net|' "$joined"

"$cli" -q --separator . -o "$work/out.txt" "$work/tree/mail.eml"
check "output file" 'ann@example.org.bob@example.net' "$(cat "$work/out.txt")"

# The reader asks the pipe's size once the list is through it (1032: F_GETPIPE_SZ).
pipe_size=$("$cli" -q "$work/tree/mail.eml" | python3 -c 'import fcntl, sys; sys.stdin.buffer.read(); print(fcntl.fcntl(0, 1032))')
check "a pipe to standard output is widened to 1 MiB" 1048576 "$pipe_size"

piped=$(printf 'one@pipe.org two@pipe.org' | "$cli" -q - "$work/tree/mail.eml")
check "standard input first" $'one@pipe.org\ntwo@pipe.org\nann@example.org\nbob@example.net' "$piped"

"$cli" -q "$work/tree/missing" >/dev/null
check "an input that could not be read has a status of its own" 4 $?
"$cli" -q "$work/tree/missing" "$work/tree/mail.eml" >"$work/out"
check "the list is printed all the same" $'4|ann@example.org\nbob@example.net' "$?|$(cat "$work/out")"

"$cli" "$work/tree/missing" "$work/tree/mail.eml" "$work/tree/n"$'\e'"[31m" >/dev/null 2>"$work/err"
check "what was not read is told, control characters escaped" \
    "vorlix-cli: not read: 2 not found ($work/tree/missing, $work/tree/n\\x1B[31m)" "$(cat "$work/err")"

# A hundred levels with room for 64 open descriptors: the bottom file is still read.
deep="$work/deep"
for i in $(seq 1 100); do deep="$deep/level$i"; done
mkdir -p "$deep" && printf 'bottom@deep.example\n' >"$deep/last.txt"
found=$(ulimit -n 64; "$cli" "$work/deep" 2>"$work/err")
check "a deep tree is read with few descriptors" 'bottom@deep.example|' "$found|$(cat "$work/err")"

# Four hundred files, four readers and room for 32 open descriptors: every file is read.
mkdir -p "$work/many"
for i in $(seq 1 400); do printf 'u%s@many.example\n' "$i" >"$work/many/f$i"; done
read_all=$(ulimit -n 32; "$cli" -q -j 4 "$work/many" 2>"$work/err" | wc -l; echo "exit ${PIPESTATUS[0]}")
check "a low limit on open files loses no file" $'400\nexit 0|' "$read_all|$(cat "$work/err")"

# Four MiB of list: more than the widened pipe holds, so the writer meets the closed pipe.
seq 1 200000 | sed 's/.*/u&@pipe.example/' >"$work/many-lines.txt"
first=$(set -o pipefail; "$cli" -q "$work/many-lines.txt" 2>"$work/err" | head -n 1; echo "exit $?")
check "a reader that leaves early ends it quietly, as other filters" $'u1@pipe.example\nexit 141|' "$first|$(cat "$work/err")"

# The progress line on a terminal shows a name's control characters escaped.
if command -v script >/dev/null; then
    export NAMED_FIFO="$work/p"$'\e'"]0;title"$'\a'
    mkfifo "$NAMED_FIFO"
    shown=$(CLI="$cli" script -qec 'timeout -s INT 1 "$CLI" "$NAMED_FIFO"' /dev/null | tr -d '\r')
    check "control characters of a name are escaped on the terminal" 1 \
        "$(printf '%s' "$shown" | grep -c 'p\\x1B]0;title\\x07')"
fi

closed=$(timeout 10 "$cli" -q <&-; echo "exit $?")
check "a closed standard input reads as empty" 'exit 0' "$closed"

"$cli" --separator ab "$work/tree" >/dev/null 2>"$work/err"
check "separator of two characters is a usage error" 2 $?
"$cli" --no-such-option >/dev/null 2>&1
check "unknown option is a usage error" 2 $?

"$cli" -q -o "$work/no/such/folder/out.txt" "$work/tree" 2>"$work/err"
check "unwritable output exit code" 1 $?
check "unwritable output message" 'vorlix-cli: File not found.' "$(cat "$work/err")"

"$cli" --version | grep -q '^vorlix-cli 1\.0\.0\.0$'
check "version" 0 $?
"$cli" --help | grep -q -- '--separator'
check "help" 0 $?

# SIGTERM while reading a pipe that never ends: the run stops, what was found
# is printed, and the program ends by the signal. (A job started with &
# ignores SIGINT, and keeps ignoring it.)
mkfifo "$work/fifo"
( printf 'early@stop.org\n'; sleep 30 ) >"$work/fifo" &
feeder=$!
"$cli" -q "$work/fifo" >"$work/interrupted" 2>/dev/null &
harvester=$!
sleep 0.5
kill -TERM "$harvester"
wait "$harvester"
status=$?
kill "$feeder" 2>/dev/null
check "interrupted exit code" 143 "$status"
check "interrupted keeps what was found" 'early@stop.org' "$(cat "$work/interrupted")"

# SIGTERM (or Ctrl-C) while the list waits for a reader that takes nothing: the
# program ends at once, as other filters do, instead of waiting for the reader.
# (A job started with & ignores SIGINT, so the test sends SIGTERM.)
mkfifo "$work/stuck"
sleep 30 <"$work/stuck" &
stuck_reader=$!
"$cli" -q "$work/many-lines.txt" >"$work/stuck" &
printer=$!
sleep 0.5
kill -TERM "$printer"
for _ in $(seq 50); do kill -0 "$printer" 2>/dev/null || break; sleep 0.1; done
kill -0 "$printer" 2>/dev/null && { kill -KILL "$printer"; echo "still printing"; }
wait "$printer"
status=$?
kill "$stuck_reader" 2>/dev/null
check "SIGTERM while printing ends the program" 143 "$status"

# Files that report size 0 (those under /proc) are read for what they hold.
VORLIX_PROBE=probe@environ.example "$cli" -q /proc/self/environ | grep -qx 'probe@environ.example'
check "a file reporting size 0 is read" 0 $?

# "-" is the standard input as it stands: what the caller consumed is not read again.
printf 'first@line.org\nsecond@line.org\n' >"$work/lines.txt"
rest=$( (read -r _; "$cli" -q -) <"$work/lines.txt")
check "standard input from where it stands" 'second@line.org' "$rest"

# A socket as standard input is read too.
socketed=$(python3 - "$cli" <<'PY'
import socket, subprocess, sys
ours, theirs = socket.socketpair()
ours.sendall(b"via@socket.example\n")
ours.shutdown(socket.SHUT_WR)
print(subprocess.run([sys.argv[1], "-q", "-"], stdin=theirs, capture_output=True, text=True).stdout, end="")
PY
)
check "standard input that is a socket" 'via@socket.example' "$socketed"

# A run that fails (here: out of memory) is told apart from a list that could not be written.
python3 -c "import sys; sys.stdout.write(''.join('user%d@host%d.example\n' % (i, i) for i in range(1200000)))" \
    >"$work/many.txt"
if (ulimit -v 60000; "$cli" --version) >/dev/null 2>&1; then
    (ulimit -v 60000; "$cli" -q "$work/many.txt" >/dev/null 2>"$work/err")
    check "failed run exit code" 3 $?
    # Out of memory, or of room for a thread: either way the import itself failed.
    check "failed run message" 'vorlix-cli: the import failed:' "$(cut -c1-30 "$work/err")"
fi

# A copy of the program away from its deep-read module still reads plainly,
# and says so when asked for a deep read.
mkdir -p "$work/alone/bin"
cp "$cli" "$work/alone/bin/vorlix-cli"
check "plain read needs no deep-read module" 'ann@example.org' "$("$work/alone/bin/vorlix-cli" -q "$work/tree/mail.eml" | head -1)"
"$work/alone/bin/vorlix-cli" -q --deep "$work/tree/mail.eml" >/dev/null 2>"$work/err"
check "deep read without its module exit code" 3 $?
check "deep read without its module message" 'vorlix-cli: the import failed: deep read is not available' \
    "$(cut -c1-57 "$work/err")"
mkdir -p "$work/alone/lib/vorlix"
cp "$other_version_module" "$work/alone/lib/vorlix/vorlix-deep-read.so"
"$work/alone/bin/vorlix-cli" -q --deep "$work/tree/mail.eml" >/dev/null 2>"$work/err"
check "a module of another version is refused" 3 $?
check "a module of another version is named" 1 "$(grep -c 'vorlix-deep-read.so is of another version' "$work/err")"
# The program lends the module the core's functions, not the rest of itself.
check "the command-line parser's symbols are not exported" '' "$(nm -D --defined-only "$cli" | c++filt | grep 'CLI::')"

# Deep read: saved mail and UTF-16 text are decoded; off, they read as before.
mkdir -p "$work/deep"
printf 'From: ann@example.org\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Transfer-Encoding: base64\r\n\r\nYm9iQGV4YW1wbGUubmV0\r\n--b\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nwrite to carl@exam=\r\nple.org\r\n--b--\r\n' >"$work/deep/1.eml"
printf 'From a Mon Jan  1 00:00:00 2024\nFrom: dana@example.org\n\nhi\n\nFrom b Mon Jan  1 00:00:00 2024\nFrom: edi@example.org\n\nhi\n\nFrom c Mon Jan  1 00:00:00 2024\nSubject: =?utf-8?Q?fred=40example.org?=\n\nhi\n' >"$work/deep/2.mbox"
printf '\xff\xfeg\0i\0n\0a\0@\0e\0x\0a\0m\0p\0l\0e\0.\0o\0r\0g\0' >"$work/deep/3.txt"
printf '\0C\0o\0n\0t\0a\0c\0t\0:\0 \0h\0a\0n\0k\0@\0e\0x\0a\0m\0p\0l\0e\0.\0o\0r\0g\0\n' >"$work/deep/4.txt"
printf 'Plain text, no NULs: ivan@example.org and more text to sniff\n' >"$work/deep/5.txt"
deep=$("$cli" -q --deep "$work/deep/1.eml" "$work/deep/2.mbox" "$work/deep/3.txt" "$work/deep/4.txt" "$work/deep/5.txt")
check "deep read" $'ann@example.org\nbob@example.net\ncarl@example.org\ndana@example.org\nedi@example.org\nfred@example.org\ngina@example.org\nhank@example.org\nivan@example.org' "$deep"
check "places inside a file in the files' words" $'dana@example.org\t1\t'"$work"$'/deep/2.mbox › message 1\nfred@example.org\t1\t'"$work"'/deep/2.mbox › message 3' \
    "$("$cli" -q --deep --format tsv "$work/deep/2.mbox" | sed -n '1p;3p')"
shallow=$("$cli" -q "$work/deep/1.eml" "$work/deep/2.mbox" "$work/deep/3.txt" "$work/deep/4.txt" "$work/deep/5.txt")
check "deep read off" $'ann@example.org\ndana@example.org\nedi@example.org\nivan@example.org' "$shallow"

# Deep read inside archives; what had to be passed over is told on standard error.
mkdir -p "$work/arc/in"
printf 'packed@archive.example\n' >"$work/arc/in/a.txt"
tar czf "$work/arc/a.tar.gz" -C "$work/arc/in" .
check "archive read with --deep" 'packed@archive.example' "$("$cli" -q --deep "$work/arc/a.tar.gz")"
for i in $(seq 1 300); do printf 'u%d@cut.example %0500d\n' "$i" 0 >"$work/arc/in/f$i.txt"; done
tar czf "$work/arc/big.tar.gz" -C "$work/arc/in" .
head -c $(($(stat -c %s "$work/arc/big.tar.gz") / 2)) "$work/arc/big.tar.gz" >"$work/arc/cut.tar.gz"
"$cli" --deep "$work/arc/cut.tar.gz" >/dev/null 2>"$work/err"
check "damaged archive told" 'vorlix-cli: passed over 1 inside file: 1 damaged' "$(grep passed "$work/err")"
gzip -c "$work/arc/in/f1.txt" | head -c 20 >"$work/arc/cut.txt.gz"
"$cli" --deep "$work/arc/cut.txt.gz" >/dev/null 2>"$work/err"
check "a damaged file of its own told apart" 'vorlix-cli: 1 file read only in part: 1 damaged' "$(grep vorlix-cli: "$work/err")"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("x.pdf", "%PDF-1.4\n%%EOF\n")' "$work/arc/pdf.zip"
TMPDIR="$work/no-such-folder" "$cli" --deep "$work/arc/pdf.zip" >/dev/null 2>"$work/err"
check "no temporary space is told and is no full read" '4|vorlix-cli: passed over 1 inside file: 1 no temporary space' "$?|$(grep vorlix-cli: "$work/err")"

# Each address with how often it was met and where first: plain files, a zip
# and a mail attachment; names with a comma, a quote, a line break and a byte
# that is no UTF-8.
mkdir -p "$work/prov/in"
printf 'ann@x.example bob@y.example\n' >"$work/prov/in/a.txt"
(cd "$work/prov/in" && zip -q ../box.zip a.txt)
printf 'bob@y.example\n' >"$work/prov/o,\"dd"$'\n'"name.txt"
printf 'ann@x.example\n' >"$work/prov/bad"$'\xff'".txt"
zip64=$(base64 -w 76 "$work/prov/box.zip")
printf 'From: cid@z.example\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nhi\n--b\nContent-Disposition: attachment; filename="box.zip"\nContent-Transfer-Encoding: base64\n\n%s\n--b--\n' "$zip64" >"$work/prov/mail.eml"
cd "$work/prov"
tsv=$("$cli" -q --deep --format tsv mail.eml box.zip in "o,\"dd"$'\n'"name.txt")
check "tsv: counts and first sources in a mixed tree" \
    $'cid@z.example\t1\tmail.eml\nann@x.example\t3\tmail.eml › box.zip › a.txt\nbob@y.example\t4\tmail.eml › box.zip › a.txt' "$tsv"
csv=$("$cli" -q --format csv "o,\"dd"$'\n'"name.txt" in | tr '\r' '~')
check "csv: header, quoting, CR LF" $'address,count,source~\nbob@y.example,2,"o,""dd\nname.txt"~\nann@x.example,1,in/a.txt~' "$csv"
jsonl=$("$cli" -q --format jsonl "o,\"dd"$'\n'"name.txt" "bad"$'\xff'".txt")
check "jsonl: escapes, and U+FFFD for a byte that is no UTF-8" \
    $'{"address":"bob@y.example","count":1,"source":"o,\\"dd\\nname.txt"}\n{"address":"ann@x.example","count":1,"source":"bad\\uFFFD.txt"}' "$jsonl"
check "tsv: names byte for byte, line breaks escaped" $'bob@y.example\t1\to,"dd\\nname.txt\nann@x.example\t1\tbad\xff.txt' \
    "$("$cli" -q --format tsv "o,\"dd"$'\n'"name.txt" "bad"$'\xff'".txt")"
check "standard input is named -" $'one@pipe.org\t2\t-' "$(printf 'one@pipe.org one@pipe.org' | "$cli" -q --format tsv)"
check "the bad list in a format" $'x@y\t1\tin/a.txt' "$(printf 'x@y\n' >>in/a.txt; "$cli" -q --bad --format tsv in)"
"$cli" -q --format jsonl -o "$work/out.jsonl" in
check "a format into a file" '{"address":"ann@x.example","count":1,"source":"in/a.txt"}' "$(head -1 "$work/out.jsonl")"
"$cli" -q --format csv --separator ';' in >/dev/null 2>&1
check "--separator only with the list format" 2 $?

# A do-not-mail list by address and by domain, letter case aside; ignore-case.
printf 'Ann@X.example\n\n  @sub.example  \n' >"$work/prov/exclude.txt"
printf 'ann@x.example Dan@deep.SUB.example eve@notsub.example ANN@x.example x@sub.example.\n' >"$work/prov/ex.txt"
kept=$("$cli" --exclude "$work/prov/exclude.txt" ex.txt 2>"$work/err")
check "excluded addresses are left out" 'eve@notsub.example' "$kept"
check "excluded addresses are counted" 'vorlix-cli: left out 2 addresses on the do-not-mail list' "$(cat "$work/err")"
check "the bad list is not excluded from" 'x@sub.example.' "$("$cli" -q --bad --exclude "$work/prov/exclude.txt" ex.txt)"
"$cli" -q --exclude "$work/prov/missing.txt" ex.txt >/dev/null 2>"$work/err"
check "an exclusion list that cannot be read fails the import" '3|vorlix-cli: the import failed: '"$work"'/prov/missing.txt: File not found.' "$?|$(cat "$work/err")"
"$cli" -q --exclude "$work/prov" ex.txt >/dev/null 2>"$work/err"
check "a folder given as a list is named so" '3|vorlix-cli: the import failed: '"$work"'/prov: is a folder, not a file.' "$?|$(cat "$work/err")"
mkfifo "$work/prov/no-writer"
"$cli" -q --exclude "$work/prov/no-writer" ex.txt >/dev/null 2>"$work/err"
check "a pipe given as a list is refused at once" '3|vorlix-cli: the import failed: '"$work"'/prov/no-writer: not a regular file (a pipe or a device)' "$?|$(cat "$work/err")"
check "ignore-case keeps the first spelling" $'ann@x.example\t2\nDan@deep.SUB.example\t1\neve@notsub.example\t1' \
    "$("$cli" -q --ignore-case --format tsv ex.txt | cut -f1,2)"
check "letter case counts by default" 4 "$("$cli" -q ex.txt | wc -l)"
check "the same list read by one or by four" "$("$cli" -q -j 1 --format tsv .)" "$("$cli" -q -j 4 --format tsv .)"
"$cli" -q -j 0 . >/dev/null 2>&1
check "-j takes a number of files from 1" 2 $?
cd - >/dev/null

# Paths from a list, one a line or parted by NUL: read in one run, however
# long the list (xargs would cut one over 128 KiB into several runs).
mkdir -p "$work/many"
for i in $(seq 1 1500); do printf 'l%d@list.example\n' "$i" >"$work/many/$(printf 'a-long-name-to-fill-the-list-%0100d' "$i")"; done
"$cli" -q --list-files "$work/many" >"$work/many.lst"
check "a list of paths over 128 KiB" 1 "$(($(stat -c %s "$work/many.lst") > 131072))"
check "--files-from reads every path of a long list in one run" "$("$cli" -q --format tsv "$work/many")" \
    "$("$cli" -q --format tsv --files-from "$work/many.lst")"
check "--files-from after the paths named" $'ann@example.org\nbob@example.net\nl1@list.example' \
    "$(head -1 "$work/many.lst" | "$cli" -q "$work/tree/mail.eml" --files-from -)"
check "an empty --files-from reads nothing, not standard input" '|0' \
    "$(echo stdin@not.read | "$cli" -q --files-from /dev/null)|$?"
"$cli" -q --files-from "$work/no-list" >"$work/out" 2>"$work/err"
check "a list that cannot be read fails the run" "3|vorlix-cli: $work/no-list: File not found.|" "$?|$(cat "$work/err")|$(cat "$work/out")"

# Names with a line break or a tab go through NUL-parted lists whole.
mkdir -p "$work/odd"
printf 'nl@odd.example\n' >"$work/odd/line"$'\n'"break"
printf 'tab@odd.example\n' >"$work/odd/tab"$'\t'"here"
"$cli" --list-files "$work/odd" >"$work/odd.lst" 2>"$work/err"
check "--list-files refuses a line break without -0" "1|0|vorlix-cli: a name holds a line break, which a list of lines cannot hold; give -0: $work/odd/line\\x0Abreak" \
    "$?|$(stat -c %s "$work/odd.lst")|$(cat "$work/err")"
check "--list-files -0 names each file once, NUL-terminated" "$work/odd/line"$'\n'"break|$work/odd/tab"$'\t'"here|" \
    "$("$cli" --list-files -0 "$work/odd" | tr '\0' '|')"
check "-0 --files-from reads names with line breaks" "$("$cli" -q --format tsv "$work/odd")" \
    "$("$cli" --list-files -0 "$work/odd" | "$cli" -q -0 --files-from - --format tsv)"
"$cli" --list-files "$work/tree" "$work/tree/missing" >/dev/null 2>"$work/err"
check "--list-files tells what it cannot reach" "4|vorlix-cli: not read: 1 not found ($work/tree/missing)" "$?|$(cat "$work/err")"

# Both lists from one reading, each written whole.
"$cli" -q --format tsv -o "$work/both-good" --bad-output "$work/both-bad" "$work/tree"
check "--bad-output beside the good list" "$("$cli" -q --format tsv "$work/tree")|$("$cli" -q --bad --format tsv "$work/tree")" \
    "$(cat "$work/both-good")|$(cat "$work/both-bad")"
"$cli" -q --bad-output "$work/no/such/folder/bad" "$work/tree" >/dev/null 2>"$work/err"
check "an unwritable bad list is named" "1|vorlix-cli: $work/no/such/folder/bad: File not found." "$?|$(cat "$work/err")"

# The merge: lists of consecutive parts give one run's lists, counts and first sources kept.
printf 'ann@example.org zed@z.example lone@\n' >"$work/part3.txt"
for part in "$work/tree/mail.eml" "$work/tree/inner" "$work/part3.txt"; do
    "$cli" -q --format tsv --bad-output "$work/bad-$(basename "$part")" "$part" >"$work/good-$(basename "$part")"
done
for format in list tsv csv jsonl; do
    check "a merge is one run ($format)" \
        "$("$cli" -q --format "$format" --bad-output "$work/one-bad" "$work/tree/mail.eml" "$work/tree/inner" "$work/part3.txt"; cat "$work/one-bad")" \
        "$("$cli" -q --merge --format "$format" --bad-output "$work/merged-bad" "$work"/good-{mail.eml,inner,part3.txt} "$work"/bad-{mail.eml,inner,part3.txt}; cat "$work/merged-bad")"
done
printf 'ann@example.org\t1\ta\nbob@example.org\n' >"$work/broken.tsv"
"$cli" -q --merge -o "$work/merged" "$work/good-inner" "$work/broken.tsv" 2>"$work/err"
check "a malformed line fails the merge, named, nothing written" \
    "3|vorlix-cli: $work/broken.tsv:2: no line of a --format tsv list: not three fields parted by tabs|no file" \
    "$?|$(cat "$work/err")|$([ -e "$work/merged" ] && echo file || echo no file)"
"$cli" -q --merge "$work/good-inner" "$work/no-shard.tsv" >"$work/out" 2>"$work/err"
check "a missing list fails the merge" "3|vorlix-cli: $work/no-shard.tsv: File not found.|" "$?|$(cat "$work/err")|$(cat "$work/out")"

# Twenty PDFs, eight deep readers and room for 64 open descriptors: every
# reader keeps room to start its PDF helper.
mkdir -p "$work/pdfs"
for i in $(seq 1 20); do cp "$(dirname "$0")/data/contacts.pdf" "$work/pdfs/p$i.pdf"; done
pdf_list=$("$cli" -q --deep -j 8 "$work/pdfs" | md5sum)
low=$(ulimit -n 64; "$cli" -q --deep -j 8 "$work/pdfs" 2>"$work/err" | md5sum; echo "exit ${PIPESTATUS[0]}")
check "a low limit on open files starts every PDF helper" "$pdf_list"$'\nexit 0|' "$low|$(cat "$work/err")"

# Under a limit on address space, eight deep readers of a large mailbox
# read it as two do, instead of running out of memory.
python3 -c '
import sys
with open(sys.argv[1], "w") as box:
    for i in range(200000):
        box.write("From a@b Mon Jan  4 10:00:00 2027\nFrom: s%d@box.example\n\n" % i + " ".join("u%d@x.example" % (i * 31 + k) for k in range(8)) + "\n\n")
' "$work/large.mbox"
if [ "$address_limit" != unlimited ]; then
    expected=$("$cli" -q --deep -j 2 "$work/large.mbox" | md5sum)
    limited=$(ulimit -v 655360; "$cli" -q --deep -j 8 "$work/large.mbox" 2>"$work/err" | md5sum)
    check "a limit on address space does not fail eight deep readers" "$expected|" "$limited|$(cat "$work/err")"
fi

# A limit on processes leaves fewer threads than -j asks for: the run reads
# with those it gets. (Root knows no such limit, so the run is nobody's.)
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$work" "$work/many"
    unlimited=$("$cli" -q -j 8 "$work/many" | md5sum)
    for limit in 4 5; do
        found=$(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
            bash -c "ulimit -u $limit; exec \"\$0\" -q -j 8 \"\$1\"" "$cli" "$work/many" 2>"$work/err" | md5sum)
        check "a limit of $limit processes reads with fewer readers" "$unlimited|" "$found|$(cat "$work/err")"
    done
fi

# Lists of names: read from where standard input stands, bounded, and a NUL
# in a list of lines is refused rather than cut the name there.
printf '%s\n%s\n' "$work/tree/mail.eml" "$work/part3.txt" >"$work/names"
check "--files-from - reads on from where standard input stands" $'ann@example.org\nzed@z.example' \
    "$({ read -r skipped; "$cli" -q --files-from -; } <"$work/names")"
printf '%s\0%s\n' "$work/tree/mail.eml" "$work/part3.txt" >"$work/nul-names"
"$cli" -q --files-from "$work/nul-names" >"$work/out" 2>"$work/err"
check "a NUL in a list of lines is refused" \
    "3|vorlix-cli: $work/nul-names: a name holds a NUL byte, which no path can hold; give -0 if the names are parted by NUL.|" \
    "$?|$(cat "$work/err")|$(cat "$work/out")"
"$cli" -q --files-from /dev/zero -0 >"$work/out" 2>"$work/err"
check "a list of names has a bound" "3|vorlix-cli: /dev/zero: larger than 256 MiB." "$?|$(cat "$work/err")"

(ulimit -v "$address_limit"; "$cli" -q --merge /dev/zero) >"$work/out" 2>"$work/err"
check "a merge line has a bound" \
    "3|vorlix-cli: /dev/zero:1: no line of a --format tsv list: a line longer than 256 MiB, which no record is|" \
    "$?|$(cat "$work/err")|$(cat "$work/out")"
"$cli" -q --merge "$work/tree" >"$work/out" 2>"$work/err"
check "a folder given to merge is told as one" "3|vorlix-cli: $work/tree: is a folder, not a file." "$?|$(cat "$work/err")"

# Standard output closed: the list has nowhere to go, and that is a failure.
for options in "$work/tree/mail.eml" "--bad $work/tree/mail.eml" "--merge $work/good-inner" "--list-files $work/tree"; do
    "$cli" -q $options >&- 2>"$work/err"
    check "a closed standard output fails ($options)" "1|vorlix-cli: the list could not be written: standard output is closed" \
        "$?|$(cat "$work/err")"
done

# The reader of standard output leaves early: the bad list's file is still written whole.
rm -f "$work/bad-beside"
status=$("$cli" -q --bad-output "$work/bad-beside" "$work/many-lines.txt" "$work/tree/inner" | head -1 >/dev/null; echo "${PIPESTATUS[0]}")
check "a closed pipe still leaves the bad list written" "141|x@y" "$status|$(head -1 "$work/bad-beside")"

for conflict in "--bad --bad-output x" "-0" "--list-files --format tsv" "--merge --deep" "--files-from - -"; do
    "$cli" $conflict </dev/null >/dev/null 2>&1
    check "usage error: $conflict" 2 $?
done

report
