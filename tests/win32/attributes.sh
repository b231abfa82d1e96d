#!/usr/bin/env bash
# bigsub-cli.exe under Wine on real Linux files: what a Windows program
# cannot see must still be kept, or the file refused and left as it was.
# Wine shows a Unix link as the file it leads to, shows only the owner's and
# others' permission bits, not the group's, the set-id bits or the extended
# attributes, and a new file gets its mode from the umask. Each case
# compares the file's mode, owner, group and extended attributes (access
# lists among them) before and after, and its content with what the Linux
# bigsub-cli makes of it. Runs as root (CI) and as an ordinary user: what
# only root may keep (another owner, a group the user is not in, a security
# attribute) is expected kept as root and refused otherwise; as an ordinary
# user it is set up with sudo, or skipped without. Run as root, those cases
# are run once more as the user nobody, to be refused.
#
#   BIGSUB_WINE=... BIGSUB_WORK=... bash tests/win32/attributes.sh
# (run by .ci/win32, which sets up the Wine prefix and the GBK locale; ends
# with the line "attributes: N passed, M failed")
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
wine=${BIGSUB_WINE:-wine64}
work=${BIGSUB_WORK:-$(mktemp -d)}
cli="$root/build-win32/cli/bigsub-cli.exe"
dir="$work/attributes"
sample="$root/samples/sample.srt"
passed=0
failed=0
check() { # WHAT, then a test command that must succeed
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: bigsub-cli.exe: $what"
    fi
}
wine_path() { echo "Z:${1//\//\\}"; }

# Another owner or a group the user is not in can only be made by root.
privileged=()
can_make_others=yes
if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then privileged=(sudo -n); else can_make_others=; fi
fi
rm -rf "$dir" && mkdir -p "$dir" || exit 1
cp "$sample" "$dir/expected.srt" && "$root/build/cli/bigsub-cli" "$dir/expected.srt" 2>/dev/null
# Extended attributes need a file system that keeps them (tmpfs before
# Linux 6.6 keeps no user.* ones).
touch "$dir/probe"
xattrs=
setfattr -n user.probe -v 1 "$dir/probe" 2>/dev/null && setfacl -m u:65534:r "$dir/probe" 2>/dev/null &&
    xattrs=yes
rm -f "$dir/probe"

# Mode, owner, group and every extended attribute this user may read.
snapshot() {
    stat -c '%a %U %G' "$1"
    getfattr --absolute-names -d -m - -e hex "$1" 2>/dev/null | sed 1d
}
# How the Windows program is run (as this user), and whom a new file of a
# case is given to first (nobody: it stays this user's).
runner=()
owner_of_new=
# kept NAME SETUP...: the file is converted and keeps all of the above.
# refused NAME REASON SETUP...: the file is left as it was, with the reason.
convert_case() {
    local name=$1 expect=$2
    shift 2
    local file="$dir/$name.srt"
    if ! { cp "$sample" "$file" && { [ -z "$owner_of_new" ] || chown "$owner_of_new" "$file"; } &&
        (cd "$dir" && "$@" "$name.srt"); }; then
        failed=$((failed + 1))
        echo "FAILED: setting up $name"
        return
    fi
    local before after
    before=$(snapshot "$file")
    timeout 120 "${runner[@]}" "$wine" "$cli" "$(wine_path "$file")" >/dev/null 2>"$dir/$name.err"
    after=$(snapshot "$file")
    if [ "$expect" = kept ]; then
        check "$name is converted" cmp -s "$file" "$dir/expected.srt"
    else
        check "$name is refused and left as it was" cmp -s "$file" "$sample"
        check "$name is refused saying \"$expect\"" grep -q "$expect" "$dir/$name.err"
    fi
    if [ "$before" != "$after" ]; then
        failed=$((failed + 1))
        echo "FAILED: bigsub-cli.exe: $name keeps its attributes"
        diff <(echo "$before") <(echo "$after")
        cat "$dir/$name.err"
    else
        passed=$((passed + 1))
    fi
}
mode() { chmod "$1" "$2"; }
for permissions in 664 640 660 600 2775 4744 444; do
    expect=kept
    [ "$permissions" = 444 ] && expect="is read-only"
    convert_case "mode-$permissions" "$expect" mode "$permissions"
done
if [ -n "$xattrs" ]; then
    attribute() { setfattr -n user.origin -v "camera 2" "$1" && setfattr -n user.empty "$1"; }
    access_list() { setfacl -m u:65534:r,g:65534:rw "$1" && chmod 640 "$1"; }
    convert_case xattr kept attribute
    convert_case acl kept access_list
else
    echo "skipped: the extended attributes (the file system keeps none)"
fi
# Another owner, a group the user is not in, and an attribute of the
# security namespace, which only root may set and so only root can copy:
# root keeps them, anyone else is refused.
others_cases() { # OTHER (a user and group id not the user's), KEPT (yes or no)
    local other=$1
    group() { "${privileged[@]}" chgrp "$other" "$1" && "${privileged[@]}" chmod 664 "$1"; }
    owner() { "${privileged[@]}" chown "$other:$other" "$1" && "${privileged[@]}" chmod 666 "$1"; }
    security() { "${privileged[@]}" setfattr -n security.bigsub -v "set by root" "$1"; }
    if [ "$2" = yes ]; then
        convert_case group kept group
        convert_case owner kept owner
        [ -z "$xattrs" ] || convert_case security kept security
    else
        convert_case group "its group ($other) cannot be kept" group
        convert_case owner "its owner (user $other) cannot be kept" owner
        [ -z "$xattrs" ] ||
            convert_case security "its extended attribute security.bigsub cannot be kept" security
    fi
}
if [ "$(id -u)" -eq 0 ]; then
    others_cases 65534 yes
elif [ -n "$can_make_others" ]; then
    others_cases 65534 no
else
    echo "skipped: another owner and group (needs root or sudo)"
fi

# Links: the link stays, the file it leads to is converted; a link at
# NAME.ass is refused, and the script goes beside the link, as on Linux.
(
    cd "$dir" || exit 1
    cp "$sample" target.srt && ln -s target.srt link.srt
    cp "$sample" film.srt && ln -s film.srt film.ass
    mkdir elsewhere && cp "$sample" elsewhere/kept.srt && ln -s elsewhere/kept.srt away.srt
)
timeout 120 "$wine" "$cli" "$(wine_path "$dir/link.srt")" >/dev/null 2>&1
timeout 120 "$wine" "$cli" --form ass --overwrite "$(wine_path "$dir/film.srt")" \
    >/dev/null 2>"$dir/film.err"
timeout 120 "$wine" "$cli" --form ass "$(wine_path "$dir/away.srt")" >/dev/null 2>&1
check "a link stays a link" test -L "$dir/link.srt"
check "a link's target is converted" cmp -s "$dir/target.srt" "$dir/expected.srt"
check "a link at NAME.ass is refused and the SRT kept" \
    test -L "$dir/film.ass" -a "$(grep -c 'symbolic link' "$dir/film.err")" = 1
check "the SRT behind NAME.ass is untouched" cmp -s "$dir/film.srt" "$sample"
check "the script goes beside the link, as on Linux" \
    test -s "$dir/away.ass" -a ! -e "$dir/elsewhere/kept.ass"

# A library walked with -r: pipes and devices named .srt are passed over
# without being opened, and a link to a folder is not entered, as on Linux.
(
    cd "$dir" || exit 1
    mkdir -p library/season outside
    cp "$sample" library/season/e01.srt && cp "$sample" outside/away.srt
    mkfifo library/pipe.srt && ln -s /dev/null library/device.srt
    ln -s ../outside library/elsewhere
)
timeout 120 "$wine" "$cli" -r "$(wine_path "$dir/library")" >/dev/null 2>"$dir/library.err"
walked=$?
check "-r passes over pipes and devices (exit $walked: $(tr '\n' ' ' <"$dir/library.err"))" \
    test "$walked" -eq 0 -a "$(tail -n 1 "$dir/library.err" | tr -d '\r')" = "1 converted, 0 failed"
check "-r converts the file in the tree" cmp -s "$dir/library/season/e01.srt" "$dir/expected.srt"
check "-r never enters a link to a folder" cmp -s "$dir/outside/away.srt" "$sample"
check "-r leaves the pipe a pipe" test -p "$dir/library/pipe.srt"

# Run as root (as CI is), the same once more as an ordinary user, nobody,
# with a Wine prefix of its own, in a folder of its own outside the work
# folder, which may be closed to others.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    nobody_home=$(mktemp -d /tmp/bigsub-nobody.XXXXXX)
    dir="$nobody_home/files"
    mkdir "$dir" && cp "$cli" "$nobody_home/bigsub-cli.exe" && chmod 755 "$nobody_home" &&
        chown -R 65534:65534 "$nobody_home"
    cli="$nobody_home/bigsub-cli.exe"
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups
        env HOME="$nobody_home" WINEPREFIX="$nobody_home/prefix")
    owner_of_new=65534:65534
    if timeout 300 "${runner[@]}" "$wine" wineboot --init >/dev/null 2>&1; then
        timeout 60 "${runner[@]}" wineserver -w
        others_cases 0 no
    else
        failed=$((failed + 1))
        echo "FAILED: setting up Wine for nobody"
    fi
    timeout 30 "${runner[@]}" wineserver -k >/dev/null 2>&1
    rm -rf "$nobody_home"
fi

echo "attributes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
