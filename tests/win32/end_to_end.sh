#!/usr/bin/env bash
# bigsub.exe under Wine as a person uses it, on a real X display with a
# window manager (openbox): click the open button, type a file's name into
# the system's open dialog, answer Yes and OK, close with Esc right away;
# then compare the file with what the Linux bigsub-cli makes of the same
# input. And the focus: re-activated after another window had it, the window
# gives it to the open button. Screenshots stay in build-win32/screenshots/.
#
#   BIGSUB_WINE=... BIGSUB_WORK=... xvfb-run bash tests/win32/end_to_end.sh
# (run by .ci/win32, which sets up the Wine prefix and the GBK locale)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/support/window_manager.sh"
source "$root/tests/support/big_srt.sh"
wine=${BIGSUB_WINE:-wine}
work=${BIGSUB_WORK:-$(mktemp -d)}
shots="$root/build-win32/screenshots"
mkdir -p "$shots" "$work/e2e"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; stop_window_manager' EXIT
start_window_manager || exit 1
failed=0

cp "$root/samples/sample.srt" "$work/e2e/film.srt"
cp "$root/samples/sample.srt" "$work/e2e/expected.srt"
"$root/build/cli/bigsub-cli" "$work/e2e/expected.srt" 2>/dev/null

# X, Y, WIDTH, HEIGHT of an X window on the screen (xdotool's own
# geometry is off by the frame under a window manager).
geometry() {
    eval "$(xwininfo -id "$1" | sed -nE 's/^ *Absolute upper-left X: *(-?[0-9]+)/X=\1/p;
        s/^ *Absolute upper-left Y: *(-?[0-9]+)/Y=\1/p;
        s/^ *Width: *([0-9]+)/WIDTH=\1/p; s/^ *Height: *([0-9]+)/HEIGHT=\1/p')"
}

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
    geometry "$box"
    xdotool mousemove $((X + WIDTH / 2 + $2)) $((Y + HEIGHT - 23)) click 1
}

start_bigsub() {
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
    # The open button sits at (8, 7) and is 112 x 24 in the window's client
    # area. Under a window manager the X window is the client area; without
    # one, Wine draws the frame into it.
    geometry "$window"
    left=$X
    top=$Y
    if [ "$HEIGHT" -ge 268 ]; then
        left=$((X + (WIDTH - 374) / 2))
        top=$((Y + HEIGHT - 268 + 25))
    fi
}
ended() {  # the program ends within 20 s, with exit status 0
    local status=0
    timeout 20 tail --pid "$pid" -f /dev/null || { echo "end-to-end: the program did not end"; return 1; }
    wait "$pid" || status=$?
    pid=
    return "$status"
}

start_bigsub
import -window root "$shots/window.png"
xdotool mousemove $((left + 8 + 56)) $((top + 7 + 12)) click 1
sleep 3
import -window root "$shots/dialog.png"
# The dialog's name box has the focus, and the keyboard goes where the
# pointer is: over the dialog (titled 打开). Wine shows / as Z:\.
dialog=$(xdotool search --onlyvisible --name '打开' 2>/dev/null | tail -n 1 || true)
if [ -n "$dialog" ]; then
    geometry "$dialog"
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
# The closed boxes give the focus back to the window, and it goes on to the
# open button: Esc closes the window at once.
import -window root "$shots/closing.png"
xdotool key Escape
if ! ended; then
    echo "end-to-end FAILED: Esc right after the boxes did not close the window"
    failed=$((failed + 1))
    xdotool windowactivate "$window" 2>/dev/null
    xdotool mousemove $((left + 100)) $((top + 80)) click 1 key Escape
    ended
fi

if cmp -s "$work/e2e/film.srt" "$work/e2e/expected.srt"; then
    echo "end-to-end: the file is what bigsub-cli makes of it"
else
    echo "end-to-end FAILED: the window's result differs from bigsub-cli's"
    cmp "$work/e2e/film.srt" "$work/e2e/expected.srt"
    failed=$((failed + 1))
fi

# Re-activated after another window had the focus, the window gives the
# focus to the open button: Space then opens the dialog.
start_bigsub
xdotool key Tab  # to the content box
xmessage -timeout 30 other >/dev/null 2>&1 &
other=$!
xdotool windowactivate --sync "$(timeout 10 xdotool search --sync --onlyvisible --class xmessage |
    head -n 1)"
sleep 0.5
xdotool windowactivate --sync "$window"
sleep 1
import -window root "$shots/reactivated.png"
xdotool key space
sleep 3
if [ -n "$(xdotool search --onlyvisible --name '打开' 2>/dev/null)" ]; then
    echo "end-to-end: Space on re-activation opens the dialog"
    import -window root "$shots/reactivated-dialog.png"
else
    echo "end-to-end FAILED: the focus did not come back to the open button"
    failed=$((failed + 1))
fi
kill "$other" 2>/dev/null
kill "$pid" 2>/dev/null
pid=
# A file given on the command line ("Open with", a file dropped onto the
# icon): no dialog, straight to the confirmation, answered with the keyboard;
# a relative name means the folder bigsub.exe was started in.
cp "$root/samples/sample.srt" "$work/e2e/opened.srt"
(cd "$work/e2e" && exec "$wine" "$root/build-win32/app/bigsub.exe" opened.srt) &
pid=$!
for _ in $(seq 60); do
    [ -n "$(xdotool search --onlyvisible --name '字幕加大' 2>/dev/null)" ] && break
    sleep 0.5
done
sleep 1
import -window root "$shots/opened.png"
xdotool key Return  # 是
sleep 2
xdotool key Return  # 确定
sleep 1
xdotool key Escape
if ended && cmp -s "$work/e2e/opened.srt" "$work/e2e/expected.srt"; then
    echo "end-to-end: bigsub.exe FILE converts FILE as bigsub-cli does"
else
    echo "end-to-end FAILED: bigsub.exe FILE"
    failed=$((failed + 1))
fi

visible() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
wait_visible() {  # wait_visible TITLE: up to 60 s
    local _
    for _ in $(seq 600); do visible "$1" && return 0; sleep 0.1; done
    return 1
}
gone_within() {  # gone_within SECONDS TITLE
    local deadline=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$deadline" ]; do visible "$2" || return 0; sleep 0.05; done
    return 1
}
expect() {  # expect NAME COMMAND...: one case
    if "${@:2}"; then
        echo "end-to-end: $1"
    else
        echo "end-to-end FAILED: $1"
        failed=$((failed + 1))
    fi
}
stop_bigsub() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    timeout 30 wineserver -k >/dev/null 2>&1
}

# Keys while a 10 MB file fills the content box: a key pressed before the
# confirmation showed does not answer it; one pressed once it shows does,
# at once; a later key answers nothing.
make_big_srt "$work/e2e/big.srt" 10000000
cp "$work/e2e/big.srt" "$work/e2e/big.original"
start_bigsub
xdotool mousemove $((left + 8 + 56)) $((top + 7 + 12)) click 1
wait_visible '打开'
sleep 2
dialog=$(xdotool search --onlyvisible --name '打开' 2>/dev/null | tail -n 1 || true)
geometry "$dialog"
xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
xdotool type --delay 30 "Z:${work//\//\\}\\e2e\\big.srt"
sleep 1
# The "y" goes out right behind the Enter, long before the question shows.
xdotool key --delay 0 Return y
wait_visible "字幕加大"
sleep 1
import -window root "$shots/big-confirm.png"
expect "a key pressed before the confirmation does not answer it" visible "字幕加大"
xdotool key --delay 0 n
expect "a key pressed while 10 MB fill in reaches the confirmation at once" gone_within 3 "字幕加大"
xdotool key --delay 0 y
sleep 1
expect "a late key answers no question" eval '! visible "信息"'
expect "No leaves the big file as it was" cmp -s "$work/e2e/big.srt" "$work/e2e/big.original"
stop_bigsub

# The forms for other players, from the command line, through Yes: the
# same bytes as bigsub-cli's; ass writes NAME.ass and leaves the SRT.
form_through_yes() {  # form_through_yes FORM [SIZE]
    local form=$1 size=${2:-} extra=()
    [ -n "$size" ] && extra=(--size "$size")
    rm -rf "$work/forms" && mkdir -p "$work/forms/cli"
    cp "$root/samples/sample.srt" "$work/forms/film.srt"
    cp "$root/samples/sample.srt" "$work/forms/cli/film.srt"
    "$root/build/cli/bigsub-cli" --form "$form" "${extra[@]}" "$work/forms/cli/film.srt" 2>/dev/null
    (cd "$work/forms" && exec "$wine" "$root/build-win32/app/bigsub.exe" --form "$form" "${extra[@]}" film.srt) &
    pid=$!
    wait_visible "字幕加大" || return 1
    sleep 1
    xdotool key Return  # 是
    wait_visible "信息" || return 1
    sleep 1
    xdotool key Return  # 确定
    sleep 1
    xdotool key Escape
    ended || return 1
    cmp "$work/forms/film.srt" "$work/forms/cli/film.srt" || return 1
    if [ "$form" = ass ]; then cmp "$work/forms/film.ass" "$work/forms/cli/film.ass" || return 1; fi
}
expect "bigsub.exe --form font FILE writes what bigsub-cli --form font does" form_through_yes font
expect "bigsub.exe --form ass --size 45 FILE writes bigsub-cli's NAME.ass" form_through_yes ass 45

# Printing, without opening any window.
expect "bigsub.exe --version prints it" eval \
    '"$wine" "$root/build-win32/app/bigsub.exe" --version 2>/dev/null | grep -qE "^bigsub [0-9]+\.[0-9]+"'
expect "bigsub.exe --help prints the usage" eval \
    '"$wine" "$root/build-win32/app/bigsub.exe" --help 2>/dev/null | grep -q "^Usage: bigsub \[--form"'

[ "$failed" -eq 0 ]
