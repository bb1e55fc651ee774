/* The size query of the native terminal library: one TIOCGWINSZ on standard
   output, the descriptor whose terminal the launcher's output reaches. */
#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "rpc/termlib/termlib.h"

__attribute__((visibility("default"))) int vantle_termlib_get_size(int32_t* width,
                                                                   int32_t* height) {
  struct winsize ws;
  int rc;
  do {
    rc = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno;
  *width = ws.ws_col;
  *height = ws.ws_row;
  return 0;
}
