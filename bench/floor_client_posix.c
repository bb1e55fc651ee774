/* The floor of a warm run: the least a client of a running daemon must do.
 * It reads the daemon's port from DAEMON_DIR/socketPort, connects to the
 * loopback address, sends a handshake of the launcher's size (the whole
 * environment and the words) and the run command, and reads until the final
 * response. Usage: floor_client [--protocol] DAEMON_DIR WORD...
 *
 * With --protocol it also makes the file and system calls that the
 * launcher's protocol asks of every warm run, in the launcher's order, and
 * nothing else: the home directory and the proxy settings, the workspace's
 * configuration probes, the class-path memo and its files, the run log, the
 * launcher lock taken and released, the daemon's fingerprint, lock, /proc
 * entry, id and port, and the check of the port's listener. It is what a
 * launcher without any machinery of its own would cost. The workspace is
 * DAEMON_DIR/../..; its log lines go to out/vantle-launcher/floor-log. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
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

static char fileText[8192];

/* The file's first bytes into `fileText`, NUL-terminated: their count, or -1. */
static ssize_t slurp(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t length = 0, n;
  while (length < (ssize_t)sizeof fileText - 1 &&
         (n = read(fd, fileText + length, sizeof fileText - 1 - length)) > 0) {
    length += n;
  }
  close(fd);
  fileText[length] = '\0';
  return length;
}

/* DIR/NAME into `path` (4096 bytes). */
static void join(char* path, const char* dir, const char* name) {
  if (snprintf(path, 4096, "%s/%s", dir, name) >= 4096) exit(8);
}

static int exists(const char* dir, const char* name) {
  char path[4096];
  struct stat st;
  join(path, dir, name);
  return stat(path, &st) == 0;
}

/* The home directory of the user: the name-service configuration, then
 * /etc/passwd, as the launcher reads them where the files come first. */
static void homeInto(char* home) {
  snprintf(home, 4096, "/");
  slurp("/etc/nsswitch.conf");
  if (slurp("/etc/passwd") <= 0) return;
  const int uid = (int)getuid();
  for (char* line = fileText; line != NULL && *line != '\0';) {
    char* end = strchr(line, '\n');
    if (end != NULL) *end = '\0';
    /* name:password:uid:gid:comment:home:shell */
    char* field[7] = {line};
    int fields = 1;
    for (char* c = line; *c != '\0' && fields < 7; ++c) {
      if (*c == ':') {
        *c = '\0';
        field[fields++] = c + 1;
      }
    }
    if (fields == 7 && atoi(field[2]) == uid) {
      snprintf(home, 4096, "%s", field[5]);
      return;
    }
    line = end ? end + 1 : NULL;
  }
}

struct Protocol {
  char workspace[4096], lock[4096];
  int log;
};

static void logLine(const struct Protocol* p, size_t length) {
  static char line[1024];
  memset(line, 'x', length - 1);
  line[length - 1] = '\n';
  if (p->log >= 0 && write(p->log, line, length) < 0) exit(9);
}

/* Everything before the connection: configuration, memo, log, the launcher
 * lock and the running daemon's files. */
static void protocolBefore(struct Protocol* p, const char* daemonDir) {
  char path[4096], pid[64];
  struct stat st;
  snprintf(p->workspace, sizeof p->workspace, "%s", daemonDir);
  for (int up = 0; up < 2; ++up) {
    char* slash = strrchr(p->workspace, '/');
    if (slash == NULL || slash == p->workspace) exit(8);
    *slash = '\0';
  }
  char home[4096];
  homeInto(home);
  join(path, home, ".m2/settings.xml");
  slurp(path);
  static const char* const kHeader[] = {".vantle-repositories", ".config/vantle-repositories",
                                        "build.vantle.yaml", "build.vantle"};
  for (size_t i = 0; i < sizeof kHeader / sizeof *kHeader; ++i) exists(p->workspace, kHeader[i]);
  /* The memo: its files must exist. */
  join(path, daemonDir, "cache/vantle-daemon-classpath");
  if (slurp(path) > 0) {
    char* list = strchr(fileText + 1, '[');
    for (char* q = list ? strchr(list, '"') : NULL; q != NULL; q = strchr(q + 1, '"')) {
      char* end = strchr(q + 1, '"');
      if (end == NULL) break;
      *end = '\0';
      stat(q + 1, &st);
      q = end;
    }
  }
  static const char* const kConfig[] = {".vantle-opts",
                                        ".config/vantle-opts",
                                        ".vantle-jvm-opts",
                                        ".config/vantle-jvm-opts",
                                        ".vantle-jvm-version",
                                        ".config/vantle-jvm-version",
                                        ".vantle-jvm-index-version",
                                        ".config/vantle-jvm-index-version"};
  for (size_t i = 0; i < sizeof kConfig / sizeof *kConfig; ++i) {
    if (exists(p->workspace, kConfig[i])) {
      join(path, p->workspace, kConfig[i]);
      slurp(path);
      if (i % 2 == 0) ++i;
    }
  }
  stat(daemonDir, &st);
  exists(daemonDir, "sandbox");
  join(path, p->workspace, "out/vantle-launcher");
  mkdir(path, 0700);
  join(path, p->workspace, "out/vantle-launcher/floor-log");
  p->log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  /* The launcher lock, taken as the launcher takes it: this process's /proc
   * entry (for its start time), the old lock, the new one linked in. */
  snprintf(path, sizeof path, "/proc/%d/stat", (int)getpid());
  slurp(path);
  join(p->lock, daemonDir, "launcherLock");
  slurp(p->lock);
  const int fd = open(daemonDir, O_WRONLY | O_CLOEXEC | O_TMPFILE, 0600);
  if (fd < 0) exit(8);
  snprintf(pid, sizeof pid, "%d:1", (int)getpid());
  if (write(fd, pid, strlen(pid)) < 0) exit(8);
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, path, AT_FDCWD, p->lock, AT_SYMLINK_FOLLOW) != 0) exit(8);
  close(fd);
  /* The running daemon: fingerprint, lock holder and its /proc entry, id. */
  join(path, daemonDir, "daemonLaunchFingerprint.json");
  slurp(path);
  join(path, daemonDir, "daemonLock");
  slurp(path);
  snprintf(path, sizeof path, "/proc/%d/stat", atoi(fileText));
  slurp(path);
  join(path, daemonDir, "processId");
  slurp(path);
  logLine(p, 742);
}

/* After the connection: the port's listener is asked for (one socket
 * diagnostics lookup), then the launcher lock is released. */
static void protocolConnected(const struct Protocol* p, int sock, int port) {
  struct sockaddr_in own;
  socklen_t length = sizeof own;
  getsockname(sock, (struct sockaddr*)&own, &length);
  const int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  struct {
    struct nlmsghdr header;
    struct inet_diag_req_v2 body;
  } request;
  memset(&request, 0, sizeof request);
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  request.body.id.idiag_sport = htons((unsigned short)port);
  request.body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
  request.body.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  struct sockaddr_nl kernel;
  memset(&kernel, 0, sizeof kernel);
  kernel.nl_family = AF_NETLINK;
  if (sendto(diag, &request, sizeof request, 0, (struct sockaddr*)&kernel, sizeof kernel) < 0 ||
      recv(diag, fileText, sizeof fileText, 0) <= 0) {
    exit(8);
  }
  close(diag);
  slurp(p->lock);
  unlink(p->lock);
  logLine(p, 135);
  struct termios mode;
  tcgetattr(0, &mode);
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
  struct Protocol protocol;
  const int withProtocol = argc > 1 && strcmp(argv[1], "--protocol") == 0;
  if (withProtocol) {
    --argc;
    ++argv;
  }
  if (argc < 2) return 2;
  if (withProtocol) protocolBefore(&protocol, argv[1]);
  const int port = readPort(argv[1]);
  if (port <= 0) return 4;
  char pid[32];
  snprintf(pid, sizeof pid, "%d", (int)getpid());
  putText("{\"interactive\":false,\"clientPid\":");
  putText(pid);
  putText(
      ",\"clientVantleVersion\":\"0.1.0\",\"clientJavaVersion\":\"\",\"clientJvmOpts\":[],\"args\":"
      "[");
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
  if (withProtocol) protocolConnected(&protocol, sock, port);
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
            if (withProtocol) {
              shutdown(sock, SHUT_RDWR);
              close(sock);
              logLine(&protocol, 52);
              close(protocol.log);
              return 0;
            }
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
