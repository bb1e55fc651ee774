/* The floor of a warm run: the least a client of a running daemon must do.
 * It reads the daemon's port from DAEMON_DIR/socketPort, connects to the
 * loopback address, sends a handshake of the launcher's size (the whole
 * environment and the words) and the run command, and reads until the final
 * response. Usage: floor_client DAEMON_DIR WORD... */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

static char out[1 << 16];
static size_t used;

static void put(const char* s, size_t n) {
  if (used + n > sizeof out) exit(3);
  memcpy(out + used, s, n);
  used += n;
}

static void putText(const char* s) { put(s, strlen(s)); }

/* A JSON string of the n bytes at s. */
static void putJson(const char* s, size_t n) {
  put("\"", 1);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = (unsigned char)s[i];
    if (c == '"' || c == '\\') {
      char esc[2] = {'\\', (char)c};
      put(esc, 2);
    } else if (c < 0x20) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", c);
      put(esc, 6);
    } else {
      put((const char*)&s[i], 1);
    }
  }
  put("\"", 1);
}

static int readPort(const char* dir) {
  char path[4096], text[32];
  snprintf(path, sizeof path, "%s/socketPort", dir);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  return atoi(text);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int port = readPort(argv[1]);
  if (port <= 0) return 4;
  char pid[32];
  snprintf(pid, sizeof pid, "%d", (int)getpid());
  putText("{\"interactive\":false,\"clientPid\":");
  putText(pid);
  putText(",\"clientVantleVersion\":\"0.1.0\",\"clientJavaVersion\":\"\",\"clientJvmOpts\":[],\"args\":[");
  for (int i = 2; i < argc; ++i) {
    if (i > 2) put(",", 1);
    putJson(argv[i], strlen(argv[i]));
  }
  putText("],\"env\":{");
  for (char** e = environ; *e != NULL; ++e) {
    const char* eq = strchr(*e, '=');
    if (eq == NULL) continue;
    if (e != environ) put(",", 1);
    putJson(*e, (size_t)(eq - *e));
    put(":", 1);
    putJson(eq + 1, strlen(eq + 1));
  }
  putText("},\"userSpecifiedProperties\":{},\"vantleRepositories\":[]}\n");
  putText("{\"$type\":\"Ask\",\"data\":{\"$type\":\"RunCommand\"}}\n");

  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock < 0 || connect(sock, (struct sockaddr*)&addr, sizeof addr) != 0) return 5;
  for (size_t sent = 0; sent < used;) {
    const ssize_t n = write(sock, out + sent, used - sent);
    if (n <= 0) return 6;
    sent += (size_t)n;
  }
  /* Reads until a line that begins with the final response. */
  static const char kResponse[] = "{\"$type\":\"Response\"";
  char buf[8192];
  size_t lineStart = 1, matched = 0;
  for (;;) {
    const ssize_t n = read(sock, buf, sizeof buf);
    if (n <= 0) return 7;
    for (ssize_t i = 0; i < n; ++i) {
      if (lineStart || matched > 0) {
        if (buf[i] == kResponse[matched]) {
          if (++matched == sizeof kResponse - 1) {
            close(sock);
            return 0;
          }
        } else {
          matched = 0;
        }
      }
      lineStart = buf[i] == '\n';
    }
  }
}
