#!/usr/bin/env bash
# Video files end to end: small Matroska and MP4 videos made here with FFmpeg
# (black pictures, a tone, SubRip, ASS with an attached font, WebVTT and
# mov_text tracks in two or three languages, chapters, tags) go through
# bigsub-cli, and everything the issue of a container lists is compared
# before and after: every stream's packets with their timestamps
# (framecrc, streamhash), ffprobe's streams, chapters and format tags,
# mkvinfo's elements. Then the companion's caption is measured in FFmpeg's
# subtitles filter, re-runs and undo are checked, the run is killed at random
# points, and the disk is filled.
#   tests/video/video_check.sh BUILD_DIR
set -euo pipefail
cli=$(cd "${1:-build}" && pwd)/cli/bigsub-cli
work=$(mktemp -d)
cleanup() {
    mountpoint -q "$work/small" 2>/dev/null && umount "$work/small"
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

if "$cli" none.mkv 2>&1 | grep -q "video support is not built in"; then
    echo "bigsub-cli was built without video support: install libavformat-dev, libavcodec-dev"
    echo "and libavutil-dev (scripts/install-deps) and build again"
    exit 1
fi

failed=0
check() { # what, condition
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}

# --- the fixtures -----------------------------------------------------------
printf '1\n00:00:00,500 --> 00:00:02,500\nHello 你好\n\n2\n00:00:03,000 --> 00:00:04,000\n<i>Second</i> cue\n' >zh.srt
printf '1\n00:00:00,500 --> 00:00:02,500\nHello there\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond cue\n' >en.srt
cat >en.ass <<'EOF'
[Script Info]
ScriptType: v4.00+
PlayResX: 384
PlayResY: 288

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,16,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,,Hello ASS
Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Second {\fs20}ASS
EOF
printf 'WEBVTT\n\n00:00:00.500 --> 00:00:02.500\n<c.yellow>Hello</c> &amp; VTT\n\n00:00:03.000 --> 00:00:04.000\n<i>Second</i>\n' >ja.vtt
printf ';FFMETADATA1\ntitle=Made for the test\ncomment=tags kept\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Two\n' >meta.txt
font=$(fc-match -f '%{file}' 'DejaVu Sans')

av=(-f lavfi -i color=black:s=640x360:r=10:d=4 -f lavfi -i sine=d=4)
encode=(-c:v libx264 -preset ultrafast -c:a aac)
make() {
    ffmpeg -v error -y "$@"
}
make "${av[@]}" -i zh.srt -i en.ass -i ja.vtt -i meta.txt -map 0 -map 1 -map 2 -map 3 -map 4 \
    -map_metadata 5 -map_chapters 5 "${encode[@]}" -c:s copy \
    -metadata:s:s:0 language=chi -metadata:s:s:0 title=Chinese -metadata:s:s:1 language=eng \
    -metadata:s:s:2 language=jpn -disposition:s:0 default -disposition:s:2 forced \
    -attach "$font" -metadata:s:t mimetype=font/ttf several.mkv
make "${av[@]}" -i en.srt -map 0 -map 1 -map 2 "${encode[@]}" -c:s copy \
    -metadata:s:s:0 language=eng one.mkv
make "${av[@]}" -map 0 -map 1 "${encode[@]}" none.mkv
# Image subtitles: FFmpeg encodes none from text, but copies a PGS stream
# as it is; two display sets of a composition segment and an end segment.
python3 -c "
import struct, sys
out = b''
for t in (45000, 180000):
    pcs = struct.pack('>HHBHBBBB', 640, 360, 0x10, 1, 0x80, 0, 0, 0)
    out += b'PG' + struct.pack('>II', t, t) + bytes([0x16]) + struct.pack('>H', len(pcs)) + pcs
    out += b'PG' + struct.pack('>II', t, t) + bytes([0x80]) + struct.pack('>H', 0)
sys.stdout.buffer.write(out)" >image.sup
make "${av[@]}" -i image.sup -map 0 -map 1 -map 2 "${encode[@]}" -c:s copy image.mkv
make "${av[@]}" -i zh.srt -i en.srt -i meta.txt -map 0 -map 1 -map 2 -map 3 -map_metadata 4 \
    -map_chapters 4 "${encode[@]}" -c:s mov_text -metadata:s:s:0 language=chi \
    -metadata:s:s:1 language=eng -disposition:s:0 default several.mp4
make "${av[@]}" -i en.srt -map 0 -map 1 -map 2 "${encode[@]}" -c:s mov_text \
    -metadata:s:s:0 language=eng one.mp4

# --- what is compared -------------------------------------------------------
streams() { ffprobe -v error -show_entries format=nb_streams -of csv=p=0 "$1"; }
# The file's own streams that have packets: not BigSub's companions, not
# attachments, not MP4's chapter track (written again from the chapters).
own_streams() {
    ffprobe -v error -show_entries stream=index,codec_type:stream_tags=title,handler_name \
        -of csv=p=0 "$1" | grep -v 'BigSub' | awk -F, '$2 != "attachment" && $2 != "data" { print $1 }'
}
# Every packet of those: timestamps, duration, size, checksum, in order.
packets() {
    local maps=() i
    for i in $(own_streams "$1"); do maps+=(-map "0:$i"); done
    ffmpeg -v error -i "$1" "${maps[@]}" -c copy -f framecrc - | grep -v '^#'
    ffmpeg -v error -i "$1" "${maps[@]}" -c copy -f streamhash -
}
# ffprobe's streams but BigSub's (and MP4's chapter track, whose number
# moves past the companions), chapters and format tags. Left out: what
# the write itself sets (the file's name and size, bit rates, the stream
# count and indexes, the duration tags the writer computes) and the default
# flags, checked on their own.
described() {
    ffprobe -v error -show_streams -show_chapters -show_format "$1" |
        awk '/^\[STREAM\]/ { block = ""; s = 1 }
            s { block = block $0 "\n"; if ($0 == "[/STREAM]") { s = 0; if (block !~ /BigSub|codec_type=data/) printf "%s", block }; next }
            { print }' |
        grep -vE '^(filename|size|bit_rate|nb_streams|duration|duration_ts|index|DISPOSITION:default|TAG:DURATION)='
}
defaults() { # FILE: the default flag of every subtitle stream, in order
    ffprobe -v error -select_streams s -show_entries stream_disposition=default -of csv=p=0 "$1" |
        tr '\n' ' '
}
titles() {
    ffprobe -v error -show_entries stream_tags=title,handler_name -of csv=p=0 "$1" | tr '\n' '|'
}
# mkvinfo's elements without what every write makes new (UIDs, sizes,
# positions, the writing application, the clusters and the index).
elements() {
    mkvinfo "$1" | grep -vE 'UID|size|Cluster|Block|Cue|cue|position|application|EBML void|frame|Segment:|^\| *\+ (Timestamp|Duration)|String: [0-9:.]+$' |
        sed 's/^[|+ ]*//' | sort
}

# --- the table of cases -----------------------------------------------------
# name | file | streams | companions | subtitle default flags after
cases=(
    "three text tracks and a font|several.mkv|6|3|0 0 0 1 0 0 "
    "one SubRip track|one.mkv|3|1|0 0 "
    "no subtitle track|none.mkv|2|0|"
    "image subtitles only|image.mkv|3|0|"
    "two mov_text tracks|several.mp4|5|2|0 0 1 0 "
    "one mov_text track|one.mp4|3|1|0 1 "
)
for row in "${cases[@]}"; do
    IFS='|' read -r what file n companions after <<<"$row"
    cp "$file" "orig-$file"
    packets "$file" >before.packets
    described "$file" >before.described
    [ "${file##*.}" = mkv ] && elements "$file" >before.elements
    status=0
    "$cli" "$file" 2>run.log || status=$?
    check "$what: converted (exit $status: $(tr '\n' ' ' <run.log))" "[ $status -eq 0 ]"
    check "$what: $(($(streams "$file") - n)) companion tracks of $companions" \
        "[ $(streams "$file") -eq $((n + companions)) ]"
    packets "$file" >after.packets
    check "$what: every packet and timestamp of its streams kept" "cmp -s before.packets after.packets"
    described "$file" >after.described
    check "$what: ffprobe's streams, chapters and tags kept" "diff before.described after.described >&2"
    if [ "${file##*.}" = mkv ]; then
        elements "$file" >after.elements
        lost=$(comm -23 before.elements after.elements | grep -v 'Default track' || true)
        check "$what: every mkvinfo element kept${lost:+ (lost: $lost)}" "[ -z \"\$lost\" ]"
    fi
    if [ "$companions" -gt 0 ]; then
        check "$what: default flags $(defaults "$file")" "[ \"$(defaults "$file")\" = \"$after\" ]"
    fi
    [ "$file" = image.mkv ] && check "$what: named as image subtitles" \
        "grep -q 'image subtitles cannot be enlarged as text' run.log"
    [ "$companions" -eq 0 ] && check "$what: left untouched" "cmp -s $file orig-$file"
    [ "$companions" -eq 0 ] && continue

    # Again with the same options: the file is left alone, same inode.
    inode=$(stat -c %i "$file")
    "$cli" "$file" 2>again.log
    check "$what: a re-run with the same options leaves it untouched ($(cat again.log))" \
        "grep -q ', unchanged: ' again.log && [ $(stat -c %i "$file") -eq $inode ]"
    # Again, with another size: one companion each still, the new size.
    "$cli" --size 40 "$file" 2>/dev/null
    check "$what: a re-run replaces the companions" \
        "[ $(streams "$file") -eq $((n + companions)) ] && titles $file | grep -q 'BigSub 40'"
    packets "$file" >after.packets
    check "$what: packets kept through a re-run" "cmp -s before.packets after.packets"

    "$cli" --undo "$file" 2>/dev/null
    packets "$file" >after.packets
    described "$file" >after.described
    check "$what: undone to its streams" "[ $(streams "$file") -eq $n ] && cmp -s before.packets after.packets"
    check "$what: undone to its descriptions and default flags" \
        "diff before.described after.described >&2 && [ \"$(defaults "$file")\" = \"$(defaults "orig-$file")\" ]"
    if [ "${file##*.}" = mkv ]; then
        elements "$file" >after.elements
        check "$what: undone to its mkvinfo elements" "diff before.elements after.elements >&2"
    else
        check "$what: undone to the same bytes" "cmp -s $file orig-$file"
    fi
    check "$what: nothing to undo once undone" "\"$cli\" --undo $file 2>&1 | grep -q 'nothing to undo'"
done

# A companion someone edited (its track renamed by a muxing tool that kept
# it, or a new subtitle track added) is still taken out: what counts is its
# name. A video whose companions no longer match its tracks is refused.
cp several.mkv edited.mkv
"$cli" edited.mkv 2>/dev/null
ffmpeg -v error -y -i edited.mkv -i en.srt -map 0 -map 1 -c copy -metadata:s:s:6 language=ger edited2.mkv
cp edited2.mkv edited2-before.mkv
status=0
"$cli" edited2.mkv 2>edit.log || status=$?
check "converted then edited: a new track makes a mismatch, refused ($(cat edit.log))" \
    "[ $status -eq 1 ] && cmp -s edited2.mkv edited2-before.mkv"

# For videos alone, --scale (the ASS tracks) goes with --size and the look
# (the other tracks).
cp orig-several.mkv both.mkv
"$cli" --size 36 --scale 200 --outline 3 both.mkv 2>/dev/null
check "--size with --scale: $(titles both.mkv)" \
    "titles both.mkv | grep -q '中文 (BigSub 36)|English (BigSub 200%)|日本語 (BigSub 36)'"
ffmpeg -v error -i both.mkv -map 0:s:3 -f ass -y both.ass
check "--outline reaches the companion's style" "grep -q '^Style: Default,.*,1,3,1,2,' both.ass"

# --dry-run says what it would do and writes nothing.
cp orig-several.mkv dry.mkv
"$cli" --dry-run dry.mkv 2>dry.log
check "--dry-run: $(cat dry.log), file untouched" \
    "grep -q '^3 subtitle tracks to enlarge: dry.mkv' dry.log && cmp -s dry.mkv orig-several.mkv"

# WebM allows no styled subtitle track: the WebVTT track is named and left.
make -f lavfi -i sine=d=4 -i ja.vtt -map 0 -map 1 -c:a libopus -c:s copy web.webm
cp web.webm web-before.webm
status=0
"$cli" web.webm 2>web.log || status=$?
check "WebM: its WebVTT track named and left ($(tr '\n' ' ' <web.log))" \
    "[ $status -eq 0 ] && grep -q 'track 1 (webvtt)' web.log && cmp -s web.webm web-before.webm"

# An MP4 whose index comes before its media keeps it there.
make "${av[@]}" -i en.srt -map 0 -map 1 -map 2 "${encode[@]}" -c:s mov_text -movflags +faststart fast.mp4
index_first() {
    python3 -c "
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 0
while at + 8 <= len(data):
    size, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind in (b'moov', b'mdat'):
        print(kind.decode())
        break
    at += size" "$1"
}
"$cli" fast.mp4 2>/dev/null
check "MP4 with its index first: still first after the conversion" "[ \"\$(index_first fast.mp4)\" = moov ]"

# --- drawn bigger -----------------------------------------------------------
# The frame at 1 s of the video itself (black) with one subtitle stream drawn.
drawn_height() { # FILE SUBTITLE-INDEX
    ffmpeg -v error -i "$1" -vf "subtitles=$1:si=$2" -ss 1 -frames:v 1 -y frame.png
    convert frame.png -fuzz 10% -trim -format %h info:
}
render() { # FILE ORIGINAL-INDEX COMPANION-INDEX WHAT
    local plain big
    plain=$(drawn_height "$1" "$2")
    big=$(drawn_height "$1" "$3")
    check "$4: companion drawn $big px high against $plain px" "[ $((big * 10)) -ge $((plain * 13)) ]"
}
for file in several.mkv several.mp4; do
    cp "orig-$file" "render-$file"
    "$cli" --no-captions "render-$file" 2>/dev/null
done
render render-several.mkv 0 3 "Matroska SubRip"
render render-several.mkv 1 4 "Matroska ASS"
render render-several.mkv 2 5 "Matroska WebVTT"
render render-several.mp4 0 2 "MP4 mov_text"

# --- killed at random points ------------------------------------------------
make -f lavfi -i testsrc=s=640x360:r=25:d=60 -f lavfi -i sine=d=60 -i zh.srt -map 0 -map 1 \
    -map 2 -c:v libx264 -preset ultrafast -c:a aac -c:s copy -metadata:s:s:0 language=chi big.mkv
mkdir kills
cp big.mkv kills/big.mkv
want=$(sha256sum <big.mkv | cut -d' ' -f1)
packets big.mkv >big.packets
intact=0 converted=0
for _ in $(seq 12); do
    # Anywhere in the run: from its start to about when it ends here.
    delay=0.$(printf '%03d' $((RANDOM % 150)))
    cp big.mkv kills/big.mkv
    (timeout -s KILL "$delay" "$cli" kills/big.mkv || true) 2>/dev/null
    if [ "$(sha256sum <kills/big.mkv | cut -d' ' -f1)" = "$want" ]; then
        intact=$((intact + 1))
    else
        # Killed after the rename: the new file is whole.
        packets kills/big.mkv >kill.packets
        if cmp -s big.packets kill.packets && [ "$(streams kills/big.mkv)" -eq 4 ]; then
            converted=$((converted + 1))
        fi
    fi
    left=$(ls -A kills | grep -v '^big.mkv$' || true)
    check "killed after $delay s: the original or the whole new file, nothing beside it${left:+ ($left)}" \
        "[ -z \"\$left\" ]"
done
check "12 kills: $intact left the original, $converted the new file" "[ $((intact + converted)) -eq 12 ]"

# --- progress on a terminal -------------------------------------------------
# A video that takes more than a second shows percent, speed and time left
# on a terminal (script(1) gives it one); without a terminal nothing extra.
make -stream_loop 79 -i big.mkv -map 0 -c copy long.mkv
start=$(date +%s%N)
script -qec "\"$cli\" long.mkv" /dev/null >progress.log 2>&1 || true
took=$((($(date +%s%N) - start) / 1000000))
if tr '\r' '\n' <progress.log | grep -qE '^ *[0-9]+%  [0-9.]+ MB/s  [0-9]+:[0-9]{2} left  long.mkv'; then
    check "progress on a terminal ($took ms): $(tr '\r' '\n' <progress.log | grep -m1 left)" true
else
    # A machine fast enough to be done within the second shows none.
    check "progress on a terminal: none shown in $took ms" "[ $took -lt 1500 ]"
fi
"$cli" --undo long.mkv 2>plain.log
check "no progress without a terminal" "[ \"\$(cat plain.log)\" = '1 BigSub track removed: long.mkv' ]"
rm -f long.mkv

# --- a full disk ------------------------------------------------------------
size=$(stat -c %s big.mkv)
if mkdir small && mount -t tmpfs -o size=$((size * 3 / 2 / 1024))k tmpfs small 2>/dev/null; then
    cp big.mkv small/
    status=0
    "$cli" small/big.mkv 2>full.log || status=$?
    check "too little free space: refused before writing ($(cat full.log))" \
        "[ $status -eq 1 ] && grep -q 'free in its folder' full.log && cmp -s small/big.mkv big.mkv"
    check "too little free space: nothing left beside it" "[ \"\$(ls -A small)\" = big.mkv ]"
    umount small
else
    echo "skip the free-space check: no tmpfs can be mounted here"
fi
# A write that fails half way (the file size limit stands in for a full
# disk that the free-space check could not foresee).
cp big.mkv kills/big.mkv
status=0
(
    trap '' XFSZ
    ulimit -f $((size / 2 / 1024))
    "$cli" kills/big.mkv
) 2>fsize.log || status=$?
check "a write that fails half way: refused ($(cat fsize.log))" \
    "[ $status -eq 1 ] && cmp -s kills/big.mkv big.mkv && [ \"\$(ls -A kills)\" = big.mkv ]"

# --- -r takes videos, and counts them ---------------------------------------
mkdir library
cp orig-one.mkv library/a.mkv
cp orig-one.mp4 library/b.MP4
cp zh.srt library/c.srt
"$cli" -r library 2>r.log
check "-r: videos and subtitle files, the summary counts the videos ($(tail -n1 r.log))" \
    "tail -n1 r.log | grep -q '^3 converted, 0 failed (2 videos)$'"

# --- --preview: a video's first text track, now and as its companion -------
# The picture's caption heights are the ones the command prints; the video
# is only read.
make "${av[@]}" -i en.srt -map 0 -map 1 -map 2 "${encode[@]}" -c:s copy preview-srt.mkv
make "${av[@]}" -i en.ass -map 0 -map 1 -map 2 "${encode[@]}" -c:s copy preview-ass.mkv
make "${av[@]}" -i en.srt -map 0 -map 1 -map 2 "${encode[@]}" -c:s mov_text preview-mov.mp4
make "${av[@]}" -map 0 -map 1 "${encode[@]}" preview-none.mkv
caption_px() { # WHICH LOG: the caption height a preview printed
    sed -n "s/^$1: caption \([0-9]*\) px high.*/\1/p" "$2"
}
if "$cli" --preview p.png preview-srt.mkv 2>&1 | grep -q 'the preview is not built into'; then
    echo "skip the preview checks: bigsub-cli was built without the preview"
else
    for video in preview-srt.mkv preview-ass.mkv preview-mov.mp4; do
        cp "$video" "before-$video"
        status=0
        "$cli" --preview "$video.png" --no-captions "$video" 2>"$video.log" || status=$?
        now=$(caption_px now "$video.log")
        after=$(caption_px after "$video.log")
        check "--preview $video: a picture, the companion's caption taller (now ${now:-?} px, after ${after:-?} px)" \
            "[ $status -eq 0 ] && [ \"\$(head -c 4 $video.png | tail -c 3)\" = PNG ] && [ -n \"$now\" ] && [ \"${after:-0}\" -gt \"${now:-0}\" ]"
        check "--preview $video: the video's bytes unchanged" "cmp -s $video before-$video"
    done
    "$cli" --preview ass200.png --scale 200 preview-ass.mkv 2>ass200.log || true
    now=$(caption_px now ass200.log)
    after=$(caption_px after ass200.log)
    check "--preview --scale 200: the ASS track's companion about twice as high (${after:-?} px for ${now:-?} px)" \
        "[ -n \"$now\" ] && [ \$(( ${after:-0} * 10 / ${now:-1} )) -ge 17 ]"
    cp preview-none.mkv before-none.mkv
    status=0
    "$cli" --preview none.png preview-none.mkv 2>none.log || status=$?
    check "--preview of a video without text tracks: a message, no picture ($(cat none.log))" \
        "[ $status -eq 1 ] && grep -q 'no text subtitle track; no picture written' none.log && [ ! -e none.png ] && cmp -s preview-none.mkv before-none.mkv"
    # A subtitle file named as a video is refused, never read as one.
    cp en.srt preview-fake.mkv
    status=0
    "$cli" --preview fake.png preview-fake.mkv 2>fake.log || status=$?
    check "--preview of a subtitle file named .mkv: refused, no picture ($(cat fake.log))" \
        "[ $status -eq 1 ] && grep -q 'cannot be read as a video' fake.log && [ ! -e fake.png ] && cmp -s preview-fake.mkv en.srt"
fi

exit "$failed"
