#include <iostream>
#include <string>
#include <vector>

#include "assembler/cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = kx9::kx9asmMain(args, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "kx9asm: write error: standard output\n";
    return 2;
  }
  return status;
}
