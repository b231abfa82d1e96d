#!/usr/bin/env bash
# How often the code-page detector is right, against uchardet (Debian's
# package of the detector many players use), on files made in every code
# page BigSub reads, from the caption lines of bench/detect_sentences.txt
# (written for this benchmark, not from the detector's letter lists): one
# caption, three cues and thirty cues, each starting at every line of its
# code page. Also the hard kinds: Chinese GBK with a few stray bytes,
# English windows-1252 with one or two high bytes, Shift_JIS ending in
# half-width kana. An answer is right when it reads the file as its own
# code page does (GBK and GB18030 alike for GBK text, windows-1252 and
# ISO-8859-15 alike for French without the euro, ...). With folders as
# arguments, their .srt files are compared too (no right answer known
# there: the two answers side by side). Exits 1 when BigSub is right less
# often than uchardet on some code page and number of cues.
#
#   bench/detect.sh [FOLDER...]     (needs python3 and uchardet)
#   DETECT_FILES_DIR=DIR bench/detect.sh   keeps the made files in DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BIGSUB_BENCH_BUILD:-$root/build-bench}"
if [[ ! -x $build/bench/detect ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBIGSUB_TESTS=OFF -DBIGSUB_BENCH=ON >/dev/null
fi
cmake --build "$build" --parallel 2 --target detect >/dev/null
command -v uchardet >/dev/null || { echo "uchardet is missing (scripts/install-deps bench)" >&2; exit 1; }
if [[ -n ${DETECT_FILES_DIR:-} ]]; then
    work=$DETECT_FILES_DIR  # keeps the made files to look at
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

python3 - "$work" "$root/bench/detect_sentences.txt" "$build/bench/detect" <<'PY'
import collections, pathlib, random, subprocess, sys, unicodedata

out, sentences_file, detect = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
pages = collections.OrderedDict()
for line in open(sentences_file, encoding="utf-8"):
    if line.startswith("#") or not line.strip():
        continue
    page, codec, text = line.rstrip("\n").split("|", 2)
    pages.setdefault(page, (codec, []))[1].append(text)


def encode(text, codec):
    # Vietnamese in windows-1258 keeps its tone marks as combining marks.
    if codec != "cp1258":
        return text.encode(codec)
    data = b""
    for ch in text:
        try:
            data += ch.encode(codec)
            continue
        except UnicodeEncodeError:
            pass
        parts = unicodedata.normalize("NFD", ch)
        base, marks = parts[0], list(parts[1:])
        # The vowel with what marks the code page has on it, the rest as
        # combining marks after it.
        for mark in list(marks):
            joined = unicodedata.normalize("NFC", base + mark)
            try:
                joined.encode(codec)
            except UnicodeEncodeError:
                continue
            base = joined
            marks.remove(mark)
        data += (base + "".join(marks)).encode(codec)
    return data


def srt(lines, cues, codec, crlf=True):
    end = "\r\n" if crlf else "\n"
    data = b""
    for i in range(cues):
        head = f"{i + 1}{end}00:{i // 60:02d}:{i % 60:02d},000 --> 00:{i // 60:02d}:{i % 60:02d},900{end}"
        data += head.encode() + encode(lines[i % len(lines)], codec) + (end + end).encode()
    return data


files = []  # (kind, true codec, path)


def add(kind, codec, cues, variant, data):
    path = out / f"{kind}.{cues}.{variant}.srt"
    path.write_bytes(data)
    files.append((kind, codec, cues, path))


for page, (codec, lines) in pages.items():
    for cues in (1, 3, 30):
        for start in range(len(lines)):
            add(page, codec, cues, start, srt(lines[start:] + lines[:start], cues, codec))
# UTF-8 without a byte order mark, from the Chinese and the Western lines.
mixed = pages["GBK"][1] + pages["windows-1252"][1]
for cues in (1, 3, 30):
    for start in range(len(mixed)):
        add("UTF-8", "utf-8", cues, start, srt(mixed[start:] + mixed[:start], cues, "utf-8"))

# The hard kinds.
rng = random.Random(23)
gbk = pages["GBK"][1]
for cues in (1, 3, 30):
    for variant in range(6):
        # A stray byte every forty or so of the text: bytes no GBK
        # character has (80, FF), a lead byte before ASCII, a byte lost.
        data = bytearray(srt(gbk[variant % len(gbk):] + gbk, cues, "gbk"))
        for _ in range(max(1, len(data) // 120)):
            at = rng.randrange(len(data))
            how = rng.randrange(3)
            if how == 0:
                data[at:at] = bytes([rng.choice([0x80, 0xFF])])
            elif how == 1:
                data[at:at] = bytes([rng.randrange(0xA1, 0xF7)]) + b" "
            else:
                del data[at]
        add("GBK+stray", "gbk", cues, variant, bytes(data))
english = ["It's 84°F outside, take some water.", "Meet me at the café on Fifth Avenue.",
           "We have to leave before noon.", "Nobody told me about the plan."]
for cues in (1, 3, 30):
    for variant in range(len(english)):
        add("English-1252", "cp1252", cues, variant,
            srt(english[variant:] + english[:variant], cues, "cp1252"))
kana_end = ["ありがとう、ｻﾖﾅﾗ", "今日は何曜日ですか？ﾃｽﾄ", "それは本当にすごいね。ｶﾞﾝﾊﾞﾚ"]
for cues in (1, 3, 30):
    for variant in range(len(kana_end)):
        add("Shift_JIS+kana", "shift_jis", cues, variant,
            srt(kana_end[variant:] + kana_end[:variant], cues, "shift_jis"))

ours = {}
paths = [str(f[3]) for f in files]
for chunk in range(0, len(paths), 200):
    result = subprocess.run([detect] + paths[chunk:chunk + 200], capture_output=True, text=True,
                            check=True).stdout
    for line in result.splitlines():
        name, path = line.split("\t", 1)
        ours[path] = name
theirs = {}
for chunk in range(0, len(paths), 200):
    result = subprocess.run(["uchardet"] + paths[chunk:chunk + 200], capture_output=True,
                            text=True, check=True).stdout
    for line in result.splitlines():
        path, name = line.rsplit(": ", 1)
        theirs[path] = name.strip()

PYTHON_NAMES = {"UTF-8 WITH BOM": "utf-8-sig", "UHC": "cp949", "ASCII": "ascii",
                "MAC-CENTRALEUROPE": "mac-latin2", "ISO-8859-1": "latin-1"}


def reads_right(name, codec, data):
    key = name.upper()
    python = PYTHON_NAMES.get(key, key.lower())
    # A stray byte reads as nothing in both, as players skip it.
    errors = "replace" if codec == "gbk" else "strict"
    try:
        return data.decode(python, errors) == data.decode(codec, errors)
    except (LookupError, UnicodeDecodeError):
        return False


table = collections.OrderedDict()
wrong = []
for kind, codec, cues, path in files:
    data = path.read_bytes()
    row = table.setdefault(kind, {c: [0, 0, 0] for c in (1, 3, 30)})
    row[cues][0] += 1
    us, them = ours[str(path)], theirs[str(path)]
    if reads_right(us, codec, data):
        row[cues][1] += 1
    else:
        wrong.append(f"  BigSub {us} for {path.name}")
    if reads_right(them, codec, data):
        row[cues][2] += 1
print(f"{'made files':<16}{'1 cue':>16}{'3 cues':>16}{'30 cues':>16}   (BigSub / uchardet of N)")
totals = [0, 0, 0]
lower = []
for kind, row in table.items():
    cells = ""
    for cues in (1, 3, 30):
        n, a, b = row[cues]
        totals = [totals[0] + n, totals[1] + a, totals[2] + b]
        cells += f"{f'{a} / {b} of {n}':>16}"
        if a < b:
            lower.append(f"{kind} {cues}")
    print(f"{kind:<16}{cells}")
print(f"all: BigSub right on {totals[1]} of {totals[0]}, uchardet on {totals[2]} of {totals[0]}")
if wrong:
    print("BigSub wrong:")
    print("\n".join(wrong[:40]))
if lower:
    print("BigSub below uchardet: " + ", ".join(lower))
    sys.exit(1)
PY

for folder in "$@"; do
    for file in "$folder"/*.srt; do
        printf '%-16s %-14s %s\n' "$("$build/bench/detect" "$file" | cut -f1)" "$(uchardet "$file")" \
            "$(basename "$file")"
    done
done
