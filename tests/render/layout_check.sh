#!/usr/bin/env bash
# Long lines and named sizes in a real renderer, FFmpeg's subtitles filter
# (libass), on 1280x720 and 1920x1080 frames:
#  - no caption line of a table of long lines (Chinese, Japanese, Korean,
#    mixed, English, one long word) is drawn past the picture's edge, in the
#    font and ass forms and in the braces form with --break-lines, at every
#    size up to xlarge; the braces form is drawn as a VSFilter-family player
#    reads it (its cue text, tags and breaks, as ASS text);
#  - normal, large and xlarge draw the fill of a line of Chinese characters
#    (white only: without outline or shadow) within 10% of 5%, 7.5% and 10%
#    of the picture height, and N% within 10% of N% of it;
#  - the character-width rule is within 5% of libass's own width of each
#    line of the table.
#   tests/render/layout_check.sh BUILD_DIR
# FRAMES_DIR=DIR keeps the frames there, to look at; LINES=FILE takes the
# caption lines to lay out from FILE (UTF-8, one a line) instead of the table.
set -euo pipefail
cli=$(cd "${1:-build}" && pwd)/cli/bigsub-cli
line_width=$(cd "${1:-build}" && pwd)/tests/bigsub_line_width
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

lines=(
    "我们今天晚上一起去吃饭吧，然后再去看一场电影，最后回家睡觉，明天还要早起上班呢。"
    "今日はとても良い天気ですね、散歩に行きましょうか。それとも家でゆっくり映画を見ますか？"
    "오늘은 날씨가 정말 좋아서 우리는 공원에 산책하러 갑니다. 같이 가실래요?"
    "他说：「我们明天去Starbucks喝咖啡，然后去看《流浪地球》好不好？」"
    "This is a rather long English line that has to be broken somewhere in the middle."
    "Pneumonoultramicroscopicsilicovolcanoconiosis"
    "一二三四五六七八九十甲乙丙丁"
)
if [ -n "${LINES:-}" ]; then mapfile -t lines <"$LINES"; fi
srt() {  # each line a cue of its own, around second 1, 2, 3...
    local i=1
    for line in "${lines[@]}"; do
        printf '%d\n00:00:%02d,600 --> 00:00:%02d,400\n%s\n\n' "$i" $((i - 1)) "$i" "$line"
        i=$((i + 1))
    done
}
srt >table.srt
count=${#lines[@]}

failed=0
check() {  # what, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
keep() {
    if [ -n "${FRAMES_DIR:-}" ]; then mkdir -p "$FRAMES_DIR" && cp "$1" "$FRAMES_DIR/$2"; fi
}

# The braces form as a VSFilter-family player reads it: each cue's lines,
# tag line included, joined by \N into one ASS event of a 384x288 script;
# its HTML-like tags (<i>, <font color>) style the text there, not drawn.
braces_as_ass() {
    printf '[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\nWrapStyle: 0\n\n'
    printf '[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n'
    printf 'Style: Default,Arial,18,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,10,1\n\n'
    printf '[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n'
    tr -d '\r' <"$1" | awk '
        /-->/ { split($1, a, "[:,]"); split($3, b, "[:,]");
                start = sprintf("0:%s:%s.%s", a[2], a[3], substr(a[4], 1, 2));
                end = sprintf("0:%s:%s.%s", b[2], b[3], substr(b[4], 1, 2)); text = ""; next }
        /^$/ { if (start != "") printf "Dialogue: 0,%s,%s,Default,,0,0,0,,%s\n", start, end, text; start = ""; next }
        start != "" { line = $0; gsub(/<[A-Za-z\/][^>]*>/, "", line); text = text (text == "" ? "" : "\\N") line }
        END { if (start != "") printf "Dialogue: 0,%s,%s,Default,,0,0,0,,%s\n", start, end, text }'
}

# One frame a second (cue i at second i), each cut to what is drawn:
# prints "X W" of the drawn box for each frame, one line each.
drawn_boxes() {  # file width height
    rm -rf frames && mkdir frames
    ffmpeg -v error -f lavfi -i "color=black:s=$2x$3:r=1:d=$((count + 1))" \
        -vf "subtitles=$1" -y frames/%02d.png
    for i in $(seq 2 $((count + 1))); do
        convert "frames/$(printf %02d "$i").png" -fuzz 10% -format '%@\n' info: |
            sed -E 's/^([0-9]+)x[0-9]+\+([0-9]+)\+.*/\2 \1/'
    done
}

for resolution in 1280x720 1920x1080; do
    width=${resolution%x*}
    height=${resolution#*x}
    for size in normal large 30 xlarge; do
        for form in font ass braces; do
            cp table.srt "t-$form.srt"
            flags=(--form "$form" --no-captions --size "$size")
            [ "$form" = braces ] && flags+=(--break-lines)
            [ "$form" = ass ] && flags+=(--overwrite)
            "$cli" "${flags[@]}" "t-$form.srt" 2>/dev/null
            case $form in
                font) out=t-font.srt ;;
                ass) out=t-ass.ass ;;
                braces) braces_as_ass t-braces.srt >t-braces.ass && out=t-braces.ass ;;
            esac
            worst=""
            i=0
            while read -r x w; do
                i=$((i + 1))
                if [ "$x" -lt 1 ] || [ $((x + w)) -gt $((width - 1)) ]; then
                    worst+=" cue $i (x $x, width $w)"
                fi
            done < <(drawn_boxes "$out" "$width" "$height")
            keep frames/04.png "$form-$size-$resolution.png"
            check "$form at $size on $resolution: every line inside the picture${worst:+, not:$worst}" \
                "[ -z '$worst' ] && [ $i -eq $count ]"
        done
    done
done

# BigSub's break in an SRT file is drawn as a line break by mpv too (FFmpeg
# draws it above, or the lines would run past the edge): the font form of a
# long line at xlarge is drawn over two lines or more, and inside the picture.
if command -v mpv >/dev/null; then
    printf '1\n00:00:00,500 --> 00:00:01,500\n%s\n' "${lines[0]}" >mpv.srt
    "$cli" --form font --no-captions --size xlarge mpv.srt 2>/dev/null
    rm -rf mpvout
    mpv --no-config --really-quiet --vo=image --vo-image-outdir=mpvout --frames=1 --start=1 \
        --sub-file=mpv.srt av://lavfi:color=black:s=1280x720:d=2 >/dev/null 2>&1 || true
    box=$(convert mpvout/00000001.* -fuzz 10% -format '%@' info: 2>/dev/null || echo 0x0+0+0)
    w=${box%%x*}
    rest=${box#*x}
    h=${rest%%+*}
    x=$(echo "$box" | cut -d+ -f2)
    check "mpv draws {\\wrap}\\N as a break: ${w}x${h} from x $x" \
        "[ $h -ge 150 ] && [ $x -ge 1 ] && [ $((x + w)) -le 1279 ]"
else
    echo "skip mpv: it is not installed (Debian package mpv)"
fi

# The fill of Chinese text, white pixels only.
fill_height() {  # file width height
    ffmpeg -v error -f lavfi -i "color=black:s=$2x$3:d=2" -vf "subtitles=$1" -ss 1 -frames:v 1 -y fill.png
    convert fill.png -fuzz 25% -fill black +opaque white -trim -format %h info:
}
printf '1\n00:00:00,500 --> 00:00:01,500\n我们今天晚上一起去吃饭\n' >fill.srt
for resolution in 1280x720 1920x1080; do
    width=${resolution%x*}
    height=${resolution#*x}
    for size in normal:5 large:7.5 xlarge:10 4%:4 12%:12; do
        name=${size%%:*}
        share=${size#*:}
        for form in font ass; do
            cp fill.srt "f-$form.srt"
            ow=()
            [ "$form" = ass ] && ow=(--overwrite)
            "$cli" --form "$form" "${ow[@]}" --no-captions --size "$name" "f-$form.srt" 2>/dev/null
            out=f-font.srt
            [ "$form" = ass ] && out=f-ass.ass
            h=$(fill_height "$out" "$width" "$height")
            got=$(echo "scale=2; $h * 100 / $height" | bc)
            check "$form $name on $resolution: Chinese fill $h px, $got% against $share%" \
                "[ \$(echo \"$got >= $share * 0.9 && $got <= $share * 1.1\" | bc) -eq 1 ]"
        done
    done
done
# The rule against libass: each line alone, without outline, wrapping or
# margins, at size 10 on 1920x1080 (37.5 pixels a font size).
ass_line() {
    printf '[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\nWrapStyle: 2\n\n'
    printf '[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n'
    printf 'Style: Default,\xe9\xbb\x91\xe4\xbd\x93,10,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,5,0,0,0,1\n\n'
    printf '[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n'
    printf 'Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,%s\n' "$1"
}
# A line's advance is its ink between two full blocks (whose ink is their
# advance) less the blocks: glyphs with wide side bearings at its ends, such
# as full-width brackets, would make its ink alone too narrow.
drawn_width() {
    ass_line "$1" >width.ass
    ffmpeg -v error -f lavfi -i color=black:s=1920x1080:d=2 -vf subtitles=width.ass -ss 1 \
        -frames:v 1 -y width.png
    convert width.png -fuzz 10% -trim -format %w info:
}
block=$'\xe2\x96\x88'
blocks=$(drawn_width "$block$block")
for line in "${lines[@]}"; do
    # Markup is not drawn in a player; the script is given the text without it.
    plain=$(printf '%s' "$line" | sed -E 's/<[A-Za-z\/][^>]*>//g')
    drawn=$(($(drawn_width "$block$plain$block") - blocks))
    libass=$((drawn * 2000 / 75))
    rule=$(printf '%s\n' "$line" | "$line_width")
    check "width rule $rule, libass $libass (thousandths of the size): ${line:0:12}..." \
        "[ $((rule * 100)) -ge $((libass * 95)) ] && [ $((rule * 100)) -le $((libass * 105)) ]"
done
exit "$failed"
