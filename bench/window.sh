#!/usr/bin/env bash
# The window on big files: drives the real window of each backend on a
# virtual display with a window manager, for generated subtitle files of
# 100 KB, 1 MB and 10 MB, and prints two times, each until the window took
# a key (not only until it was shown): from choosing the file (Enter in the
# open dialog) to the confirmation answered by a "y" pressed the moment it
# was active, and from there to the report closed by an Enter pressed the
# moment it was active; the times come from X events (bench/window_probe). Targets: the confirmation at most 0.3 s for 1 MB and 1 s for
# 10 MB, the report at most 1 s for 10 MB.
#
#   bench/window.sh [qt|win32|both] [RUNS]    (defaults: both, 3 runs; median)
# Uses build-bench/ (the Qt program) and build-win32/ (bigsub.exe), which it
# builds when missing, and a Wine prefix of its own under /tmp.
set -uo pipefail
backends=${1:-both}
runs=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${BIGSUB_BENCH_INSIDE:-}" ]; then
    case "$backends" in qt | win32 | both) ;; *) echo "usage: $0 [qt|win32|both] [RUNS]" >&2; exit 2 ;; esac
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBIGSUB_TESTS=OFF \
        -DBIGSUB_BENCH=ON -DBIGSUB_QT=ON >/dev/null || exit 1
    cmake --build "$root/build-bench" --target make_srt window_probe bigsub >/dev/null || {
        echo "$0: cannot build the window, make_srt or window_probe (scripts/install-deps bench" \
            "installs what they need)" >&2
        exit 1
    }
    if [ "$backends" != qt ]; then
        cmake -S "$root" -B "$root/build-win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null || exit 1
        cmake --build "$root/build-win32" --target bigsub >/dev/null || exit 1
    fi
    BIGSUB_BENCH_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$backends" "$runs"
fi

source "$root/tests/support/window_manager.sh"
work=$(mktemp -d /tmp/bigsub-window-bench.XXXXXX)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "${WINEPREFIX:-}" ] && timeout 30 wineserver -k >/dev/null 2>&1
    stop_window_manager
    rm -rf "$work"
}
trap cleanup EXIT
start_window_manager || exit 1

# Files of about the wanted sizes, from the per-cue size of a small one.
"$root/build-bench/bench/make_srt" "$work/probe.srt" 1000
per_cue=$(($(stat -c %s "$work/probe.srt") / 1000))
for size in 100000 1000000 10000000; do
    "$root/build-bench/bench/make_srt" "$work/$size.srt" $((size / per_cue))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wait_for_window() {  # wait_for_window SEARCH...: the window's id, polled closely
    local found deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ]; do
        found=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
    done
    return 1
}

# One run on a fresh copy of FILE: start the program, open the dialog, type
# the file's name; then the probe presses Enter, answers the confirmation
# (titled 字幕加大) with "y" the moment it is active, and the report
# (信息：) with Enter likewise, and prints the microseconds to each answer
# taking effect.
measure() {  # measure BACKEND FILE
    local backend=$1 file=$2 window start answered reported
    cp "$file" "$work/run.srt"
    if [ "$backend" = qt ]; then
        LANG=C.UTF-8 "$root/build-bench/app/bigsub" 2>/dev/null &
        pid=$!
        window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
    else
        "$wine" "$root/build-win32/app/bigsub.exe" &
        pid=$!
        window=$(wait_for_window --class 'bigsub.exe')
    fi
    sleep 1
    eval "$(xwininfo -id "$window" | sed -nE 's/^ *Absolute upper-left X: *(-?[0-9]+)/left=\1/p;
        s/^ *Absolute upper-left Y: *(-?[0-9]+)/top=\1/p')"
    xdotool mousemove $((left + 64)) $((top + 19)) click 1
    if [ "$backend" = qt ]; then
        sleep 2
        xdotool type --delay 10 "$work/run.srt"
    else
        local dialog
        dialog=$(wait_for_window --name '打开')
        sleep 1
        eval "$(xdotool getwindowgeometry --shell "$dialog")"
        xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
        xdotool type --delay 10 "Z:${work//\//\\}\\run.srt"
    fi
    sleep 1
    "$root/build-bench/bench/window_probe" Return "字幕加大" y "信息：" Return
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    [ "$backend" = win32 ] && timeout 30 wineserver -w >/dev/null 2>&1
}

printf '%-8s %-13s %10s %10s %10s   (seconds until the window took the key; median of %d)\n' \
    backend answer 100KB 1MB 10MB "$runs"
for backend in qt win32; do
    [ "$backends" = both ] || [ "$backends" = "$backend" ] || continue
    # Wine and its GBK locale only now: the Qt run keeps the desktop's own.
    if [ "$backend" = win32 ]; then
        export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
        export LANG=zh_CN.GBK LC_ALL=zh_CN.GBK
        wine=/usr/lib/wine/wine64
        [ -x "$wine" ] || wine=wine64
        timeout 300 "$wine" wineboot --init >/dev/null 2>&1
        timeout 60 wineserver -w >/dev/null 2>&1
        source "$root/tests/support/wine_fonts.sh"
        use_song_font "$wine"
    fi
    confirmed=$(printf '%-8s %-13s' "$backend" confirmation)
    reported=$(printf '%-8s %-13s' "$backend" report)
    for size in 100000 1000000 10000000; do
        : >"$work/times"
        for _ in $(seq "$runs"); do measure "$backend" "$work/$size.srt" >>"$work/times"; done
        confirmed+=$(printf ' %10.2f' "$(cut -d' ' -f1 "$work/times" | median | awk '{ print $1 / 1e6 }')")
        reported+=$(printf ' %10.2f' "$(cut -d' ' -f2 "$work/times" | median | awk '{ print $1 / 1e6 }')")
    done
    echo "$confirmed"
    echo "$reported"
done
echo "targets: the confirmation at most 0.30 s for 1 MB and 1.00 s for 10 MB; the report at most 1.00 s for 10 MB"
