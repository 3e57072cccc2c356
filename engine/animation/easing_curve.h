#pragma once

#include <functional>
#include <string_view>

namespace tq {

// Maps the fraction of a tween cycle, 0 to 1, to the eased fraction the tween interpolates with.
// Curves looked up by name are plain functions; callers may also store callables of their own.
using EasingCurve = std::function<float(float)>;

// The curve of that name (exact, case-sensitive). A name outside the table logs a line and gives
// the linear curve, so a typo in data slows nothing down and never breaks a tween. Safe to call
// from any thread: the table is complete before the first lookup returns and is never written
// afterwards.
EasingCurve getEasingCurve(std::string_view name);

} // namespace tq
