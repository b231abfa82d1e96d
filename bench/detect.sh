#!/usr/bin/env bash
# How often the code-page detector is right, against uchardet (Debian's
# package of the detector many players use), on files made in each code
# page from real-looking captions: one caption line, three cues, thirty
# cues. With folders as arguments, their .srt files are compared too (no
# right answer known there: the two answers side by side).
#
#   bench/detect.sh [FOLDER...]     (needs python3 and uchardet)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BIGSUB_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBIGSUB_TESTS=OFF -DBIGSUB_BENCH=ON >/dev/null
cmake --build "$build" --parallel --target detect >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys, pathlib
out = pathlib.Path(sys.argv[1])
samples = {
    "GBK": ("gbk", ["你好，我们走吧。", "这是什么？我不知道。", "他说明天会下雨。", "谢谢你的帮助！"]),
    "Big5": ("cp950", ["你們好，我們走吧。", "這是什麼？我不知道。", "他說明天會下雨。", "謝謝你的幫助！"]),
    "Shift_JIS": ("cp932", ["こんにちは、元気ですか？", "ありがとうございます。", "明日は雨が降るそうです。", "どこへ行くの？"]),
    "EUC-KR": ("cp949", ["안녕하세요, 여러분.", "우리는 지금 가야 해요.", "내일은 비가 온대요.", "도와줘서 고마워요!"]),
    "windows-1252": ("cp1252", ["C'est déjà l'été, ma chérie.", "Je suis allé au café.", "Où est la gare ?", "Très bien, merci."]),
    "windows-1250": ("cp1250", ["Neće to být jednoduché, řekl jsem.", "Příliš žluťoučký kůň.", "Dobrý den, jak se máš?", "Děkuji, mám se dobře."]),
    "windows-1251": ("cp1251", ["Привет, как дела?", "Я не знаю, что сказать.", "Завтра будет дождь.", "Спасибо за помощь!"]),
    "KOI8-R": ("koi8_r", ["Привет, как дела?", "Я не знаю, что сказать.", "Завтра будет дождь.", "Спасибо за помощь!"]),
    "windows-1253": ("cp1253", ["Γεια σου, τι κάνεις;", "Δεν ξέρω τι να πω.", "Αύριο θα βρέξει.", "Ευχαριστώ πολύ!"]),
    "GBK+English": ("gbk", ["Thank you, 谢谢!", "Why? 为什么", "OK, 好的.", "See you tomorrow."]),
}
for name, (codec, lines) in samples.items():
    for cues in (1, 3, 30):
        text = ""
        for i in range(cues):
            text += f"{i + 1}\r\n00:00:{i % 60:02d},000 --> 00:00:{i % 60:02d},900\r\n{lines[i % len(lines)]}\r\n\r\n"
        (out / f"{name}.{cues}.srt").write_bytes(text.encode(codec))
PY

# Names the two detectors give for the same code page.
same() {
    local want=$1 got
    got=$(echo "$2" | tr 'a-z' 'A-Z')
    case "$want" in
        GBK | GBK+English) [[ $got == GBK || $got == GB18030 || $got == GB2312 ]] ;;
        Big5) [[ $got == BIG5 ]] ;;
        Shift_JIS) [[ $got == SHIFT_JIS ]] ;;
        EUC-KR) [[ $got == EUC-KR || $got == UHC ]] ;;
        windows-1252) [[ $got == WINDOWS-1252 || $got == ISO-8859-1 || $got == ISO-8859-15 ]] ;;
        *) [[ $got == "$(echo "$want" | tr 'a-z' 'A-Z')" ]] ;;
    esac
}

ours_right=0 theirs_right=0 total=0
printf '%-24s %-14s %-14s\n' file BigSub uchardet
for file in "$work"/*.srt; do
    name=$(basename "$file" .srt)
    want=${name%.*}
    ours=$("$build/bench/detect" "$file" | cut -f1)
    theirs=$(uchardet "$file")
    total=$((total + 1))
    same "$want" "$ours" && ours_right=$((ours_right + 1))
    same "$want" "$theirs" && theirs_right=$((theirs_right + 1))
    printf '%-24s %-14s %-14s\n' "$name" "$ours" "$theirs"
done
echo "made files: BigSub right on $ours_right of $total, uchardet on $theirs_right of $total"
for folder in "$@"; do
    for file in "$folder"/*.srt; do
        printf '%-14s %-14s %s\n' "$("$build/bench/detect" "$file" | cut -f1)" "$(uchardet "$file")" \
            "$(basename "$file")"
    done
done
