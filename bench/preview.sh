#!/usr/bin/env bash
# How long bigsub-cli --preview takes, for files of 100 KB, 10 MB and
# 50 MB, in each form: cold (fontconfig's cache built in the run, as on a
# first run) and warm (the cache there), against a plain --dry-run of the
# same file (one read, the detection, the conversion counted) in the same
# run. Target: under 0.5 s warm whatever the size.
#   bench/preview.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "${1:-$root/build}" && pwd)/cli/bigsub-cli
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../tests/support/big_srt.sh
. "$root/tests/support/big_srt.sh"

# The best of RUNS wall-clock times of a command, in seconds.
best() {
    local best_time= start end took
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc)
        if [ -z "$best_time" ] || [ "$(echo "$took < $best_time" | bc)" = 1 ]; then
            best_time=$took
        fi
    done
    printf '%.3f' "$best_time"
}

# Cold: the system's fonts with a cache folder of the run's own, emptied
# before each try, so fontconfig builds every cache as on a first run.
cat >"$work/cold.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>
<include ignore_missing="yes">/etc/fonts/conf.d</include>
<cachedir>$work/cold-cache</cachedir></fontconfig>
CONF
cold() {
    rm -rf "$work/cold-cache"
    FONTCONFIG_FILE=$work/cold.conf XDG_CACHE_HOME=$work/xdg "$@"
}

printf '%-8s %-7s %10s %10s %10s\n' size form cold_s warm_s dry_run_s
for size in 100000 10000000 50000000; do
    make_big_srt "$work/in.srt" "$size"
    for form in braces font ass; do
        warm=$(best "$cli" --preview "$work/p.png" --form "$form" "$work/in.srt")
        cold_time=$(best cold "$cli" --preview "$work/p.png" --form "$form" "$work/in.srt")
        dry=$(best "$cli" --dry-run --form "$form" "$work/in.srt")
        printf '%-8s %-7s %10s %10s %10s\n' "$((size / 1000))K" "$form" "$cold_time" "$warm" "$dry"
    done
done
