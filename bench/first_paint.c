/*
 * first_paint: launches a program and reports how long it takes until its first frame showing a
 * header bar is on the X screen.
 *
 *   first_paint [--color RRGGBB] [--tolerance N] [--min-run N] [--timeout-ms N] [--snapshot FILE]
 *               -- COMMAND [ARG...]
 *
 * Contract:
 * - A header bar is a band of one colour across the top of the page: at least 5 of 7 columns spread
 *   over the screen width each hold a run of --min-run to H/4 vertically adjacent pixels of that
 *   colour (within --tolerance per channel), starting in the top quarter of the screen. Without
 *   --color the band may have any colour except white and light greys (window and page
 *   backgrounds) and must differ from what the screen showed there before the launch; with --color
 *   it must have that colour. A window filling the screen with one colour is no header bar.
 * - Before launching, waits (up to 5 s) until no header bar is on screen, so a window left over
 *   from an earlier launch cannot count as this one's paint.
 * - Starts COMMAND in a process group of its own, with stdin from /dev/null and its stdout sent to
 *   this program's stderr. The clock starts just before the fork; the screen is read every ~2 ms.
 * - On success writes the screen as a binary PPM to --snapshot FILE if asked, prints one line to
 *   stdout, "first_paint_ms=<ms> pid=<pid> color=<rrggbb>" (the bar's colour), and leaves everything
 *   it started running until its stdin reaches end of file (or SIGTERM/SIGINT/SIGHUP arrives), so the
 *   caller can measure the settled processes. With stdin from /dev/null everything ends right after
 *   the paint is reported. A pipe or socket on stdin that closes before the paint ends the run too:
 *   its caller is gone.
 * - This process is a child subreaper: whatever COMMAND starts, even daemons that detach, stays its
 *   descendant, can be found under its pid and is ended at the end: SIGTERM to COMMAND, then to every
 *   descendant left after a grace period, then SIGKILL, reaping all of them.
 * - Exit status: 0 after a reported paint; 1 when the command exits, the time-out passes or a stop is
 *   asked for before the paint; 2 for bad arguments or no display.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kExitPainted = 0, kExitNoPaint = 1, kExitUsage = 2 };
enum { kColumns = 7, kQuorum = 5, kMaxHeight = 8192 };
enum { kPollMs = 2, kClearWaitMs = 5000, kGraceMs = 3000, kKillWaitMs = 3000 };

struct rgb {
  unsigned char r, g, b;
};

struct options {
  bool pinned; /* look for `color` only */
  struct rgb color;
  int tolerance;
  int min_run;
  long timeout_ms;
  const char* snapshot;
  char** command;
};

static volatile sig_atomic_t stop_requested = 0;

static void on_stop_signal(int signo) {
  (void)signo;
  stop_requested = 1;
}

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static void usage(void) {
  fprintf(stderr,
          "usage: first_paint [--color RRGGBB] [--tolerance N] [--min-run N] [--timeout-ms N] "
          "[--snapshot FILE] -- COMMAND [ARG...]\n");
}

static bool parse_long(const char* text, long min, long max, long* out) {
  char* end = NULL;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < min || value > max) return false;
  *out = value;
  return true;
}

static bool parse_color(const char* text, struct rgb* color) {
  if (text[0] == '#') ++text;
  if (strlen(text) != 6) return false;
  for (int i = 0; i < 6; ++i)
    if (!isxdigit((unsigned char)text[i])) return false;
  unsigned long value = strtoul(text, NULL, 16);
  *color = (struct rgb){(unsigned char)(value >> 16), (unsigned char)(value >> 8), (unsigned char)value};
  return true;
}

static bool parse_options(int argc, char** argv, struct options* options) {
  *options = (struct options){false, {0, 0, 0}, 6, 8, 30000, NULL, NULL};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--") == 0) {
      if (i + 1 >= argc) return false;
      options->command = &argv[i + 1];
      return true;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    long number = 0;
    if (strcmp(arg, "--color") == 0) {
      if (!parse_color(value, &options->color)) return false;
      options->pinned = true;
    } else if (strcmp(arg, "--tolerance") == 0) {
      if (!parse_long(value, 0, 255, &number)) return false;
      options->tolerance = (int)number;
    } else if (strcmp(arg, "--min-run") == 0) {
      if (!parse_long(value, 1, kMaxHeight, &number)) return false;
      options->min_run = (int)number;
    } else if (strcmp(arg, "--timeout-ms") == 0) {
      if (!parse_long(value, 1, 3600000, &number)) return false;
      options->timeout_ms = number;
    } else if (strcmp(arg, "--snapshot") == 0) {
      if (value[0] == '\0') return false;
      options->snapshot = value;
    } else {
      return false;
    }
  }
  return false;
}

/* ---- screen sampling ---- */

struct channel {
  unsigned long mask;
  int shift;
  int bits;
};

struct screen_probe {
  Display* display;
  Window root;
  int width;
  int height;
  struct channel channels[3];
  struct rgb baseline[kColumns][kMaxHeight]; /* the columns before the launch */
};

static struct channel channel_from_mask(unsigned long mask) {
  struct channel channel = {mask, 0, 0};
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++channel.shift;
  }
  while ((mask & 1UL) != 0) {
    mask >>= 1;
    ++channel.bits;
  }
  return channel;
}

static unsigned char channel_value(unsigned long pixel, const struct channel* channel) {
  if (channel->bits == 0) return 0;
  unsigned long raw = (pixel & channel->mask) >> channel->shift;
  unsigned long max = (1UL << channel->bits) - 1;
  return (unsigned char)(raw * 255UL / max);
}

static struct rgb pixel_rgb(const struct screen_probe* probe, unsigned long pixel) {
  return (struct rgb){channel_value(pixel, &probe->channels[0]), channel_value(pixel, &probe->channels[1]),
                      channel_value(pixel, &probe->channels[2])};
}

/* X errors (a screen read racing a mode change) must not end the run; a failed read just misses. */
static int ignore_x_error(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;
}

static bool open_screen(struct screen_probe* probe) {
  probe->display = XOpenDisplay(NULL);
  if (probe->display == NULL) return false;
  XSetErrorHandler(ignore_x_error);
  int fd = ConnectionNumber(probe->display);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  int screen = DefaultScreen(probe->display);
  probe->root = RootWindow(probe->display, screen);
  probe->width = DisplayWidth(probe->display, screen);
  probe->height = DisplayHeight(probe->display, screen);
  if (probe->height > kMaxHeight) probe->height = kMaxHeight;
  Visual* visual = DefaultVisual(probe->display, screen);
  probe->channels[0] = channel_from_mask(visual->red_mask);
  probe->channels[1] = channel_from_mask(visual->green_mask);
  probe->channels[2] = channel_from_mask(visual->blue_mask);
  return true;
}

static bool close_to(struct rgb a, struct rgb b, int tolerance) {
  return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance && abs(a.b - b.b) <= tolerance;
}

/* White, cream and light grey fill windows and pages before anything is drawn, never a header. */
static bool light_neutral(struct rgb c) {
  int lo = c.r < c.g ? (c.r < c.b ? c.r : c.b) : (c.g < c.b ? c.g : c.b);
  int hi = c.r > c.g ? (c.r > c.b ? c.r : c.b) : (c.g > c.b ? c.g : c.b);
  return lo >= 200 && hi - lo <= 24;
}

/* Reads column `index` into `out`; false when the read failed. */
static bool read_column(const struct screen_probe* probe, int index, struct rgb* out) {
  int x = probe->width * (index + 1) / (kColumns + 1);
  XImage* image =
      XGetImage(probe->display, probe->root, x, 0, 1, (unsigned)probe->height, AllPlanes, ZPixmap);
  if (image == NULL) return false;
  for (int y = 0; y < probe->height; ++y) out[y] = pixel_rgb(probe, XGetPixel(image, 0, y));
  XDestroyImage(image);
  return true;
}

static void capture_baseline(struct screen_probe* probe) {
  for (int i = 0; i < kColumns; ++i) {
    if (!read_column(probe, i, probe->baseline[i])) {
      for (int y = 0; y < probe->height; ++y) probe->baseline[i][y] = (struct rgb){0, 0, 0};
    }
  }
}

/* The first run in column `index` that could be part of a header bar; false when there is none. */
static bool bar_candidate(const struct screen_probe* probe, int index, const struct rgb* column,
                          const struct options* options, bool against_baseline, struct rgb* found) {
  int limit = probe->height / 4;
  for (int y = 0; y < limit;) {
    int start = y;
    struct rgb color = column[start];
    while (y < probe->height && close_to(column[y], color, options->tolerance)) ++y;
    int run = y - start;
    if (run < options->min_run || run > limit) continue;
    bool wanted = options->pinned ? close_to(color, options->color, options->tolerance)
                                  : !light_neutral(color) &&
                                        !(against_baseline &&
                                          close_to(color, probe->baseline[index][start], options->tolerance));
    if (wanted) {
      *found = color;
      return true;
    }
  }
  return false;
}

/* Whether a header bar is on screen now; its colour goes to `found`. */
static bool screen_shows_bar(const struct screen_probe* probe, const struct options* options,
                             bool against_baseline, struct rgb* found) {
  static struct rgb column[kMaxHeight];
  struct rgb candidates[kColumns];
  int count = 0;
  for (int i = 0; i < kColumns; ++i) {
    if (read_column(probe, i, column) &&
        bar_candidate(probe, i, column, options, against_baseline, &candidates[count]))
      ++count;
  }
  for (int i = 0; i < count; ++i) {
    int agreeing = 0;
    for (int j = 0; j < count; ++j) agreeing += close_to(candidates[i], candidates[j], options->tolerance);
    if (agreeing >= kQuorum) {
      *found = candidates[i];
      return true;
    }
  }
  return false;
}

/* Writes the whole screen as a binary PPM; false (with a message) when it cannot. */
static bool write_snapshot(const struct screen_probe* probe, const char* path) {
  XImage* image = XGetImage(probe->display, probe->root, 0, 0, (unsigned)probe->width,
                            (unsigned)probe->height, AllPlanes, ZPixmap);
  FILE* file = image ? fopen(path, "wb") : NULL;
  bool written = file != NULL;
  if (written) {
    fprintf(file, "P6\n%d %d\n255\n", probe->width, probe->height);
    for (int y = 0; y < probe->height && written; ++y) {
      for (int x = 0; x < probe->width && written; ++x) {
        struct rgb c = pixel_rgb(probe, XGetPixel(image, x, y));
        unsigned char bytes[3] = {c.r, c.g, c.b};
        written = fwrite(bytes, 1, 3, file) == 3;
      }
    }
    written = fclose(file) == 0 && written;
  }
  if (image) XDestroyImage(image);
  if (!written) fprintf(stderr, "first_paint: cannot write the snapshot %s\n", path);
  return written;
}

/* ---- processes ---- */

/* Reads the parent pid and state of `pid` from /proc; false when it is gone. */
static bool read_stat(pid_t pid, pid_t* ppid, char* state) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL) return false;
  char buffer[1024];
  size_t length = fread(buffer, 1, sizeof buffer - 1, file);
  fclose(file);
  buffer[length] = '\0';
  /* The command name may hold spaces and parentheses; the fields after it start at the last ')'. */
  char* close = strrchr(buffer, ')');
  int parent = 0;
  if (close == NULL || sscanf(close + 1, " %c %d", state, &parent) != 2) return false;
  *ppid = (pid_t)parent;
  return true;
}

struct process_list {
  pid_t pids[4096];
  size_t count;
};

/* Every live (non-zombie) descendant of this process. */
static void list_descendants(struct process_list* out) {
  static pid_t pids[32768];
  static pid_t parents[32768];
  static char states[32768];
  size_t total = 0;
  DIR* proc = opendir("/proc");
  if (proc != NULL) {
    struct dirent* entry;
    while ((entry = readdir(proc)) != NULL && total < sizeof pids / sizeof pids[0]) {
      long pid = 0;
      if (!parse_long(entry->d_name, 1, 0x7fffffff, &pid)) continue;
      if (read_stat((pid_t)pid, &parents[total], &states[total])) pids[total++] = (pid_t)pid;
    }
    closedir(proc);
  }
  out->count = 0;
  pid_t self = getpid();
  bool in_tree[32768] = {false};
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < total; ++i) {
      if (in_tree[i]) continue;
      bool parent_in_tree = parents[i] == self;
      for (size_t j = 0; j < total && !parent_in_tree; ++j)
        parent_in_tree = in_tree[j] && pids[j] == parents[i];
      if (parent_in_tree) in_tree[i] = grew = true;
    }
  }
  for (size_t i = 0; i < total && out->count < sizeof out->pids / sizeof out->pids[0]; ++i) {
    if (in_tree[i] && states[i] != 'Z') out->pids[out->count++] = pids[i];
  }
}

/* The launched command: its pid stays ours to signal only until it has been reaped. */
static pid_t launched = -1;
static bool launched_reaped = false;
static int launched_status = 0;

/* Reaps every exited child (the command, and orphans handed to this subreaper) without blocking. */
static void reap_children(void) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    if (pid == launched) {
      launched_reaped = true;
      launched_status = status;
    }
  }
}

static void signal_descendants(int signo) {
  struct process_list* list = malloc(sizeof *list);
  if (list == NULL) return;
  list_descendants(list);
  for (size_t i = 0; i < list->count; ++i) kill(list->pids[i], signo);
  free(list);
}

static bool wait_descendants_gone(long within_ms) {
  struct process_list* list = malloc(sizeof *list);
  if (list == NULL) return false;
  double deadline = now_ms() + (double)within_ms;
  bool gone = false;
  for (;;) {
    reap_children();
    list_descendants(list);
    gone = list->count == 0;
    if (gone || now_ms() >= deadline) break;
    poll(NULL, 0, 20);
  }
  free(list);
  return gone;
}

/* Ends everything started from here: the command alone first, so a browser can shut its children
 * down and tidy its profile; then every descendant; then by force. */
static void end_all(void) {
  reap_children();
  if (launched > 0 && !launched_reaped) kill(launched, SIGTERM);
  if (wait_descendants_gone(kGraceMs)) return;
  signal_descendants(SIGTERM);
  if (wait_descendants_gone(kGraceMs / 3)) return;
  signal_descendants(SIGKILL);
  if (!wait_descendants_gone(kKillWaitMs)) fprintf(stderr, "first_paint: some processes would not end\n");
}

static pid_t launch(char** command) {
  pid_t pid = fork();
  if (pid != 0) {
    if (pid > 0) setpgid(pid, pid); /* also in the child: whichever runs first wins the race */
    return pid;
  }
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, NULL);
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
  }
  dup2(STDERR_FILENO, STDOUT_FILENO);
  execvp(command[0], command);
  fprintf(stderr, "first_paint: cannot run %s: %s\n", command[0], strerror(errno));
  _exit(127);
}

/* Sleeps up to `ms`; true when stdin reached end of file (the caller is done with us). */
static bool stdin_closed_within(int ms) {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, ms) <= 0) return false;
  if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  char buffer[256];
  ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  return got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
}

static void install_signal_handlers(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);
  sigaction(SIGHUP, &action, NULL);
  signal(SIGPIPE, SIG_IGN);
}

static bool wait_screen_clear(const struct screen_probe* probe, const struct options* options) {
  double deadline = now_ms() + kClearWaitMs;
  struct rgb ignored;
  while (screen_shows_bar(probe, options, false, &ignored)) {
    if (now_ms() >= deadline || stop_requested) return false;
    poll(NULL, 0, 50);
  }
  return true;
}

static void describe_exit(int status) {
  if (WIFEXITED(status))
    fprintf(stderr, "first_paint: the command exited with status %d before painting\n", WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    fprintf(stderr, "first_paint: the command was killed by signal %d before painting\n", WTERMSIG(status));
}

/* Whether stdin is a pipe or socket from a caller, whose closing means the caller has gone. */
static bool stdin_is_caller_channel(void) {
  struct stat info;
  return fstat(STDIN_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

/* Polls the screen until the paint, a time-out, the command's exit or a stop; returns the ms (and the
 * bar's colour in `color`) or -1. */
static double wait_first_paint(const struct screen_probe* probe, const struct options* options,
                               double started, struct rgb* color) {
  bool watch_caller = stdin_is_caller_channel();
  for (;;) {
    if (screen_shows_bar(probe, options, true, color)) return now_ms() - started;
    reap_children();
    if (launched_reaped) {
      describe_exit(launched_status);
      return -1;
    }
    if (now_ms() - started > (double)options->timeout_ms) {
      fprintf(stderr, "first_paint: no paint within %ld ms\n", options->timeout_ms);
      return -1;
    }
    bool caller_gone = watch_caller ? stdin_closed_within(kPollMs) : (poll(NULL, 0, kPollMs), false);
    if (stop_requested || caller_gone) {
      fprintf(stderr, "first_paint: stopped before the first paint\n");
      return -1;
    }
  }
}

static void hold_until_released(void) {
  while (!stop_requested && !stdin_closed_within(200)) reap_children();
}

int main(int argc, char** argv) {
  struct options options;
  if (!parse_options(argc, argv, &options)) {
    usage();
    return kExitUsage;
  }
  static struct screen_probe probe; /* large: the baseline columns */
  if (!open_screen(&probe)) {
    fprintf(stderr, "first_paint: cannot open the X display\n");
    return kExitUsage;
  }
  install_signal_handlers();
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    fprintf(stderr, "first_paint: cannot become a subreaper: %s\n", strerror(errno));
    return kExitUsage;
  }
  if (!wait_screen_clear(&probe, &options)) {
    fprintf(stderr,
            "first_paint: a header bar is already on screen; cannot tell this launch's paint apart\n");
    return kExitNoPaint;
  }
  capture_baseline(&probe);

  double started = now_ms();
  launched = launch(options.command);
  if (launched < 0) {
    fprintf(stderr, "first_paint: fork: %s\n", strerror(errno));
    return kExitNoPaint;
  }
  struct rgb color;
  double painted_ms = wait_first_paint(&probe, &options, started, &color);
  if (painted_ms >= 0) {
    /* The frame is kept before the line goes out: the caller starts its settle time on the line. */
    if (options.snapshot) write_snapshot(&probe, options.snapshot);
    printf("first_paint_ms=%.1f pid=%d color=%02x%02x%02x\n", painted_ms, (int)launched, color.r, color.g,
           color.b);
    fflush(stdout);
    hold_until_released();
  }
  end_all();
  XCloseDisplay(probe.display);
  return painted_ms >= 0 ? kExitPainted : kExitNoPaint;
}
