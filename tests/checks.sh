# The check counting of the shell tests: source it, call check, end with report.
passed=0
failed=0

check() { # name expected actual
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    fi
}

# Prints the counts; fails when any check failed.
report() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
