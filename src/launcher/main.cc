// The launcher's entry point.
#include <cstdio>

int main() {
  std::fputs("vantle: this build has no launcher entry point\n", stderr);
  return 1;
}
