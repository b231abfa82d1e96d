#!/usr/bin/env bash
# End-to-end benchmark: bigsub-cli --stdout on a generated 48 MB subtitle file
# against a plain read-whole/write-whole copy of the same file, in the same
# run, with the outputs going to a file beside the input.
#
#   bench/run.sh [CUES] [RUNS]     (defaults: 600000 cues, 7 runs of each)
set -euo pipefail

cues=${1:-600000}
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBIGSUB_TESTS=OFF -DBIGSUB_BENCH=ON >/dev/null
cmake --build "$build" --parallel >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input="$work/big.srt"
"$build/bench/make_srt" "$input" "$cues"
size=$(stat -c %s "$input")
cat "$input" >/dev/null  # both start from a warm page cache

# Runs a command, output to $work/out; prints "<seconds> <peak KiB>".
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/out" 2>/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/copy" && : >"$work/cli"
for _ in $(seq "$runs"); do
    measure "$build/bench/copy_whole" "$input" >>"$work/copy"
    measure "$build/cli/bigsub-cli" --stdout "$input" >>"$work/cli"
done

copy_us=$(cut -d' ' -f1 "$work/copy" | median)
cli_us=$(cut -d' ' -f1 "$work/cli" | median)
cli_kib=$(cut -d' ' -f2 "$work/cli" | sort -n | tail -1)
copy_kib=$(cut -d' ' -f2 "$work/copy" | sort -n | tail -1)

awk -v size="$size" -v cues="$cues" -v runs="$runs" -v copy="$copy_us" -v cli="$cli_us" \
    -v cli_kib="$cli_kib" -v copy_kib="$copy_kib" 'BEGIN {
    printf "input: %d bytes (%.1f MB), %d cues, median of %d runs each\n", size, size / 1e6, cues, runs
    printf "read-whole/write-whole copy: %8.1f ms, peak %6.1f MB\n", copy / 1000, copy_kib / 1024
    printf "bigsub-cli --stdout:         %8.1f ms, peak %6.1f MB\n", cli / 1000, cli_kib / 1024
    printf "time ratio (cli / copy):     %8.2f   (target at most 1.5)\n", cli / copy
    printf "peak memory / file size:     %8.2f   (target at most 2.6)\n", cli_kib * 1024 / size
}'
