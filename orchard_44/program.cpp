// The executable: everything lives in the library that the tests link too.
// It reads no command line and no settings; the one choice a build makes is
// where the session log goes (ORCHARD_INSTALLED: the user's data directory).
#include "main.h"
#include "web_dom_overlay.h"

int main(int /*argc*/, char** /*argv*/) {
#if defined(__EMSCRIPTEN__)
  orchard::run_web();
  return 0;
#elif defined(ORCHARD_INSTALLED)
  return orchard::main(orchard::LogPlace::UserData);
#else
  return orchard::main(orchard::LogPlace::BesideProgram);
#endif
}
