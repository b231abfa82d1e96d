# Sourced by the scripts that drive a window on a virtual display: starts
# openbox on $DISPLAY, so that windows get a frame, a place and the focus as
# on a desktop, and waits until it manages the screen. stop_window_manager
# ends it again.
start_window_manager() {
    openbox --sm-disable >/dev/null 2>&1 &
    window_manager_pid=$!
    local _
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "openbox did not start on $DISPLAY" >&2
    return 1
}

stop_window_manager() {
    [ -n "${window_manager_pid:-}" ] && kill "$window_manager_pid" 2>/dev/null
    window_manager_pid=
    return 0
}
