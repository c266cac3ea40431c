# bash completion for vorlix-cli
_vorlix_cli()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        -o|--output|--exclude|--bad-output|--files-from)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --separator)
            COMPREPLY=($(compgen -W "';' ',' ' ' '|'" -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'list tsv csv jsonl' -- "$cur"))
            return
            ;;
        -j|--jobs)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--bad --bad-output --separator -o --output -q --quiet --deep --format --exclude --ignore-case -j --jobs --files-from -0 --null --list-files --merge --help --version' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -o bashdefault -F _vorlix_cli vorlix-cli
