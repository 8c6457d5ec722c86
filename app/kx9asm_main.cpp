#include <cstdio>

int main() {
  std::fputs("kx9asm: not built yet\n", stderr);
  return 2;
}
