#!/usr/bin/env bash
# bigsub-cli --preview against FFmpeg's subtitles filter (libass): for a
# table of forms, sizes, frames and encodings, the caption height it reports
# is the one measured on its picture, and within 5% of what FFmpeg draws of
# the converted file on the same frame; then the moments picked by --at, a
# file without cues, a script whose PlayRes differs from the frame, the font
# report with a font that is installed and one that is not, a bad
# --preview-size, the font cache note, and the file left as it was.
#   tests/render/preview_check.sh BUILD_DIR
set -euo pipefail
cli=$(cd "${1:-build}" && pwd)/cli/bigsub-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failed=0
check() {  # what, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}

if "$cli" --preview x.png /dev/null 2>&1 | grep -q 'not built into'; then
    echo "bigsub-cli was built without libass and libpng: nothing to check"
    exit 1
fi

# Two cues with a gap, in UTF-8; the same in GBK and UTF-16LE.
printf '1\r\n00:00:01,000 --> 00:00:03,000\r\nHello \xe4\xbd\xa0\xe5\xa5\xbd\r\n\r\n2\r\n00:00:05,000 --> 00:00:07,000\r\nSecond <i>cue</i>\r\n' >utf8.srt
printf '1\r\n00:00:01,000 --> 00:00:03,000\r\nHello \xc4\xe3\xba\xc3\r\n\r\n2\r\n00:00:05,000 --> 00:00:07,000\r\nSecond <i>cue</i>\r\n' >gbk.srt
iconv -f UTF-8 -t UTF-16LE utf8.srt | { printf '\xff\xfe'; cat; } >utf16.srt

# The height of what FFmpeg draws of FILE on a grey frame of SIZE at SECONDS.
ffmpeg_height() {  # FILE CHARENC SIZE SECONDS
    local filter="subtitles=$1"
    [ -n "$2" ] && filter+=":charenc=$2"
    ffmpeg -v error -f lavfi -i "color=gray:s=$3:d=9" -vf "$filter" -ss "$4" -frames:v 1 -y ff.png
    convert ff.png -fuzz 10% -trim -format %h info:
}
# The height a report line gives for "now" or "after".
reported() {  # REPORT WHICH
    sed -nE "s/^$2: caption ([0-9]+) px high.*/\1/p" "$1"
}
# The height measured on the picture's lower (after) or upper (now) frame.
picture_height() {  # PICTURE WHICH FRAME_HEIGHT
    local width height band
    read -r width height < <(identify -format '%w %h\n' "$1")
    band=$((height / 2 - $3))
    if [ "$2" = now ]; then
        convert "$1" -crop "${width}x$3+0+$band" +repage -fuzz 10% -trim -format %h info:
    else
        convert "$1" -crop "${width}x$3+0+$((height / 2 + band))" +repage -fuzz 10% -trim \
            -format %h info:
    fi
}
within5() {  # A B
    [ $((100 * $1)) -le $((105 * $2)) ] && [ $((100 * $2)) -le $((105 * $1)) ]
}

echo "== caption heights: the preview, its picture and FFmpeg"
for input in utf8 gbk utf16; do
    charenc=UTF-8
    [ "$input" = gbk ] && charenc=GBK
    [ "$input" = utf16 ] && charenc=  # FFmpeg reads its byte order mark
    for frame in 1920x1080 1280x720; do
        frame_h=${frame#*x}
        for form in braces font ass; do
            for size in 20 30 48; do
                # Fewer rows for the other encodings: one size each.
                [ "$input" != utf8 ] && [ "$size" != 30 ] && continue
                [ "$frame" != 1920x1080 ] && [ "$size" = 20 ] && continue
                name="$input-$form-$size-$frame"
                cp "$input.srt" "$name.srt"
                before=$(md5sum <"$name.srt")
                "$cli" --preview "$name.png" --preview-size "$frame" --form "$form" --size "$size" \
                    --no-captions "$name.srt" 2>"$name.report"
                check "$name: the file is untouched" "[ \"$before\" = \"\$(md5sum <$name.srt)\" ]"
                after=$(reported "$name.report" after)
                now=$(reported "$name.report" now)
                check "$name: the picture's after frame is $after px as reported" \
                    "[ \"\$(picture_height $name.png after $frame_h)\" = $after ]"
                check "$name: the picture's now frame is $now px as reported" \
                    "[ \"\$(picture_height $name.png now $frame_h)\" = $now ]"
                ff=$(ffmpeg_height "$name.srt" "$charenc" "$frame" 2)
                check "$name: now $now px, FFmpeg $ff px" "within5 $now $ff"
                "$cli" --form "$form" --size "$size" --no-captions "$name.srt" 2>/dev/null
                out="$name.srt"
                enc=$charenc
                [ "$form" = ass ] && { out="$name.ass"; enc=; }
                ff=$(ffmpeg_height "$out" "$enc" "$frame" 2)
                check "$name: preview $after px, FFmpeg $ff px" "within5 $after $ff"
            done
        done
    done
done

echo "== the labels, drawn in their bands unstretched"
for frame in 1920x1080 1280x720; do
    picture=utf8-font-30-$frame.png
    read -r width height < <(identify -format '%w %h\n' "$picture")
    band=$((height / 2 - ${frame#*x}))
    label=$(convert "$picture" -crop "${width}x$band+0+0" +repage -fuzz 10% -trim -format %h info:)
    check "$frame: the label is $label px high in its $band px band" \
        "[ $((label * 100)) -ge $((band * 30)) ] && [ $((label * 100)) -le $((band * 80)) ]"
done

echo "== --at: before, inside, between and after the cues"
for at in 0 2 4 5.5 1:00; do
    rm -f at.png
    status=0
    "$cli" --preview at.png --form font --at "$at" utf8.srt 2>at.report || status=$?
    case $at in
        0 | 2) check "--at $at shows cue 1" "grep -q ', cue 1 at 0:00:02.000;' at.report" ;;
        4 | 5.5) check "--at $at shows cue 2" "grep -q ', cue 2 at 0:00:06.000;' at.report" ;;
        1:00)
            check "--at $at: no caption after it, exit 1" "[ $status = 1 ]"
            check "--at $at: says so" "grep -q 'no caption at or after 0:01:00.000 (the last ends at 0:00:07.000); no picture written' at.report"
            check "--at $at: no picture" "[ ! -e at.png ]"
            ;;
    esac
done

echo "== a file without cues"
printf 'just some text\r\nno timing lines\r\n' >nocues.srt
status=0
"$cli" --preview nocues.png nocues.srt 2>nocues.report || status=$?
check "no cues: exit 1, a message, no picture" \
    "[ $status = 1 ] && grep -q 'no caption with text in it; no picture written' nocues.report && [ ! -e nocues.png ]"

echo "== a bad --preview-size"
for bad in 1920 0x0 10x10 1920x1080x2 big; do
    status=0
    "$cli" --preview bad.png --preview-size "$bad" utf8.srt 2>bad.report || status=$?
    check "--preview-size $bad: usage error" \
        "[ $status = 2 ] && grep -q 'preview-size takes WIDTHxHEIGHT' bad.report && [ ! -e bad.png ]"
done

echo "== a script whose PlayRes is not the frame's"
cat >script.ass <<'SCRIPT'
[Script Info]
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,24,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,20,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hello there
SCRIPT
for frame in 1920x1080 1280x720; do
    cp script.ass "script-$frame.ass"
    "$cli" --preview "script-$frame.png" --preview-size "$frame" --scale 150 "script-$frame.ass" \
        2>"script-$frame.report"
    now=$(reported "script-$frame.report" now)
    after=$(reported "script-$frame.report" after)
    ff_now=$(ffmpeg_height "script-$frame.ass" "" "$frame" 2)
    "$cli" --scale 150 "script-$frame.ass" 2>/dev/null
    ff_after=$(ffmpeg_height "script-$frame.ass" "" "$frame" 2)
    check "script at $frame: now $now px, FFmpeg $ff_now px" "within5 $now $ff_now"
    check "script at $frame: scaled $after px, FFmpeg $ff_after px" "within5 $after $ff_after"
done
# An SSA script (v4 styles), in GBK with CR LF.
printf '[Script Info]\r\nScriptType: v4.00\r\nPlayResY: 480\r\n\r\n[V4 Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\r\nStyle: Default,DejaVu Sans,30,16777215,16777215,0,0,0,0,1,2,0,2,10,10,20,0,1\r\n\r\n[Events]\r\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\nDialogue: Marked=0,0:00:01.00,0:00:03.00,Default,,0000,0000,0000,,Hello \xc4\xe3\xba\xc3\r\n' >script.ssa
"$cli" --preview ssa.png --scale 200 script.ssa 2>ssa.report
after=$(reported ssa.report after)
"$cli" --scale 200 script.ssa 2>/dev/null
ff=$(ffmpeg_height script.ssa GBK 1920x1080 2)
check "an SSA script in GBK scaled by 200%: preview $after px, FFmpeg $ff px" "within5 $after $ff"

check "a script without --scale is refused" \
    "{ \"$cli\" --preview s.png script.ass 2>&1 || true; } | grep -q 'previewed with --scale PERCENT'"

echo "== the font report"
"$cli" --preview font.png --form ass --font 'DejaVu Serif' utf8.srt 2>font.report
check "an installed font: its file is named" \
    "grep -q '^  font DejaVu Serif: .*DejaVuSerif\.ttf (DejaVu Serif)' font.report"
check "an installed font: no warning for it" "! grep -q 'warning: font DejaVu Serif' font.report"
"$cli" --preview font.png --form ass --font 'No Such Font Anywhere' utf8.srt 2>font.report
check "a missing font: a warning with the stand-in's file" \
    "grep -qE '^  bigsub-cli: warning: font No Such Font Anywhere is not installed; libass drew /[^ ]+\.(ttf|ttc|otf) \(.+\) in its place' font.report"

echo "== an existing file that is not a picture is left alone"
cp utf8.srt kept.png
status=0
"$cli" --preview kept.png utf8.srt 2>kept.report || status=$?
check "a non-PNG PICTURE: exit 1, left as it was" \
    "[ $status = 1 ] && cmp -s utf8.srt kept.png && grep -q 'not a PNG picture; left alone' kept.report"
"$cli" --preview again.png utf8.srt 2>/dev/null
"$cli" --preview again.png --form ass utf8.srt 2>/dev/null
check "an earlier picture is replaced" "[ -s again.png ]"

echo "== the first run builds the font cache, and says so"
mkdir -p fonts cache
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf fonts/
cat >fonts.conf <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$work/fonts</dir><cachedir>$work/cache</cachedir></fontconfig>
CONF
FONTCONFIG_FILE=$work/fonts.conf "$cli" --preview cache.png utf8.srt 2>cache1.report
FONTCONFIG_FILE=$work/fonts.conf "$cli" --preview cache.png utf8.srt 2>cache2.report
check "first run: the note" "grep -q 'building the font cache' cache1.report"
check "second run: no note" "! grep -q 'building the font cache' cache2.report"

exit "$failed"
