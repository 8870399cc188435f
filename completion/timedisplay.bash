# bash completion for timedisplay: the commands, then PATH (files) or --prefix DIR (folders).
# bash-completion loads it from share/bash-completion/completions the first time Tab is
# pressed after timedisplay; without bash-completion, `source` it from ~/.bashrc. It needs
# nothing but bash.

_timedisplay() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W 'status install remove locate --help --version' \
            -- "$cur")
        return 0
    fi
    local command=${COMP_WORDS[1]}
    case $command in
    status | install | remove | locate) ;;
    *) return 0 ;;
    esac

    # The folder of --prefix: "--prefix DIR", and "--prefix=DIR", which bash splits at the "="
    # into three words unless "=" has been taken out of COMP_WORDBREAKS.
    local folder
    if [[ $cur == = && $prev == --prefix ]]; then
        folder=
    elif [[ $prev == --prefix ]]; then
        folder=$cur
    elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --prefix ]]; then
        folder=$cur
    elif [[ $cur == --prefix=* ]]; then
        folder=${cur#--prefix=}
    fi
    if [[ -v folder ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$folder")
        [[ $cur == --prefix=* ]] && COMPREPLY=("${COMPREPLY[@]/#/--prefix=}")
        return 0
    fi

    # What the words before this one already gave: PATH, --prefix, or the end of the options.
    local i given= ended=
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ $ended ]]; then
            given=1
            continue
        fi
        case ${COMP_WORDS[i]} in
        --) ended=1 ;;
        --prefix)
            given=1
            ((i++))
            [[ ${COMP_WORDS[i]} == = ]] && ((i++))
            ;;
        *) given=1 ;;
        esac
    done
    # One PATH or one --prefix at most, and locate takes no PATH.
    [[ $given ]] && return 0
    if [[ ! $ended && $cur == -* ]]; then
        local options=--prefix
        [[ $command != locate ]] && options+=' --'
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return 0
    fi
    if [[ $command == locate ]]; then
        [[ ! $ended ]] && COMPREPLY=(--prefix)
        return 0
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
}
complete -F _timedisplay timedisplay
