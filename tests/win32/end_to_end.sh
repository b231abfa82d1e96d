#!/usr/bin/env bash
# One run of bigsub.exe under Wine as a person would do it, on a real X
# display: click the open button, type a file's name into the system's open
# dialog, answer Yes and OK, close with Esc; then compare the file with what
# the Linux bigsub-cli makes of the same input, and keep screenshots of what
# was on screen in build-win32/screenshots/.
#
#   BIGSUB_WINE=... BIGSUB_WORK=... xvfb-run bash tests/win32/end_to_end.sh
# (run by .ci/win32, which sets up the Wine prefix and the GBK locale)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
wine=${BIGSUB_WINE:-wine}
work=${BIGSUB_WORK:-$(mktemp -d)}
shots="$root/build-win32/screenshots"
mkdir -p "$shots" "$work/e2e"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; true' EXIT

cp "$root/samples/sample.srt" "$work/e2e/film.srt"
cp "$root/samples/sample.srt" "$work/e2e/expected.srt"
"$root/build/cli/bigsub-cli" "$work/e2e/expected.srt" 2>/dev/null

# A message box, found by its title, answered with the mouse: without a
# window manager Wine gives a box without an owner no keyboard focus. Its
# buttons sit in one row 23 pixels above its bottom, centred, 77 apart.
click_in_box() {
    local box=
    for _ in $(seq 20); do
        box=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
        [ -n "$box" ] && break
        sleep 0.5
    done
    [ -n "$box" ] || { echo "end-to-end: no box titled $1"; return 1; }
    sleep 1  # placed and sized only once it is drawn
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2 + $2)) $((Y + HEIGHT - 23)) click 1
}

"$wine" "$root/build-win32/app/bigsub.exe" &
pid=$!
window=
for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --class 'bigsub.exe' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "end-to-end: the window did not appear"; exit 1; }
sleep 2
import -window root "$shots/window.png"

# 按钮1 sits at (8, 7) and is 112 x 24 in the window's client area. With no
# window manager to draw a frame, the X window is the client area alone;
# under one, the frame comes first.
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X
top=$Y
if [ "$HEIGHT" -ge 268 ]; then
    left=$((X + (WIDTH - 374) / 2))
    top=$((Y + HEIGHT - 268 + 25))
fi
xdotool mousemove $((left + 8 + 56)) $((top + 7 + 12)) click 1
sleep 3
import -window root "$shots/dialog.png"
# The dialog's name box has the focus, and the keyboard goes where the
# pointer is: over the dialog (titled 打开). Wine shows / as Z:\.
dialog=$(xdotool search --onlyvisible --name '打开' 2>/dev/null | tail -n 1 || true)
if [ -n "$dialog" ]; then
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
    sleep 0.3
fi
xdotool type --delay 30 "Z:${work//\//\\}\\e2e\\film.srt"
sleep 1
xdotool key Return
sleep 3
import -window root "$shots/confirm.png"
click_in_box "字幕加大" -39  # 是, the left one of two
sleep 2
import -window root "$shots/written.png"
click_in_box "信息" 0  # 确定, the only one
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# A click into 编辑框1 makes the window active again; then Esc closes it.
xdotool mousemove $((left + 100)) $((top + 80)) click 1
sleep 0.5
import -window root "$shots/closing.png"
# The closed boxes took the X input focus with them: give it back.
xdotool windowfocus "$window" 2>/dev/null || true
sleep 0.5
xdotool key Escape
status=0
if timeout 20 tail --pid "$pid" -f /dev/null; then
    wait "$pid" || status=$?
else
    echo "end-to-end: the program did not end after Esc"
    status=1
fi
pid=

if cmp -s "$work/e2e/film.srt" "$work/e2e/expected.srt" && [ "$status" -eq 0 ]; then
    echo "end-to-end: the file is what bigsub-cli makes of it (screenshots in $shots)"
else
    echo "end-to-end: the window's result differs from bigsub-cli's, or exit status $status"
    cmp "$work/e2e/film.srt" "$work/e2e/expected.srt" || true
    exit 1
fi
