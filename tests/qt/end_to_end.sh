#!/usr/bin/env bash
# One run as a person would do it, on a real X display: start bigsub, click
# the open button, type a file's name into the real dialog, answer Yes and
# OK, close with Esc; then compare the file with what bigsub-cli makes of
# the same input, and keep screenshots of what was on screen.
#
#   tests/qt/end_to_end.sh BUILD_DIR      (run under xvfb-run)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
shots="$build/screenshots"
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"; kill "$pid" 2>/dev/null || true' EXIT

cp "$root/samples/sample.srt" "$work/film.srt"
cp "$root/samples/sample.srt" "$work/expected.srt"
"$build/cli/bigsub-cli" "$work/expected.srt" 2>/dev/null

export LANG=C.UTF-8
"$build/app/bigsub" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
sleep 1
import -window root "$shots/window.png"

# 按钮1 sits at (8, 7) and is 112 x 24 in the window's client area.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 8 + 56)) $((Y + 7 + 12)) click 1
sleep 2
import -window root "$shots/dialog.png"
xdotool type --delay 20 "$work/film.srt"
sleep 1
xdotool key Return
sleep 2
import -window root "$shots/confirm.png"
xdotool key Return  # 是: the default button
sleep 1
import -window root "$shots/written.png"
xdotool key Return  # 确定
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Escape
status=0
timeout 10 tail --pid "$pid" -f /dev/null || status=$?
wait "$pid" || status=$?

if cmp -s "$work/film.srt" "$work/expected.srt" && [ "$status" -eq 0 ]; then
    echo "end-to-end: 1 passed, 0 failed (screenshots in $shots)"
else
    echo "end-to-end: the window's result differs from bigsub-cli's, or exit status $status"
    cmp "$work/film.srt" "$work/expected.srt" || true
    echo "end-to-end: 0 passed, 1 failed (screenshots in $shots)"
    exit 1
fi
