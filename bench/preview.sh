#!/usr/bin/env bash
# How long bigsub-cli --preview takes, for files of 100 KB, 10 MB and
# 50 MB, in each form: cold (fontconfig's cache built in the run, as on a
# first run) and warm (the cache there), against a plain --dry-run of the
# same file (one read, the detection, the conversion counted) in the same
# run. Target: under 0.5 s warm whatever the size. Needs GNU time and bc
# (scripts/install-deps bench).
#   bench/preview.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "${1:-$root/build}" && pwd)/cli/bigsub-cli
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../tests/support/big_srt.sh
. "$root/tests/support/big_srt.sh"

# The best of RUNS runs of a command: "WALL/CPU" in seconds, CPU being
# user and system time (which a busy machine does not inflate).
best() {
    local best_wall= best_cpu= wall user system cpu
    for _ in $(seq "$runs"); do
        read -r wall user system < <(/usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | tail -n 1)
        if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc)" = 1 ]; then
            best_wall=$wall
        fi
        cpu=$(echo "$user + $system" | bc)
        if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc)" = 1 ]; then
            best_cpu=$cpu
        fi
    done
    printf '%.2f/%.2f' "$best_wall" "$best_cpu"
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
cat >"$work/cold" <<COLD
#!/bin/sh
rm -rf "$work/cold-cache"
FONTCONFIG_FILE=$work/cold.conf XDG_CACHE_HOME=$work/xdg exec "\$@"
COLD
chmod +x "$work/cold"

echo "seconds, best of $runs runs, as wall/cpu (user + system)"
printf '%-8s %-7s %12s %12s %12s\n' size form cold warm dry_run
for size in 100000 10000000 50000000; do
    make_big_srt "$work/in.srt" "$size"
    for form in braces font ass; do
        warm=$(best "$cli" --preview "$work/p.png" --form "$form" "$work/in.srt")
        cold_time=$(best "$work/cold" "$cli" --preview "$work/p.png" --form "$form" "$work/in.srt")
        dry=$(best "$cli" --dry-run --form "$form" "$work/in.srt")
        printf '%-8s %-7s %12s %12s %12s\n' "$((size / 1000))K" "$form" "$cold_time" "$warm" "$dry"
    done
done
