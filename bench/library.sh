#!/usr/bin/env bash
# A library run: bigsub-cli -r over FILES subtitle files of about 80 KB
# each, one file at a time (-j 1) against the default (several at once),
# each on a fresh copy of the tree on the same disk, interleaved, RUNS
# times. Most of the time is each file's flush; the file system commits
# flushes that wait together, which is what running several at once buys.
#
#   bench/library.sh [FILES] [RUNS]     (defaults: 2000 files, 5 runs)
#
# Set BIGSUB_BENCH_DIR to measure on another disk (default: a folder under
# the build). The figures need a quiet machine: see bench/README.md.
set -euo pipefail

files=${1:-2000}
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BIGSUB_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBIGSUB_TESTS=OFF -DBIGSUB_BENCH=ON >/dev/null
cmake --build "$build" --parallel >/dev/null
cli="$build/cli/bigsub-cli"

work=$(mktemp -d "${BIGSUB_BENCH_DIR:-$build}/library.XXXXXX")
trap 'rm -rf "$work"' EXIT
# About 80 KB: some 950 cues.
"$build/bench/make_srt" "$work/one.srt" 950
mkdir -p "$work/tree"
for ((i = 0; i < files; i++)); do
    folder="$work/tree/$((i % 40))"
    mkdir -p "$folder"
    cp "$work/one.srt" "$folder/$i.srt"
done
echo "$files files of $(stat -c %s "$work/one.srt") bytes, $(nproc) processors"

# Times one run on a fresh copy; prints the seconds.
time_run() {
    rm -rf "$work/run"
    cp -a "$work/tree" "$work/run"
    sync
    local start end
    start=$(date +%s.%N)
    "$cli" "$@" -r "$work/run" 2>"$work/log" >/dev/null
    end=$(date +%s.%N)
    tail -n 1 "$work/log" | grep -q "^$files converted, 0 failed" ||
        { echo "the run did not convert every file:"; tail -n 3 "$work/log"; exit 1; }
    echo "$end - $start" | bc -l
}

one=()
many=()
for ((r = 0; r < runs; r++)); do
    one+=("$(time_run -j 1)")
    many+=("$(time_run)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
m1=$(median "${one[@]}")
mn=$(median "${many[@]}")
printf 'one at a time (-j 1): %.2f s\n' "$m1"
printf 'several at once (default): %.2f s\n' "$mn"
printf 'speed-up: %.2fx\n' "$(echo "$m1 / $mn" | bc -l)"
