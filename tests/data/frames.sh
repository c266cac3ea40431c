# The answers of a PDF helper that serves one file after another, for the
# stand-ins here: `frame TEXT` writes TEXT as one frame (a 4-byte
# little-endian length, then the bytes; ASCII under 64 KiB), `end_of_file
# STATUS` ends the file's answer (0 read, 1 not readable).
nl='
'
frame() {
    length=${#1}
    printf "$(printf '\\%03o\\%03o\\000\\000' $((length % 256)) $((length / 256)))"
    printf '%s' "$1"
}
end_of_file() {
    printf "\\377\\377\\377\\377$(printf '\\%03o' "$1")"
}
