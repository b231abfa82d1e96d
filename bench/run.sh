#!/usr/bin/env bash
# End-to-end benchmark: bigsub-cli --stdout in each output form (braces,
# font, ass) on a generated 48 MB subtitle file against a plain
# read-whole/write-whole copy of the same file, in the same run, with the
# outputs going to a file beside the input.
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

: >"$work/copy" && : >"$work/braces" && : >"$work/font" && : >"$work/ass"
for _ in $(seq "$runs"); do
    measure "$build/bench/copy_whole" "$input" >>"$work/copy"
    for form in braces font ass; do
        measure "$build/cli/bigsub-cli" --form "$form" --stdout "$input" >>"$work/$form"
    done
done

copy_us=$(cut -d' ' -f1 "$work/copy" | median)
copy_kib=$(cut -d' ' -f2 "$work/copy" | sort -n | tail -1)

printf 'input: %d bytes (%.1f MB), %d cues, median of %d runs each\n' "$size" \
    "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" "$cues" "$runs"
awk -v copy="$copy_us" -v kib="$copy_kib" 'BEGIN {
    printf "read-whole/write-whole copy:        %8.1f ms, peak %6.1f MB\n", copy / 1000, kib / 1024 }'
for form in braces font ass; do
    us=$(cut -d' ' -f1 "$work/$form" | median)
    kib=$(cut -d' ' -f2 "$work/$form" | sort -n | tail -1)
    awk -v form="$form" -v us="$us" -v kib="$kib" -v copy="$copy_us" -v size="$size" 'BEGIN {
        printf "bigsub-cli --form %-6s --stdout: %8.1f ms, peak %6.1f MB, time ratio %5.2f, memory / size %5.2f\n",
            form, us / 1000, kib / 1024, us / copy, kib * 1024 / size }'
done
echo "targets: braces time ratio at most 1.5, memory / size at most 2.6"
