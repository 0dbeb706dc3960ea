/* Converts an image with gdk-pixbuf: pixbuf-convert IN OUT TYPE ("png", "jpeg" or "ico"). Used by
   draw-platform-icons.sh, where ImageMagick may be missing. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: pixbuf-convert IN OUT TYPE\n");
    return 2;
  }
  GError* error = NULL;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(argv[1], &error);
  if (image == NULL || !gdk_pixbuf_save(image, argv[2], argv[3], &error, NULL)) {
    fprintf(stderr, "pixbuf-convert: %s\n", error != NULL ? error->message : "failed");
    return 1;
  }
  g_object_unref(image);
  return 0;
}
