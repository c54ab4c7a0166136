// The process entry: everything happens in run.
#include "src/lib/run.h"

int main() { quillbay::run(); }
