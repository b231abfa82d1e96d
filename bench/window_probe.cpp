// Times the window's answers the way a person meets them, from X events
// rather than by polling: presses a key with the server's own input path
// (XTest), waits until a window of a given title is the active one (it
// takes keys only then), presses the answer, and waits until that window
// is gone. Polling with a tool that starts a process per look costs about
// 25 ms a look, as much as the thing measured.
//
//   window_probe KEY [TITLE ANSWER]...
// Presses KEY, then for each pair waits for TITLE to be active and presses
// ANSWER; prints, per pair, the microseconds from the previous press to
// TITLE being gone after its answer. Keys are X key names ("Return", "y").
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string title_of(Display* display, Window window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &left, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return title;
}

Window active_window(Display* display) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    Window window = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &left, &data) == Success &&
        data != nullptr && count == 1) {
        std::memcpy(&window, data, sizeof window);
    }
    if (data != nullptr) XFree(data);
    return window;
}

void press(Display* display, const char* key) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

// Waits for the next event on any selected window, at most a minute.
bool next_event(Display* display, XEvent& event, Clock::time_point deadline) {
    while (XPending(display) == 0) {
        if (Clock::now() > deadline) return false;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(ConnectionNumber(display), &ready);
        timeval tick{0, 100000};
        select(ConnectionNumber(display) + 1, &ready, nullptr, nullptr, &tick);
    }
    XNextEvent(display, &event);
    return true;
}

Window wait_until_active(Display* display, const std::string& title) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    for (;;) {
        const Window window = active_window(display);
        if (window != None && title_of(display, window) == title) return window;
        XEvent event;
        do {
            if (!next_event(display, event, deadline)) return None;
        } while (event.type != PropertyNotify || event.xproperty.atom != active);
    }
}

bool wait_until_gone(Display* display, Window window) {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    for (;;) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0 ||
            attributes.map_state != IsViewable)
            return true;
        XEvent event;
        do {
            if (!next_event(display, event, deadline)) return false;
        } while (event.type != UnmapNotify && event.type != DestroyNotify);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window) return true;
        if (event.type == UnmapNotify && event.xunmap.window == window) return true;
    }
}

int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}  // a window gone meanwhile

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: window_probe KEY [TITLE ANSWER]...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_probe: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);

    std::vector<long long> times;
    press(display, argv[1]);
    auto from = Clock::now();
    for (int i = 2; i + 1 < argc; i += 2) {
        const Window window = wait_until_active(display, argv[i]);
        if (window == None) {
            std::fprintf(stderr, "window_probe: %s never became active\n", argv[i]);
            return 1;
        }
        XSelectInput(display, window, StructureNotifyMask);
        std::fprintf(stderr, "%s active after %lld us\n", argv[i],
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from)
                             .count()));
        press(display, argv[i + 1]);
        if (!wait_until_gone(display, window)) {
            std::fprintf(stderr, "window_probe: %s did not take %s\n", argv[i], argv[i + 1]);
            return 1;
        }
        const auto now = Clock::now();
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - from).count());
        from = now;
    }
    for (std::size_t i = 0; i < times.size(); ++i)
        std::printf("%s%lld", i == 0 ? "" : " ", times[i]);
    std::printf("\n");
    XCloseDisplay(display);
    return 0;
}
