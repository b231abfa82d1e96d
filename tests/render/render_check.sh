#!/usr/bin/env bash
# The font and ass forms in a real renderer: FFmpeg's subtitles filter
# (libass) must draw their captions clearly larger than the unconverted
# file's, and every cue must survive FFmpeg's SRT -> WebVTT -> SRT round trip
# (what media servers do for browsers).
#   tests/render/render_check.sh BUILD_DIR
set -euo pipefail
cli=$(cd "${1:-build}" && pwd)/cli/bigsub-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# UTF-8 with BOM and CR LF (你好), and GBK with LF line ends (你好 again).
printf '\xef\xbb\xbf1\r\n00:00:00,500 --> 00:00:02,500\r\nHello \xe4\xbd\xa0\xe5\xa5\xbd\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n<i>Second</i> cue\r\n\r\n3\r\n00:00:04,500 --> 00:00:05,000\r\nThird\r\nTwo lines\r\n' >utf8.srt
printf '1\n00:00:00,500 --> 00:00:02,500\nHello \xc4\xe3\xba\xc3\n\n2\n00:00:03.000 --> 00:00:04.000\nSecond cue\n\n00:00:04,500 --> 00:00:05,000\nThird\n' >gbk.srt
cues=3

# A GBK file has to be named to FFmpeg as such; a script is always UTF-8.
charenc() {
    if [ "$input" = gbk ] && [ "${1%.srt}" != "$1" ]; then echo GBK; else echo UTF-8; fi
}

# The height of what is drawn on a black frame at 1 s.
drawn_height() {
    ffmpeg -v error -f lavfi -i color=black:s=640x360:d=2 \
        -vf "subtitles=$1:charenc=$(charenc "$1")" -ss 1 -frames:v 1 -y frame.png
    convert frame.png -fuzz 10% -trim -format %h info:
}

# Cues left after SRT (or ASS) -> WebVTT -> SRT.
round_trip_cues() {
    ffmpeg -v error -sub_charenc "$(charenc "$1")" -i "$1" -y trip.vtt
    ffmpeg -v error -i trip.vtt -y trip.srt
    grep -c -- '-->' trip.srt || true
}

failed=0
check() {  # what, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}

for input in utf8 gbk; do
    plain=$(drawn_height "$input.srt")
    for form in font ass; do
        # Measured without the promotional captions, whose line would make
        # any output taller; the round trip keeps them.
        for captions in no yes; do
            cp "$input.srt" "$input-$form-$captions.srt"
            flags=(--form "$form" --line-ends any)
            [ "$captions" = no ] && flags+=(--no-captions)
            "$cli" "${flags[@]}" "$input-$form-$captions.srt" 2>/dev/null
        done
        out="$input-$form-no.srt"
        [ "$form" = ass ] && out="$input-$form-no.ass"
        height=$(drawn_height "$out")
        check "$input $form: drawn $height px high against $plain px" "[ $((height * 10)) -ge $((plain * 15)) ]"
        with="$input-$form-yes.srt"
        [ "$form" = ass ] && with="$input-$form-yes.ass"
        for file in "$out" "$with"; do
            kept=$(round_trip_cues "$file")
            check "$input $form: $kept of $cues cues after SRT -> WebVTT -> SRT ($file)" "[ $kept -eq $cues ]"
        done
    done
done
exit "$failed"
