/*
 * paint_window: a stand-in app for testing the first-paint probe.
 *
 *   paint_window DELAY_MS RRGGBB HEIGHT
 *
 * Waits DELAY_MS, then shows a borderless window across the top of the screen, HEIGHT pixels tall,
 * filled with the colour, and stays until it is signalled.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: paint_window DELAY_MS RRGGBB HEIGHT\n");
    return 2;
  }
  int delay_ms = atoi(argv[1]);
  unsigned long rgb = strtoul(argv[2], NULL, 16);
  unsigned height = (unsigned)atoi(argv[3]);
  poll(NULL, 0, delay_ms);

  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "paint_window: no display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  XColor color = {.red = (unsigned short)(((rgb >> 16) & 0xff) * 257),
                  .green = (unsigned short)(((rgb >> 8) & 0xff) * 257),
                  .blue = (unsigned short)((rgb & 0xff) * 257),
                  .flags = DoRed | DoGreen | DoBlue};
  XAllocColor(display, DefaultColormap(display, screen), &color);
  XSetWindowAttributes attributes = {.background_pixel = color.pixel, .override_redirect = True};
  unsigned width = (unsigned)DisplayWidth(display, screen);
  Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  for (;;) pause();
}
