// Prints "ready", then the wall time in milliseconds of every top-level window that is mapped on the
// display (a window manager's frame counts: it maps with its client), one a line.
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) return 1;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            printf("%.1f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
            fflush(stdout);
        }
    }
}
