// The executable: everything lives in the library that the tests link too.
#include "main.h"
#include "web_dom_overlay.h"

int main(int /*argc*/, char** /*argv*/) {
#ifdef __EMSCRIPTEN__
  orchard::run_web();
  return 0;
#else
  return orchard::main();
#endif
}
