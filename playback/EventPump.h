// The one way the engine reaches the toolkit: letting it dispatch the
// events that are waiting. The program's entry installs the toolkit's
// pump; tests install a scripted one.
#pragma once

#include <functional>

using EventPump = std::function<void()>;

// Replaces the pump; an empty function makes PumpEvents do nothing.
void SetEventPump(EventPump pump);

// Dispatches every pending event, running each handler to its end.
void PumpEvents();
