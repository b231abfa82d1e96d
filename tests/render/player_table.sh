#!/usr/bin/env bash
# How tall each player draws a caption: a UTF-8 and a GBK file, unconverted
# and in each form, played over a black 640x360 video in FFmpeg's subtitles
# filter (libass), mpv, VLC and GStreamer's playbin. A frame at 1 s is
# cropped to what was drawn and its height in pixels printed as a table
# (the README's player table holds these figures). Checks FFmpeg, mpv and
# VLC: braces no taller than the unconverted file (they show no tags, and
# no tag text either), font and ass clearly taller. GStreamer is measured,
# not checked. A player whose package is missing is skipped with a message.
#   tests/render/player_table.sh BUILD_DIR
# FRAMES_DIR=DIR keeps each measured frame there, to look at.
set -euo pipefail
cli=$(cd "${1:-build}" && pwd)/cli/bigsub-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # VLC may run as another user (below)
cd "$work"

# UTF-8 with BOM and CR LF, GBK with LF (你好 in each). The cue at 1 s is
# measured; the later ones are there because GStreamer does not recognise a
# file much shorter than this as SRT.
later='2\n00:00:03,000 --> 00:00:04,000\n<i>Second</i> cue\n\n3\n00:00:04,500 --> 00:00:05,000\nThird\nTwo lines\n\n4\n00:00:06,000 --> 00:00:07,000\nFourth cue\n'
printf "\xef\xbb\xbf1\n00:00:00,500 --> 00:00:02,500\nHello \xe4\xbd\xa0\xe5\xa5\xbd\n\n$later" | sed 's/$/\r/' >utf8.srt
printf "1\n00:00:00,500 --> 00:00:02,500\nHello \xc4\xe3\xba\xc3\n\n$later" >gbk.srt
ffmpeg -v error -f lavfi -i color=black:s=640x360:r=25:d=3 -c:v mjpeg -q:v 3 -y black.mkv

forms=(braces font ass)
inputs=(utf8 gbk)
for input in "${inputs[@]}"; do
    cp "$input.srt" "$input-plain.srt"
    for form in "${forms[@]}"; do
        cp "$input.srt" "$input-$form.srt"
        "$cli" --form "$form" --line-ends any --no-captions "$input-$form.srt" 2>/dev/null
    done
done
chmod 644 ./*

# The subtitle file of an input in a form, and the code page to name for it
# (a script is always UTF-8).
sub_file() {
    if [ "$2" = ass ]; then echo "$1-ass.ass"; else echo "$1-$2.srt"; fi
}
code_page() {
    if [ "$1" = gbk ] && [ "$2" != ass ]; then echo GBK; else echo UTF-8; fi
}

# Each player writes the frame at 1 s to frame.png: player SUB CODEPAGE
frame_ffmpeg() {
    ffmpeg -v error -f lavfi -i color=black:s=640x360:d=2 \
        -vf "subtitles=$1:charenc=$2" -ss 1 -frames:v 1 -y frame.png
}
frame_mpv() {
    rm -rf mpv && mkdir mpv
    mpv --no-config --really-quiet --no-audio --vo=image --vo-image-format=png \
        --vo-image-outdir=mpv --frames=1 --start=1 --sub-codepage="$2" --sub-file="$1" black.mkv
    mv mpv/00000001.png frame.png
}
# VLC refuses to run as root; its YUV output writes the frames as they are
# shown, captions blended in.
vlc_user=()
if [ "$(id -u)" -eq 0 ]; then
    vlc_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work"
        XDG_RUNTIME_DIR="$work")
fi
frame_vlc() {
    rm -f vlc.y4m && mkdir -p vlc && chmod 777 vlc
    "${vlc_user[@]}" cvlc -q --no-audio --no-video-title-show --vout=yuv \
        --yuv-file=vlc/frames.y4m --yuv-yuv4mpeg2 --yuv-chroma=I420 --subsdec-encoding="$2" \
        --sub-file="$1" --start-time=0.8 --stop-time=1.2 --play-and-exit black.mkv >/dev/null 2>&1
    ffmpeg -v error -sseof -0.05 -i vlc/frames.y4m -update 1 -y frame.png
    rm -rf vlc
}
frame_gstreamer() {
    rm -rf gst && mkdir gst
    gst-launch-1.0 -q playbin uri="file://$work/black.mkv" suburi="file://$work/$1" \
        subtitle-encoding="$2" audio-sink=fakesink \
        video-sink="videoconvert ! pngenc ! multifilesink location=$work/gst/%03d.png" >/dev/null 2>&1
    mv gst/025.png frame.png
}

# The height of what was drawn (0: nothing).
drawn_height() {
    rm -f frame.png
    "frame_$1" "$2" "$3" || true
    [ -s frame.png ] || { echo "?"; return; }
    [ -z "${FRAMES_DIR:-}" ] || cp frame.png "$FRAMES_DIR/$1-${2%.*}.png"
    # An all-black frame has no brightest pixel above black.
    if [ "$(convert frame.png -format '%[fx:maxima.intensity>0.1]' info:)" = 0 ]; then
        echo 0
    else
        convert frame.png -fuzz 10% -trim -format %h info:
    fi
}

players=()
have() {  # player, command, package
    if command -v "$2" >/dev/null; then
        players+=("$1")
    else
        echo "skip $1: $2 is missing (Debian package $3)"
    fi
}
have ffmpeg ffmpeg ffmpeg
have mpv mpv mpv
have vlc cvlc "vlc-bin, vlc-plugin-base"
if command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 textoverlay >/dev/null 2>&1 &&
    gst-inspect-1.0 subparse >/dev/null 2>&1; then
    players+=(gstreamer)
else
    echo "skip gstreamer: gst-launch-1.0, subparse or textoverlay is missing (Debian packages"
    echo "  gstreamer1.0-tools, gstreamer1.0-plugins-base, -good and gstreamer1.0-x)"
fi

declare -A height
printf '%-10s %-5s %6s %7s %5s %5s\n' player input plain braces font ass
for player in "${players[@]}"; do
    for input in "${inputs[@]}"; do
        row=()
        for form in plain "${forms[@]}"; do
            h=$(drawn_height "$player" "$(sub_file "$input" "$form")" "$(code_page "$input" "$form")")
            height[$player.$input.$form]=$h
            row+=("$h")
        done
        printf '%-10s %-5s %6s %7s %5s %5s\n' "$player" "$input" "${row[@]}"
    done
done

failed=0
check() {  # what, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
number() { [[ $1 =~ ^[0-9]+$ ]]; }
for player in ffmpeg mpv vlc; do
    [[ " ${players[*]} " == *" $player "* ]] || continue
    for input in "${inputs[@]}"; do
        plain=${height[$player.$input.plain]}
        check "$player $input: the unconverted caption is drawn ($plain px)" \
            "number '$plain' && [ '$plain' -gt 0 ]"
        number "$plain" || continue
        braces=${height[$player.$input.braces]}
        check "$player $input braces: no taller ($braces px against $plain)" \
            "number '$braces' && [ '$braces' -le '$plain' ]"
        for form in font ass; do
            h=${height[$player.$input.$form]}
            check "$player $input $form: taller ($h px against $plain)" \
                "number '$h' && [ $((${h//[^0-9]/0} * 10)) -ge $((plain * 12)) ]"
        done
    done
done
exit "$failed"
