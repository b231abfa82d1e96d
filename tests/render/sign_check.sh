#!/usr/bin/env bash
# Typeset signs under --scale in a real renderer, FFmpeg's subtitles filter
# (libass), on a 1280x720 frame. A fansub-like script holds a title cut from
# 24 \clip strips, a lyric in black on a white \p1 box, a moving sign, a sign
# turned around \org, a sign placed on the dialogue's own style, and a line
# of dialogue at the bottom. Scaled by 150%, every pixel above the dialogue
# must be drawn as before and the dialogue about 1.5 times as tall; with
# --scale-signs the title must come out whole and 1.5 times as tall around
# its place, and the lyric must stay inside its box. Undo gives the bytes
# back each time.
#   tests/render/sign_check.sh BUILD_DIR [KEEP_DIR]
# With KEEP_DIR the rendered frames are left there to look at.
set -euo pipefail
cli=$(cd "${1:-build}" && pwd)/cli/bigsub-cli
keep=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

font="WenQuanYi Micro Hei"
{
    printf '[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\nScaledBorderAndShadow: yes\n\n'
    printf '[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n'
    printf 'Style: Default,%s,40,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,20,1\n' "$font"
    printf 'Style: Title,%s,90,&H0000FFFF,&H000000FF,&H00000000,&H80000000,-1,0,0,0,100,100,0,0,1,3,0,5,10,10,10,1\n' "$font"
    printf 'Style: Box,%s,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,0,0,7,10,10,10,1\n' "$font"
    printf 'Style: Lyrics,%s,36,&H00000000,&H000000FF,&H00FFFFFF,&H80000000,0,0,0,0,100,100,0,0,1,0,0,7,10,10,10,1\n' "$font"
    printf 'Style: Sign,%s,34,&H0000FF00,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,0,5,10,10,10,1\n' "$font"
    printf '\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n'
    printf 'Dialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,Hello \xe4\xbd\xa0\xe5\xa5\xbd\n'
    # The title, strip by strip, each in a shade of its own.
    for k in $(seq 0 23); do
        printf 'Dialogue: 1,0:00:00.00,0:00:03.00,Title,,0,0,0,,{\\pos(640,150)\\clip(0,%d,1280,%d)\\1c&H00%02XFF&}TITLE \xe6\xa0\x87\xe9\xa2\x98\n' \
            $((110 + k * 5)) $((115 + k * 5)) $((255 - k * 6))
    done
    printf 'Dialogue: 0,0:00:00.00,0:00:03.00,Box,,0,0,0,,{\\pos(80,470)\\p1}m 0 0 l 420 0 420 56 0 56{\\p0}\n'
    printf 'Dialogue: 1,0:00:00.00,0:00:03.00,Lyrics,,0,0,0,,{\\pos(90,478)}lyric \xe6\xad\x8c\xe8\xaf\x8d line\n'
    printf 'Dialogue: 0,0:00:00.00,0:00:03.00,Sign,,0,0,0,,{\\move(800,300,1000,300)}MOVING\n'
    printf 'Dialogue: 0,0:00:00.00,0:00:03.00,Sign,,0,0,0,,{\\pos(300,320)\\org(640,360)\\frz8}TURNED\n'
    printf 'Dialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,{\\pos(1000,420)}on Default\n'
} >original.ass

frame() {  # script name -> NAME.png, the frame at 1 s over grey
    ffmpeg -v error -f lavfi -i "color=gray:s=1280x720:d=3" -vf "subtitles=$1" -ss 1 \
        -frames:v 1 -y "$2.png"
    [ -n "$keep" ] && cp "$2.png" "$keep/"
    return 0
}
# The box of what is drawn inside a region of a frame (WxH+X+Y of the
# region), as "W H X Y" in the frame.
drawn_in() {  # png region
    convert "$1" -crop "$2" +repage -fuzz 8% -trim -format '%w %h %X %Y\n' info: |
        awk -v r="$2" '{ split(r, a, /[x+]/); print $1, $2, $3 + a[3], $4 + a[4] }'
}
# Pixels that differ between two frames in a region.
differ_in() {  # a.png b.png region
    convert "$1" -crop "$3" +repage a.png
    convert "$2" -crop "$3" +repage b.png
    compare -metric AE -fuzz 3% a.png b.png null: 2>&1 || true
}
# The box of a lyric's dark letters and of its white box: "W H X Y" each.
lyric_boxes() {  # png
    local region=800x160+0+440
    convert "$1" -crop $region +repage -colorspace gray -threshold 25% -negate -trim \
        -format '%w %h %X %Y\n' info:
    convert "$1" -crop $region +repage -colorspace gray -threshold 90% -trim \
        -format '%w %h %X %Y\n' info:
}
inside() {  # inner-box outer-box, each "W H X Y"
    local iw ih ix iy ow oh ox oy
    read -r iw ih ix iy <<<"$1"
    read -r ow oh ox oy <<<"$2"
    [ "$ix" -ge "$ox" ] && [ "$iy" -ge "$oy" ] &&
        [ $((ix + iw)) -le $((ox + ow)) ] && [ $((iy + ih)) -le $((oy + oh)) ]
}

failed=0
check() {  # what, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
within() {  # value low high (hundredths)
    [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]
}

signs=1280x600+0+0      # everything but the dialogue
dialogue=1280x120+0+600 # the dialogue at the bottom
title=1280x250+0+0

frame original.ass original
read -r _ d0 _ _ < <(drawn_in original.png $dialogue)
read -r tw0 th0 tx0 ty0 < <(drawn_in original.png $title)
mapfile -t lyric0 < <(lyric_boxes original.png)
check "the original's lyric is inside its box: ${lyric0[0]} in ${lyric0[1]}" \
    'inside "${lyric0[0]}" "${lyric0[1]}"'

# Signs kept.
cp original.ass kept.ass
"$cli" --scale 150 kept.ass
frame kept.ass kept
read -r _ d1 _ _ < <(drawn_in kept.png $dialogue)
ratio=$((d1 * 100 / d0))
check "dialogue drawn $d1 px high against $d0 px ($ratio%)" "within $ratio 135 165"
pixels=$(differ_in original.png kept.png $signs)
check "every sign drawn as before: $pixels pixels differ above the dialogue" "[ '$pixels' -le 20 ]"
"$cli" --undo kept.ass
check "undo gives back the original bytes" "cmp -s kept.ass original.ass"

# Signs scaled whole.
cp original.ass whole.ass
"$cli" --scale 150 --scale-signs whole.ass
frame whole.ass whole
read -r _ d2 _ _ < <(drawn_in whole.png $dialogue)
ratio=$((d2 * 100 / d0))
check "dialogue drawn $d2 px high with --scale-signs ($ratio%)" "within $ratio 135 165"
read -r tw2 th2 tx2 ty2 < <(drawn_in whole.png $title)
ratio=$((th2 * 100 / th0))
check "the title drawn whole, $th2 px high against $th0 px ($ratio%)" "within $ratio 135 165"
cx0=$((tx0 + tw0 / 2)) cy0=$((ty0 + th0 / 2)) cx2=$((tx2 + tw2 / 2)) cy2=$((ty2 + th2 / 2))
check "the title stays at its place: centre $cx2,$cy2 against $cx0,$cy0" \
    '[ $((cx2 - cx0)) -ge -4 ] && [ $((cx2 - cx0)) -le 4 ] && [ $((cy2 - cy0)) -ge -4 ] && [ $((cy2 - cy0)) -le 4 ]'
mapfile -t lyric2 < <(lyric_boxes whole.png)
check "the scaled lyric is inside its scaled box: ${lyric2[0]} in ${lyric2[1]}" \
    'inside "${lyric2[0]}" "${lyric2[1]}"'
read -r bw0 _ <<<"${lyric0[1]}"
read -r bw2 _ <<<"${lyric2[1]}"
ratio=$((bw2 * 100 / bw0))
check "the lyric's box drawn $bw2 px wide against $bw0 px ($ratio%)" "within $ratio 140 160"
"$cli" --undo whole.ass
check "undo after --scale-signs gives back the original bytes" "cmp -s whole.ass original.ass"
exit "$failed"
