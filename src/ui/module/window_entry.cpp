// The window module's one exported entry (libsorvel_window.so). The sorvel
// command loads this module only when it opens a window, so that the
// headless commands never map the toolkit.
#include "ui/player_app.h"

extern "C" __attribute__((visibility("default"))) int SorvelRunPlayerApp(int argc, char** argv) {
  return sorvel::ui::RunPlayerApp(argc, argv);
}
