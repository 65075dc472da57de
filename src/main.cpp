/*
 * Starts the program on the default platform through program_entry.
 */
#include "src/run.h"

int main() {
  vandrelith::program_entry();
  return 0;
}
