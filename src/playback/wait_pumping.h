// A wait that keeps the user interface alive: while a helper thread sleeps the
// given time, the calling (user-interface) thread keeps dispatching its events,
// so timer ticks and button presses run inside the wait, a nested WaitPumping
// included.
#pragma once

#include <cstdint>

#include "playback/player_host.h"

namespace sorvel {

void WaitPumping(PlayerHost& host, int32_t milliseconds);

}  // namespace sorvel
