# bash completion for mivra                                  -*- shell-script -*-

# The outputs folder of the mivra that would run: $DJDIR/lib/mivra/outputs when DJDIR is
# set, otherwise share/mivra/outputs beside the program (a build tree) or in ../share.
_mivra_outputs_dir()
{
    if [[ -n ${DJDIR-} ]]; then
        printf '%s\n' "$DJDIR/lib/mivra/outputs"
        return
    fi
    local program dir
    program=$(type -P "${1:-mivra}") || return
    program=$(readlink -f -- "$program" 2>/dev/null || printf '%s' "$program")
    dir=${program%/*}
    if [[ -d $dir/share/mivra/outputs ]]; then
        printf '%s\n' "$dir/share/mivra/outputs"
    else
        printf '%s\n' "$dir/../share/mivra/outputs"
    fi
}

_mivra()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    case $prev in
        -t | -o)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return
            ;;
        --picture-prefix)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames -o nospace 2>/dev/null
            return
            ;;
        -P)
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        local options="--dump -d --debug --verbose --simple --noremap -t -P --inline --help
            --version --nopict -n -o --picture-prefix --hidden-text"
        local dir name personalities=()
        dir=$(_mivra_outputs_dir "${COMP_WORDS[0]}")
        if [[ -d $dir ]]; then
            for name in "$dir"/*; do
                [[ -f $name ]] && personalities+=("--${name##*/}")
            done
        fi
        COMPREPLY=($(compgen -W "$options ${personalities[*]}" -- "$cur"))
        return
    fi

    # Documents: RTF files first, any file when none matches.
    COMPREPLY=($(compgen -f -X '!*.[rR][tT][fF]' -- "$cur") $(compgen -d -- "$cur"))
    [[ ${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _mivra mivra
