# bash completion of velquist-cli: commands, each command's options, COM numbers and
# devices for --port, files where a command takes them.

_velquist_cli_options()
{
    local bus="--port --baud --parity --data-bits --stop-bits --timeout-ms --connect-timeout-ms --retries --trace --workbook"
    local common="-h --help -q --quiet -v --verbose --json --csv"
    case $1 in
        ports)    echo "$common" ;;
        scan)     echo "$common $bus --ids" ;;
        read)     echo "$common $bus --id --out --single" ;;
        write)    echo "$common $bus --id" ;;
        diff)     echo "$common $bus --id" ;;
        download) echo "$common $bus --ids --all --dry-run" ;;
        backup)   echo "$common $bus --ids --dir --fail-on-change" ;;
        restore)  echo "$common $bus --dir --ids --to-id --all --dry-run" ;;
        monitor)  echo "$common $bus --id --interval-ms --count --out" ;;
    esac
}

_velquist_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="ports scan read write diff download backup restore monitor help"
    # --opt=value arrives as three words: --opt, =, value.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    local cmd= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -q|--quiet|-v|--verbose) ;;
            -*) break ;;
            *) cmd=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $cmd ]]; then
        COMPREPLY=($(compgen -W "$commands -h --help -V --version -q --quiet -v --verbose" -- "$cur"))
        return
    fi
    if [[ $cmd == help ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    case $prev in
        --port)
            local ports
            ports=$(velquist-cli ports 2>/dev/null | awk '{print $1}')
            COMPREPLY=($(compgen -W "$ports" -- "$cur") $(compgen -f -- "${cur:-/dev/tty}"))
            return ;;
        --parity) COMPREPLY=($(compgen -W "N E O" -- "$cur")); return ;;
        --baud) COMPREPLY=($(compgen -W "9600 19200 38400 57600 115200" -- "$cur")); return ;;
        --data-bits) COMPREPLY=($(compgen -W "5 6 7 8" -- "$cur")); return ;;
        --stop-bits) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return ;;
        --workbook|--out) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --id|--ids|--to-id|--timeout-ms|--connect-timeout-ms|--retries|--interval-ms|--count) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_velquist_cli_options "$cmd")" -- "$cur"))
    elif [[ $cmd == diff || $cmd == download ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

complete -F _velquist_cli velquist-cli
