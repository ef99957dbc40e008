/*
 * One function-local static pump is shared by SetEventPump, ScopedEventPump and PumpEvents; it
 * starts empty, so PumpEvents calls nothing until one is set.
 */
#include "EventPump.h"

#include <utility>

namespace {
EventPump &CurrentPump()
{
    static EventPump pump;
    return pump;
}
}

void SetEventPump(EventPump pump) { CurrentPump() = std::move(pump); }

ScopedEventPump::ScopedEventPump(EventPump pump) : ScopedReplacement(CurrentPump(), std::move(pump)) {}

void PumpEvents()
{
    if (const EventPump &pump = CurrentPump())
        pump();
}
