#pragma once

#include "engine/platform/raw_input.h"
#include "engine/platform/x11_display.h"

namespace tq::x11 {

// Reads one XInput2 event (its generic-event data fetched) as an input report: raw key, button
// and motion events become keyboard and mouse reports of their source device, hierarchy changes
// become device-change notes. False for events of other extensions or kinds.
bool decodeRawEvent(const XGenericEventCookie& cookie, int inputOpcode, RawInput& out);

} // namespace tq::x11
