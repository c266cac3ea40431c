#!/usr/bin/env python3
"""Writes the shapes of input that once made a decoder's cost grow faster
than its input, each about SIZE bytes, beside a mail with a base64 body of
the same size to measure them against.

Usage: slow_shapes.py DIR [SIZE_MIB]
"""
import os
import sys


def write(path, parts):
    with open(path, "wb") as out:
        for part in parts:
            out.write(part)


def main():
    folder = sys.argv[1]
    size = int(sys.argv[2] if len(sys.argv) > 2 else 16) << 20
    os.makedirs(folder, exist_ok=True)
    header = b"From: a@b.cd\nContent-Transfer-Encoding: %s\n\n"
    # The measure: base64 of as many bytes.
    line = b"YW5uQGV4YW1wbGUub3JnIC4gcXVpY2sgYnJvd24gZm94IGp1bXBzIG92ZXIgdGhlIGxhenkgZG9nLg==\n"
    write(f"{folder}/base64.eml", [header % b"base64", line * (size // len(line))])
    # UTF-16 that is not ASCII.
    text = "Иван пишет ivan@example.org, ответ — завтра. ".encode("utf-16-le")
    write(f"{folder}/utf16-cyrillic.txt", [b"\xff\xfe", text * (size // len(text))])
    # Quoted-printable: an "=" followed by 200,000 blanks, again and again.
    run = b"=" + b" " * 200_000 + b"x ann@example.org\n"
    write(f"{folder}/qp-blanks.eml", [header % b"quoted-printable", run * (size // len(run))])
    # Header fields full of "=?" that never close (a field of 1.26 MB each).
    field = b"Subject: " + b"=?utf-8?B?QUJD " * (1_260_000 // 15) + b"\n"
    write(f"{folder}/open-words.eml", [b"From: a@b.cd\n", field * max(1, size // len(field)), b"\nbody ann@example.org\n"])
    # One file with a run of address characters over 1 MiB, then many small files.
    files = f"{folder}/after-long-run"
    os.makedirs(files, exist_ok=True)
    write(f"{files}/000-long-run.txt", [b"a" * (2 << 20), b"\n"])
    small = b"mail ann@example.org or bob@example.org to\rday\n" * 1000  # a lone CR cuts the text after a word
    for i in range(1, max(2, size // len(small))):
        write(f"{files}/{i:05d}.txt", [small])


if __name__ == "__main__":
    main()
