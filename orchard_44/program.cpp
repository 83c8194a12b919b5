// The executable: everything lives in the library that the tests link too.
#include "main.h"

int main(int /*argc*/, char** /*argv*/) { return orchard::main(); }
