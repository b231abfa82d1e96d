# Sourced by the scripts that run the Windows program under Wine:
# use_song_font makes the Wine prefix ($WINEPREFIX) draw the window's font
# as a simplified-Chinese Windows does. There the stock GUI font of the
# GB2312 character set is 宋体 (SimSun) at 12 pixels, lines of 12 pixels,
# in which the notice label's three paragraphs take 5 lines, 60 of its 72
# pixels. Wine has no SimSun and falls back on whatever CJK font
# fontconfig offers (WenQuanYi Micro Hei: lines of 14 pixels, glyphs of
# other widths, so that a paragraph may wrap and the last one be cut off).
# AR PL UMing is a Song face of SimSun's design and widths.
use_song_font() {
    local wine=${1:-wine} reg
    reg=$(mktemp --suffix=.reg)
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"SimSun"="AR PL UMing CN"\r\n"NSimSun"="AR PL UMing CN"\r\n' >"$reg"
    timeout 120 "$wine" regedit "$reg" >/dev/null 2>&1
    timeout 60 wineserver -w >/dev/null 2>&1
    rm -f "$reg"
}
