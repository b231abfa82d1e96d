#!/usr/bin/env bash
# End-to-end benchmark: bigsub-cli --stdout in each output form (read from
# the command's own help, so a new form is measured without a change here),
# also without captions and on an LF copy of the file, against a plain
# read-whole/write-whole copy of a file of that output's size, in the same
# run, interleaved. With BIGSUB_BASELINE_CLI set to another build of
# bigsub-cli, that one is timed in the same rounds too (before/after).
#
#   bench/run.sh [CUES] [RUNS]     (defaults: 600000 cues, 7 runs of each)
#
# The figures need a quiet machine: see bench/README.md.
set -euo pipefail

cues=${1:-600000}
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BIGSUB_BENCH_BUILD:-$root/build-bench}"
baseline=${BIGSUB_BASELINE_CLI:-}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBIGSUB_TESTS=OFF -DBIGSUB_BENCH=ON >/dev/null
cmake --build "$build" --parallel >/dev/null
cli="$build/cli/bigsub-cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input="$work/big.srt"
"$build/bench/make_srt" "$input" "$cues"
tr -d '\r' <"$input" >"$work/big-lf.srt"
size=$(stat -c %s "$input")

# Each variant: a name, then the input, then the command's options.
variants=()
for form in $("$cli" --help | sed -n 's/^ \{20\}\([a-z][a-z0-9]*\): .*/\1/p'); do
    variants+=("$form|$input|--form $form")
done
variants+=("braces,no-captions|$input|--no-captions" "braces,LF|$work/big-lf.srt|")

# Runs a command, output to $work/out; prints "<microseconds> <peak KiB>".
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/out" 2>/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for variant in "${variants[@]}"; do
    IFS='|' read -r name file options <<<"$variant"
    # shellcheck disable=SC2086
    "$cli" $options --stdout "$file" >"$work/expected-$name" 2>/dev/null
    : >"$work/copy-$name" && : >"$work/new-$name" && : >"$work/old-$name"
done
cat "$input" "$work/big-lf.srt" >/dev/null  # every run starts from a warm page cache

for _ in $(seq "$runs"); do
    for variant in "${variants[@]}"; do
        IFS='|' read -r name file options <<<"$variant"
        measure "$build/bench/copy_whole" "$work/expected-$name" >>"$work/copy-$name"
        # shellcheck disable=SC2086
        measure "$cli" $options --stdout "$file" >>"$work/new-$name"
        if [ -n "$baseline" ]; then
            # shellcheck disable=SC2086
            measure "$baseline" $options --stdout "$file" >>"$work/old-$name"
        fi
    done
done

printf 'input: %d bytes (%.1f MB), %d cues, median of %d interleaved runs each\n' "$size" \
    "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" "$cues" "$runs"
for variant in "${variants[@]}"; do
    IFS='|' read -r name file options <<<"$variant"
    in_size=$(stat -c %s "$file")
    out_size=$(stat -c %s "$work/expected-$name")
    copy_us=$(cut -d' ' -f1 "$work/copy-$name" | median)
    us=$(cut -d' ' -f1 "$work/new-$name" | median)
    kib=$(cut -d' ' -f2 "$work/new-$name" | sort -n | tail -1)
    awk -v name="$name" -v us="$us" -v kib="$kib" -v copy="$copy_us" -v in_size="$in_size" \
        -v out_size="$out_size" 'BEGIN {
        printf "%-20s %7.1f ms, copy of its output %7.1f ms, time ratio %5.2f, peak %6.1f MB = %4.2f x (input + output)\n",
            name, us / 1000, copy / 1000, us / copy, kib / 1024, kib * 1024 / (in_size + out_size) }'
    if [ -n "$baseline" ]; then
        old=$(cut -d' ' -f1 "$work/old-$name" | median)
        awk -v name="$name" -v us="$old" -v copy="$copy_us" 'BEGIN {
            printf "%-20s %7.1f ms, time ratio %5.2f (baseline build)\n", "  before", us / 1000, us / copy }'
    fi
done
echo "targets: every time ratio at most 1.2; peak memory at most the input plus the output"
