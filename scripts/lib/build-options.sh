# shellcheck shell=bash disable=SC2034
# The options scripts/setup.sh and scripts/package.sh share; sourced by them. The variables
# read_build_options sets are the script's own.
#
#   read_build_options PROGRAM "$@"
#
# reads --build-dir DIR (or --build-dir=DIR) into build_dir, -h or --help (the caller's usage
# function, then exit 0), and "--", after which every word goes to extra_cmake_args. Any other
# word goes to the caller's function take_option, when it has one, which answers 0 when it took
# the word; otherwise it is an unknown option. Usage errors end the script with status 64, the
# message starting with PROGRAM.
read_build_options() {
    local program="$1"
    shift
    while (($# > 0)); do
        case "$1" in
        --build-dir)
            [[ $# -ge 2 ]] || { echo "$program: --build-dir needs a folder" >&2; exit 64; }
            build_dir="$2"
            shift 2
            ;;
        --build-dir=*)
            build_dir="${1#*=}"
            shift
            ;;
        -h | --help)
            usage
            exit 0
            ;;
        --)
            shift
            extra_cmake_args=("$@")
            break
            ;;
        *)
            if declare -F take_option >/dev/null && take_option "$1"; then
                shift
            else
                echo "$program: unknown option '$1'" >&2
                usage >&2
                exit 64
            fi
            ;;
        esac
    done
}
