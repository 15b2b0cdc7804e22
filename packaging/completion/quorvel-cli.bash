# bash completion for quorvel-cli                          -*- shell-script -*-

_quorvel_cli()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="init config backup restore versions disks verify status rebuild help"
    local common="--help --quiet --json --password-file"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        --password-file)
            COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --to)
            COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --progress)
            COMPREPLY=($(compgen -W "bar plain none" -- "$cur")); return ;;
        --overwrite)
            COMPREPLY=($(compgen -W "ask never always" -- "$cur")); return ;;
        --at|--disk)
            return ;;
    esac

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local options=$common
    case $command in
        backup) options+=" --dry-run --progress --if-due" ;;
        restore) options+=" --at --to --overwrite --dry-run --progress" ;;
        versions|disks) ;;
        verify) options+=" --disk --read --progress" ;;
        config) options+=" --yes" ;;
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command in
        config)
            local action="" j
            for ((j = i + 1; j < cword; j++)); do
                [[ ${words[j]} != -* ]] && { action=${words[j]}; break; }
            done
            case $action in
                "") COMPREPLY=($(compgen -W "show add-source remove-source target schedule retry" -- "$cur")) ;;
                add-source|target) COMPREPLY=($(compgen -d -- "$cur")) ;;
                remove-source) COMPREPLY=($(compgen -d -- "$cur")) ;;
                schedule)
                    [[ $prev == schedule ]] &&
                        COMPREPLY=($(compgen -W "none hourly daily weekly monthly" -- "$cur"))
                    [[ $prev == weekly ]] &&
                        COMPREPLY=($(compgen -W "sun mon tue wed thu fri sat" -- "$cur")) ;;
                retry) [[ $prev == retry ]] && COMPREPLY=($(compgen -W "next" -- "$cur")) ;;
            esac ;;
        restore|versions|rebuild)
            COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
} &&
complete -o filenames -F _quorvel_cli quorvel-cli

# ex: filetype=sh
