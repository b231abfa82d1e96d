# Sourced by the end-to-end scripts: make_big_srt FILE BYTES writes a GBK
# subtitle file of CR LF lines, of about BYTES bytes.
make_big_srt() {
    LC_ALL=C awk -v bytes="$2" 'BEGIN {
        for (i = 1; written < bytes; i++) {
            cue = sprintf("%d\r\n00:%02d:%02d,000 --> 00:%02d:%02d,500\r\n\304\343\272\303, line %d\r\n\r\n",
                          i, (i / 60) % 60, i % 60, (i / 60) % 60, i % 60, i)
            printf "%s", cue
            written += length(cue)
        }
    }' >"$1"
}
