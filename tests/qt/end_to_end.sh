#!/usr/bin/env bash
# The Linux window as a person uses it, on a real X display with a window
# manager (openbox): start bigsub, click the open button, type a file's name
# into the real dialog, answer Yes and OK, close with Esc, and compare the
# file with what bigsub-cli makes of the same input. Then what the window
# manager sees: the outer frame's size and place, the title; and keys sent
# as a real X server sends them: the focus coming back to the open button,
# Delete in the size box. Screenshots stay in BUILD_DIR/screenshots.
#
#   tests/qt/end_to_end.sh BUILD_DIR      (run under xvfb-run)
set -uo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
shots="$build/screenshots"
mkdir -p "$shots"
work=$(mktemp -d)
pid=
source "$root/tests/support/window_manager.sh"
source "$root/tests/support/big_srt.sh"
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; stop_window_manager; rm -rf "$work"' EXIT
start_window_manager || exit 1

passed=0
failed=0
check() {  # check NAME COMMAND...: one case
    if "${@:2}"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "end-to-end FAILED: $1"
    fi
}

export LANG=C.UTF-8
start_bigsub() {
    "$build/app/bigsub" "$@" 2>/dev/null &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
    sleep 1
    # The client area's place on the screen, whatever frame surrounds it.
    eval "$(xwininfo -id "$window" |
        sed -nE 's/^ *Absolute upper-left X: *(-?[0-9]+)/left=\1/p;
                  s/^ *Absolute upper-left Y: *(-?[0-9]+)/top=\1/p;
                  s/^ *Width: *([0-9]+)/width=\1/p; s/^ *Height: *([0-9]+)/height=\1/p')"
}

# Ends the program with Esc; false when it does not end, or not with 0.
close_with_escape() {
    xdotool key Escape
    local status=0
    timeout 10 tail --pid "$pid" -f /dev/null || status=$?
    # A window that did not close (a box left open by a failed step) fails
    # the check and is ended, rather than waited for for ever.
    if [ "$status" -ne 0 ]; then kill -9 "$pid" 2>/dev/null; fi
    wait "$pid" || status=$?
    pid=
    return "$status"
}

click_open_button() {  # it sits at (8, 7) and is 112 x 24 in the client area
    xdotool mousemove $((left + 8 + 56)) $((top + 7 + 12)) click 1
}

# The dialog, the confirmation and the success box, each answered with the
# keyboard: the file's name and Enter, then 是 (the default), then 确定.
convert_through_dialog() {
    sleep 2
    xdotool type --delay 20 "$1"
    sleep 1
    xdotool key Return
    sleep 2
    import -window root "$shots/confirm.png"
    xdotool key Return
    sleep 1
    import -window root "$shots/written.png"
    xdotool key Return
    sleep 1
}

same_as_cli() {  # same_as_cli FILE ORIGINAL [CLI OPTIONS]: FILE is what bigsub-cli makes of ORIGINAL
    cp "$2" "$work/expected.srt"
    "$build/cli/bigsub-cli" "${@:3}" "$work/expected.srt" 2>/dev/null
    cmp "$1" "$work/expected.srt"
}

# The whole job, ending with Esc right after the last box closed.
cp "$root/samples/sample.srt" "$work/film.srt"
start_bigsub
import -window root "$shots/window.png"
click_open_button
import -window root "$shots/dialog.png"
convert_through_dialog "$work/film.srt"
check "Esc right after the boxes closes the window, exit status 0" close_with_escape
check "the file is what bigsub-cli makes of it" same_as_cli "$work/film.srt" "$root/samples/sample.srt"

# What the window manager shows: the outer frame 380 x 268, centred.
frame_is_centred() {
    local extents screen_width screen_height
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | grep -oE '[0-9]+, [0-9]+, [0-9]+, [0-9]+$')
    [ -n "$extents" ] || { echo "no _NET_FRAME_EXTENTS: no window manager?"; return 1; }
    IFS=', ' read -r frame_left frame_right frame_top frame_bottom <<<"$extents"
    screen_width=$(xwininfo -root | sed -nE 's/^ *Width: *([0-9]+)/\1/p')
    screen_height=$(xwininfo -root | sed -nE 's/^ *Height: *([0-9]+)/\1/p')
    local outer="$((width + frame_left + frame_right))x$((height + frame_top + frame_bottom))"
    outer+="+$((left - frame_left))+$((top - frame_top))"
    local wanted="380x268+$(((screen_width - 380) / 2))+$(((screen_height - 268) / 2))"
    [ "$outer" = "$wanted" ] || { echo "outer frame $outer, wanted $wanted"; return 1; }
}
title_is_empty() {  # what the title bar shows: the window manager's name property
    local name
    name=$(xprop -id "$window" _NET_WM_NAME WM_NAME)
    if echo "$name" | grep -qE '= ".+"$'; then echo "$name"; return 1; fi
}
start_bigsub
check "the outer frame is 380 x 268 and centred" frame_is_centred
check "the title bar carries no text" title_is_empty

# Re-activated after another window had the focus, the window gives the
# focus to the open button: Space then opens the dialog.
other_window() {
    xmessage -timeout 30 other >/dev/null 2>&1 &
    other=$!
    xdotool windowactivate --sync "$(timeout 10 xdotool search --sync --onlyvisible --class xmessage |
        head -n 1)"
    sleep 0.5
}
space_opens_dialog() {
    xdotool key space
    sleep 2
    [ "$(xdotool search --onlyvisible --pid "$pid" | wc -l)" -gt 1 ] ||
        { echo "Space opened no dialog: the focus is not on the open button"; return 1; }
    xdotool key Escape  # closes the dialog; the flow goes on to its confirmation
    sleep 1
    xdotool key Escape
    sleep 0.5
}
xdotool key Tab  # to the content box
other_window
xdotool windowactivate --sync "$window"
sleep 0.5
import -window root "$shots/reactivated.png"
check "the focus comes back to the open button" space_opens_dialog
kill "$other" 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=

# Delete in the size box, with the text a real X server gives it (U+007F):
# "30", Home, Delete Delete, "45" makes 45.
cp "$root/samples/sample.srt" "$work/sized.srt"
start_bigsub
xdotool key Tab Tab Home Delete Delete
xdotool type 45
sleep 0.5
import -window root "$shots/size.png"
click_open_button
convert_through_dialog "$work/sized.srt"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
check "Delete works in the size box" same_as_cli "$work/sized.srt" "$root/samples/sample.srt" --size 45

# A file given on the command line ("Open with"): no dialog, straight to
# the confirmation; a relative name means the folder bigsub was started in.
cp "$root/samples/sample.srt" "$work/opened.srt"
(cd "$work" && exec "$build/app/bigsub" opened.srt 2>/dev/null) &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --name "字幕加大" >/dev/null
sleep 1
import -window root "$shots/opened.png"
xdotool key Return  # 是
sleep 1
xdotool key Return  # 确定
sleep 1
check "bigsub FILE converts FILE through the confirmation, then Esc ends it" close_with_escape
check "bigsub FILE writes what bigsub-cli makes of it" same_as_cli "$work/opened.srt" "$root/samples/sample.srt"

# Keys while a 10 MB file fills the content box: a key pressed before the
# confirmation showed does not answer it; one pressed once it shows does,
# at once. Then a key typed into the window answers nothing.
make_big_srt "$work/big.srt" 10000000
cp "$work/big.srt" "$work/big.original"
visible() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
gone_within() {  # gone_within SECONDS TITLE
    local deadline=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$deadline" ]; do visible "$2" || return 0; sleep 0.05; done
    return 1
}
start_bigsub
click_open_button
sleep 2
xdotool type --delay 20 "$work/big.srt"
sleep 1
# The "y" goes out right behind the Enter, long before the question shows.
xdotool key --delay 0 Return y
timeout 20 xdotool search --sync --onlyvisible --name "字幕加大" >/dev/null
sleep 1
import -window root "$shots/big-confirm.png"
check "a key pressed before the confirmation does not answer it" visible "字幕加大"
xdotool key --delay 0 n
check "a key pressed while 10 MB fill in reaches the confirmation at once" gone_within 3 "字幕加大"
xdotool key --delay 0 y
sleep 1
check "a late key answers no question" eval '! visible "信息"'
check "No leaves the big file as it was" cmp "$work/big.srt" "$work/big.original"
check "the window still closes with Esc" close_with_escape

# The forms for other players, from the command line, through Yes: the
# same bytes as bigsub-cli's; ass writes NAME.ass and leaves the SRT.
answer_yes_ok() {
    timeout 20 xdotool search --sync --onlyvisible --name "字幕加大" >/dev/null
    sleep 0.5
    xdotool key Return  # 是
    timeout 20 xdotool search --sync --onlyvisible --name "信息" >/dev/null
    sleep 0.5
    xdotool key Return  # 确定
    sleep 0.5
}
form_through_yes() {  # form_through_yes FORM [SIZE]
    local form=$1 size=${2:-} extra=()
    [ -n "$size" ] && extra=(--size "$size")
    rm -rf "$work/forms" && mkdir "$work/forms" "$work/forms/cli"
    cp "$root/samples/sample.srt" "$work/forms/film.srt"
    cp "$root/samples/sample.srt" "$work/forms/cli/film.srt"
    "$build/cli/bigsub-cli" --form "$form" "${extra[@]}" "$work/forms/cli/film.srt" 2>/dev/null
    "$build/app/bigsub" --form "$form" "${extra[@]}" "$work/forms/film.srt" 2>/dev/null &
    pid=$!
    answer_yes_ok
    close_with_escape || return 1
    cmp "$work/forms/film.srt" "$work/forms/cli/film.srt" || return 1
    if [ "$form" = ass ]; then cmp "$work/forms/film.ass" "$work/forms/cli/film.ass" || return 1; fi
}
check "bigsub --form font FILE writes what bigsub-cli --form font does" form_through_yes font
check "bigsub --form ass --size 45 FILE writes bigsub-cli's NAME.ass" form_through_yes ass 45
check "bigsub --form braces --size 45 FILE writes bigsub-cli's bytes" form_through_yes braces 45

# Printing, and what is not ours, without opening any window.
check "bigsub --version prints it" eval '"$build/app/bigsub" --version | grep -qE "^bigsub [0-9]+\.[0-9]+"'
check "bigsub --help prints the usage" eval '"$build/app/bigsub" --help | grep -q "^Usage: bigsub \[--form"'
for option in -reverse -style=x.srt; do
    check "bigsub $option is refused with a word, not taken by Qt" eval \
        '"$build/app/bigsub" '"$option"' 2>&1 >/dev/null | grep -q "unknown option"; [ "${PIPESTATUS[0]}" = 2 ]'
done

# Names as the kernel sees them: a GBK name from the command line, and
# link/../x.srt, which is the x.srt beside the link's target, not the one
# beside the link.
name_opens() {  # name_opens NAME FILE: bigsub NAME converts FILE
    local name=$1 file=$2
    (cd "$work/names" && exec "$build/app/bigsub" "$name" 2>/dev/null) &
    pid=$!
    answer_yes_ok
    close_with_escape || return 1
    cmp "$file" "$work/expected-sample.srt"
}
mkdir -p "$work/names/real/sub"
ln -s real/sub "$work/names/link"
cp "$root/samples/sample.srt" "$work/names/real/x.srt"
cp "$root/samples/sample.srt" "$work/names/x.srt"
gbk_name=$'\xd6\xd0\xce\xc4.srt'
cp "$root/samples/sample.srt" "$work/names/$gbk_name"
cp "$root/samples/sample.srt" "$work/expected-sample.srt"
"$build/cli/bigsub-cli" "$work/expected-sample.srt" 2>/dev/null
check "a GBK file name from the command line opens that file" name_opens "$gbk_name" "$work/names/$gbk_name"
check "link/../x.srt opens what the kernel opens" name_opens link/../x.srt "$work/names/real/x.srt"
check "... and leaves the x.srt beside the link alone" cmp "$work/names/x.srt" "$root/samples/sample.srt"

# Qt's own texts in the desktop's language: the open dialog is titled 打开
# under zh_CN.UTF-8.
dialog_title_is_chinese() {
    LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 start_bigsub
    click_open_button
    local found=1
    for _ in $(seq 40); do
        if xdotool search --onlyvisible --pid "$pid" --name '^打开$' >/dev/null 2>&1; then
            found=0
            break
        fi
        sleep 0.25
    done
    import -window root "$shots/dialog-zh_CN.png"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    return "$found"
}
check "the open dialog is titled 打开 under zh_CN.UTF-8" dialog_title_is_chinese

echo "end-to-end: $passed passed, $failed failed (screenshots in $shots)"
[ "$failed" -eq 0 ]
