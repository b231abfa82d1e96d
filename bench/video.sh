#!/usr/bin/env bash
# A video of SIZE megabytes (default 2048) with a SubRip track, made by
# copying a short clip over and over: bigsub-cli adding its companion track
# (read once, written once, flushed) against `cp` of the same file followed
# by `sync` of the copy, on the same disk, interleaved, RUNS times each
# (default 3); then the peak memory of bigsub-cli on this video and on one a
# quarter of its size, which should not differ by much.
#   bench/video.sh [SIZE_MB] [RUNS]
# Needs FFmpeg and GNU time (scripts/install-deps bench); the video goes into
# BIGSUB_BENCH_DIR (default: a folder under bench/ in this tree, on the
# disk the figures are for), which needs about three times SIZE free.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-2048}
runs=${2:-3}
build=${BIGSUB_BENCH_BUILD:-$root/build-bench}
dir=${BIGSUB_BENCH_DIR:-$root/bench/video-files}
for tool in ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "needs $tool: scripts/install-deps bench"; exit 2; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBIGSUB_TESTS=OFF >/dev/null
cmake --build "$build" --target bigsub-cli >/dev/null
cli=$build/cli/bigsub-cli
mkdir -p "$dir"
cd "$dir"
trap 'rm -f clip.srt copy.mkv cpu.txt' EXIT

# A clip of 10 s at a high bit rate with its subtitles, then as many copies
# of it, one after another, as make SIZE.
make_video() { # NAME MEGABYTES
    if [ ! -f clip.mkv ]; then
        for ((i = 0; i < 5; i++)); do
            printf '%d\n00:00:0%d,000 --> 00:00:0%d,800\nCaption %d 字幕\n\n' $((i + 1)) $((i * 2)) $((i * 2 + 1)) "$i"
        done >clip.srt
        ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=25:d=10 -f lavfi -i sine=d=10 \
            -i clip.srt -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -b:v 40M \
            -c:a aac -c:s copy -metadata:s:s:0 language=chi clip.mkv
    fi
    local clip copies
    clip=$(stat -c %s clip.mkv)
    copies=$(((($2 << 20) + clip - 1) / clip))
    ffmpeg -v error -y -stream_loop $((copies - 1)) -i clip.mkv -map 0 -c copy "$1"
}
[ -f "video-$size_mb.mkv" ] || make_video "video-$size_mb.mkv" "$size_mb"
quarter=$((size_mb / 4))
[ -f "video-$quarter.mkv" ] || make_video "video-$quarter.mkv" "$quarter"
# FFmpeg's writer puts a CRC-32 in every cluster and BigSub keeps them
# where the video had them: that checksum is most of the work. A copy
# made by MKVToolNix has none.
variants=("video-$size_mb.mkv")
if command -v mkvmerge >/dev/null; then
    [ -f "nocrc-$size_mb.mkv" ] || mkvmerge -q -o "nocrc-$size_mb.mkv" "video-$size_mb.mkv"
    variants+=("nocrc-$size_mb.mkv")
fi

seconds() { # COMMAND...: wall time
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
for video in "${variants[@]}"; do
    echo "$video: $(($(stat -c %s "$video") >> 20)) MB, on $(df -h . | awk 'NR == 2 { print $1 }')"
    total_cli=0 total_cp=0
    for ((run = 1; run <= runs; run++)); do
        rm -f copy.mkv
        cp_time=$(seconds sh -c "cp '$video' copy.mkv && sync copy.mkv")
        rm -f copy.mkv
        "$cli" --undo "$video" 2>/dev/null # back to no companion, outside the timing
        cli_time=$(seconds /usr/bin/time -f '%U %S' -o cpu.txt "$cli" "$video" 2>/dev/null)
        printf '  run %d: cp+sync %.2f s, bigsub-cli %.2f s (processor %s s user, %s s system)\n' \
            "$run" "$cp_time" "$cli_time" $(cat cpu.txt)
        total_cp=$(echo "$total_cp + $cp_time" | bc)
        total_cli=$(echo "$total_cli + $cli_time" | bc)
    done
    printf '  bigsub-cli / cp+sync: %.2f (target: 1.3 at most)\n' "$(echo "$total_cli / $total_cp" | bc -l)"
done
video=video-$size_mb.mkv

peak() { # FILE: peak memory of a conversion, in MB
    "$cli" --undo "$1" 2>/dev/null
    /usr/bin/time -f %M "$cli" "$1" 2>&1 >/dev/null | tail -n1 | awk '{ printf "%.1f", $1 / 1024 }'
}
echo "peak memory: $(peak "video-$quarter.mkv") MB for $quarter MB, $(peak "$video") MB for $size_mb MB"
