/* Runs a command and writes its peak resident set size in KiB to the file
 * named first. A small process of its own, so that the size wait4 reports
 * (which counts the pages the child held before exec) is the command's and
 * not the benchmark's. Usage: peak_rss OUT_FILE CMD ARG... */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const pid_t pid = fork();
  if (pid < 0) return 3;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 4;
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) return 5;
  fprintf(out, "%ld\n", usage.ru_maxrss);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
