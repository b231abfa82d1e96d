#!/usr/bin/env bash
# Scaled .ass scripts in a real renderer: FFmpeg's subtitles filter (libass)
# must draw a script scaled by 150% about 1.5 times as tall, keep a
# positioned sign as it was (with --scale-signs, grow it where it was), draw
# the box of --box, and scaling again and undoing must give exactly the
# bytes of scaling the original once and of the original.
#   tests/render/scale_check.sh BUILD_DIR [KEEP_DIR]
# With KEEP_DIR the rendered frames are left there to look at.
set -euo pipefail
cli=$(cd "${1:-build}" && pwd)/cli/bigsub-cli
keep=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Three styles in their own order of fields, an inline size and border, a
# comment, and a sign placed with \pos; UTF-8 with BOM and CR LF (你好).
# The caption is on screen at 1 s, the sign at 1.5 s.
printf '\xef\xbb\xbf[Script Info]\r\n; a fansub comment\r\nScriptType: v4.00+\r\nPlayResX: 640\r\nPlayResY: 360\r\nScaledBorderAndShadow: yes\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\nStyle: Default,WenQuanYi Micro Hei,24,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,20,1\r\nStyle: Sign,WenQuanYi Micro Hei,32,&H0000FFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,1,0,5,10,10,10,1\r\nStyle: Unused,WenQuanYi Micro Hei,40,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,8,10,10,10,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\nComment: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,a note\r\nDialogue: 0,0:00:00.50,0:00:01.20,Default,,0,0,0,,Hello \xe4\xbd\xa0\xe5\xa5\xbd {\\fs28\\bord3}big\r\nDialogue: 0,0:00:01.30,0:00:02.00,Sign,,0,0,0,,{\\pos(320,120)\\an5}SIGN\r\n' >original.ass
cp original.ass script.ass

# What is drawn on a frame at time T over a background: its height, and its
# box as WxH+X+Y.
frame() {  # script time background
    ffmpeg -v error -f lavfi -i "color=$3:s=640x360:d=2" -vf "subtitles=$1" -ss "$2" \
        -frames:v 1 -y frame.png
    # Named by the script's content too: one name is drawn scaled and undone.
    [ -n "$keep" ] && cp frame.png "$keep/$(basename "$1" .ass)-$(cksum <"$1" | cut -c1-6)-$2-$3.png"
    return 0
}
drawn() {  # script time [background] -> height and geometry
    frame "$1" "$2" "${3:-black}"
    convert frame.png -fuzz 10% -trim -format '%h %wx%h%X%Y\n' info:
}
# The mean brightness (0..1) of what is drawn over a white background.
drawn_mean() {
    frame "$1" "$2" white
    convert frame.png -fuzz 10% -trim -format '%[fx:mean]' info:
}
centre() {  # WxH+X+Y -> x,y of its centre
    local g=$1 w h x y
    w=${g%%x*}; g=${g#*x}; h=${g%%+*}; g=${g#*+}; x=${g%%+*}; y=${g#*+}
    echo "$((x + w / 2)) $((y + h / 2))"
}

failed=0
check() {  # what, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
within() {  # value low high (hundredths)
    [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]
}

read -r caption0 _ < <(drawn original.ass 1)
read -r sign0 sign_box0 < <(drawn original.ass 1.5)
"$cli" --scale 150 script.ass
read -r caption1 _ < <(drawn script.ass 1)
read -r sign1 sign_box1 < <(drawn script.ass 1.5)
ratio=$((caption1 * 100 / caption0))
check "caption drawn $caption1 px high against $caption0 px ($ratio%)" "within $ratio 135 165"
check "sign kept as it was: $sign1 px high against $sign0 px" "[ $sign1 -eq $sign0 ]"
# With --scale-signs the sign grows too, around its \pos.
cp original.ass signs.ass
"$cli" --scale 150 --scale-signs signs.ass
read -r sign2 sign_box2 < <(drawn signs.ass 1.5)
ratio=$((sign2 * 100 / sign0))
check "--scale-signs: sign drawn $sign2 px high against $sign0 px ($ratio%)" "within $ratio 135 165"
read -r x0 y0 < <(centre "$sign_box0")
read -r x1 y1 < <(centre "$sign_box2")
check "sign stays at its position: centre $x1,$y1 against $x0,$y0" \
    "[ \$((x1 - x0)) -ge -3 ] && [ \$((x1 - x0)) -le 3 ] && [ \$((y1 - y0)) -ge -3 ] && [ \$((y1 - y0)) -le 3 ]"

cp original.ass twice.ass
"$cli" --scale 200 twice.ass
"$cli" --scale 200 script.ass
check "150% then 200% gives the bytes of 200% once" "cmp -s script.ass twice.ass"
read -r caption2 _ < <(drawn script.ass 1)
ratio=$((caption2 * 100 / caption0))
check "rescaled caption drawn $caption2 px high against $caption0 px ($ratio%)" "within $ratio 180 220"

"$cli" --undo script.ass
check "undo gives back the original bytes" "cmp -s script.ass original.ass"
read -r caption3 _ < <(drawn script.ass 1)
check "undone caption drawn $caption3 px high, as the original's $caption0 px" "[ $caption3 -eq $caption0 ]"
message=$("$cli" --undo script.ass 2>&1)
check "undo of an unscaled script: '$message'" "[ \"\$message\" = 'nothing to undo: script.ass' ]"

# The box: an opaque box is black under the text, so what is drawn over a
# white background is mostly dark; without it mostly light (white text).
cp original.ass box.ass
"$cli" --scale 150 --box=opaque --margin 40 box.ass
plain=$(drawn_mean original.ass 1)
boxed=$(drawn_mean box.ass 1)
check "the box is drawn: mean $boxed against $plain without" \
    "awk 'BEGIN { exit !($boxed < 0.4 && $plain > 0.5) }'"
read -r _ box_geometry < <(drawn box.ass 1)
read -r _ plain_geometry < <(drawn original.ass 1)
bottom() { local g=${1#*x}; local h=${g%%+*}; echo $((${g##*+} + h)); }
check "--margin 40 raises the caption: bottom at $(bottom "$box_geometry") against $(bottom "$plain_geometry")" \
    "[ $(bottom "$box_geometry") -lt $(bottom "$plain_geometry") ]"
"$cli" --undo box.ass
check "undo after the look gives back the original bytes" "cmp -s box.ass original.ass"

# GBK (你好 again): scaled, drawn bigger, undone to its bytes.
iconv -f UTF-8 -t GBK <(tail -c +4 original.ass) >gbk.ass
cp gbk.ass gbk-original.ass
"$cli" --scale 150 gbk.ass
ffmpeg -v error -sub_charenc GBK -i gbk.ass -y gbk-utf8.ass
read -r gbk1 _ < <(drawn gbk-utf8.ass 1)
ratio=$((gbk1 * 100 / caption0))
check "GBK caption drawn $gbk1 px high against $caption0 px ($ratio%)" "within $ratio 135 165"
"$cli" --undo gbk.ass
check "GBK undo gives back the original bytes" "cmp -s gbk.ass gbk-original.ass"
exit "$failed"
