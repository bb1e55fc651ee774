/* Runs PROG with its arguments and writes the child's peak resident size in
 * KiB to OUT. A child started from a large process (posix_spawn shares its
 * memory until the exec) is charged that process's resident size, so the
 * benchmark starts its measured children through this small static program.
 * Usage: peak_rss OUT PROG ARG...; exits with the child's code. */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid;
  if (posix_spawnp(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) return 127;
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  FILE* out = fopen(argv[1], "w");
  if (!out) return 3;
  fprintf(out, "%ld\n", usage.ru_maxrss);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
