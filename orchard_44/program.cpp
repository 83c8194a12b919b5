// The executable: everything lives in the library that the tests link too.
// It reads no command line and no settings; the one choice is where the
// session log goes: the user's data directory when built for installing
// (ORCHARD_INSTALLED) or when the Windows installer left its marker beside the
// program (lumen::log_place), else beside the program.
#include "core/executable_dir.h"
#include "main.h"
#include "records/log_folder.h"
#include "web_dom_overlay.h"

int main(int /*argc*/, char** /*argv*/) {
#if defined(__EMSCRIPTEN__)
  orchard::run_web();
  return 0;
#elif defined(ORCHARD_INSTALLED)
  return orchard::main(orchard::LogPlace::UserData);
#else
  return orchard::main(lumen::log_place(orchard::LogPlace::BesideProgram, lumen::executable_dir()));
#endif
}
