#!/usr/bin/env bash
# Feeds scripts/check-includes small trees: one that keeps the rule must
# pass, and each include that breaks it, alone in an otherwise good tree,
# must fail and be named.
set -euo pipefail
checker=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-includes
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# A good tree: standard and project headers everywhere, system headers only
# where they belong.
good_tree() {
    rm -rf "$tree"/*
    mkdir -p "$tree"/{core,ui,cli,files,app,cmake,video,platform/qt,platform/win32,platform/scripted}
    printf '#pragma once\n#include <ctime>\n#include <csignal>\n#include <string_view>\n' >"$tree/core/a.h"
    printf '#include "core/a.h"\n#include "a.h"\n#  include <vector>\n' >"$tree/core/a.cpp"
    printf '#include "core/a.h"\n#include <cstdint>\n' >"$tree/ui/window.cpp"
    printf '#include "bigsub_version.h"\n#include "core/a.h"\n' >"$tree/cli/cli.cpp"
    printf '#include <unistd.h>\n#include <csignal>\n' >"$tree/cli/main.cpp"
    printf '#include <fcntl.h>\n#include <sys/stat.h>\n' >"$tree/files/file_io_posix.cpp"
    printf '#include <windows.h>\n' >"$tree/files/file_io_win32.cpp"
    printf '#include <QApplication>\n' >"$tree/app/main_qt.cpp"
    printf '#include <Windows.h>\n' >"$tree/app/main_win32.cpp"
    printf '#include <QtWidgets/QWidget>\n#include <iconv.h>\n' >"$tree/platform/qt/qt.cpp"
    printf '#include <commctrl.h>\n' >"$tree/platform/win32/win32.cpp"
    printf '#include "ui/window.h"\n' >"$tree/platform/scripted/s.cpp"
    printf '#pragma once\n#include "core/a.h"\n' >"$tree/video/video_file.h"
    printf '#include "video/video_file.h"\nextern "C" {\n#include <libavformat/avformat.h>\n}\n' \
        >"$tree/video/video_file.cpp"
    printf '#include "video/video_file.h"\n' >"$tree/cli/video_job.cpp"
    : >"$tree/ui/window.h"
    printf 'configure_file(cmake/version.h.in ${BIGSUB_GENERATED}/bigsub_version.h @ONLY)\n' \
        >"$tree/CMakeLists.txt"
    : >"$tree/cmake/version.h.in"
}

failures=0
good_tree
if ! out=$("$checker" "$tree" 2>&1); then
    echo "FAIL: a tree that keeps the rule was refused:"
    echo "$out"
    failures=$((failures + 1))
fi

bad_cases=(
    'core/a.cpp|#include "windows.h"'
    'ui/window.cpp|#include <Windows.h>'
    'core/a.h|#include <iconv.h>'
    'ui/window.cpp|#include <xcb/xcb.h>'
    'core/a.cpp|#include <signal.h>'
    'ui/window.cpp|#include <time.h>'
    'core/a.cpp|  #  include <QString>'
    'core/a.cpp|#include <CTime>'
    'core/a.cpp|#include "../../../usr/include/iconv.h"'
    'core/a.cpp|#include "/usr/include/iconv.h"'
    'core/a.cpp|#include PLATFORM_HEADER'
    'cli/cli.cpp|#include <unistd.h>'
    'app/application.cpp|#include <QApplication>'
    'platform/scripted/s.cpp|#include <windows.h>'
    'video/companion.cpp|#include <libavformat/avformat.h>'
    'cli/cli.cpp|#include <libavcodec/avcodec.h>'
    'core/a.cpp|#include "video/video_file.h"'
    'ui/window.cpp|#include "video/video_file.h"'
)
for case in "${bad_cases[@]}"; do
    good_tree
    file=${case%%|*}
    echo "${case#*|}" >>"$tree/$file"
    if out=$("$checker" "$tree" 2>&1); then
        echo "FAIL: accepted ${case#*|} in $file"
        failures=$((failures + 1))
    elif [[ $out != *"$file:"* ]]; then
        echo "FAIL: refused ${case#*|} in $file without naming it:"
        echo "$out"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -ne 0 ]; then
    echo "check_includes_test: $failures failures"
    exit 1
fi
echo "check_includes_test: ${#bad_cases[@]} bad includes refused, the good tree passes"
