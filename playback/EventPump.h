// The one way the engine reaches the toolkit: letting it dispatch the
// events that are waiting. The program's entry installs the toolkit's
// pump; tests install a scripted one.
#pragma once

#include "device/ScopedReplacement.h"

#include <functional>

using EventPump = std::function<void()>;

// Installs the pump for the rest of the program: the program's entry calls
// it once with the toolkit's pump. Until then PumpEvents does nothing.
void SetEventPump(EventPump pump);

// For tests and benchmarks: `pump` dispatches instead while this lives; an
// empty one dispatches nothing.
class ScopedEventPump : ScopedReplacement<EventPump> {
public:
    explicit ScopedEventPump(EventPump pump);
};

// Dispatches every pending event, running each handler to its end.
void PumpEvents();
