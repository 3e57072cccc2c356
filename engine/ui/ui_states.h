/*
 * Hashes at compile time the names by which components choose a picture and write to its material.
 * State tags in the layout are hashed the same way, so a tag must match the spelling here exactly
 * to be found.
 */
#pragma once

#include "engine/core/name_id.h"

// State names the interface's classes share, and the material properties its pictures set.
namespace tq::ui_state {

// Shown once the layout is read, and again when a pointer leaves a component that is not pressed.
inline constexpr NameId kIdle = hashString("idle");
inline constexpr NameId kActive = hashString("active");
inline constexpr NameId kHold = hashString("hold");
inline constexpr NameId kMask = hashString("mask");
inline constexpr NameId kCheckedIdle = hashString("checked-idle");
inline constexpr NameId kUncheckedIdle = hashString("unchecked-idle");
inline constexpr NameId kHalfCheckedIdle = hashString("half-checked-idle");
inline constexpr NameId kCheckedActive = hashString("checked-active");
inline constexpr NameId kUncheckedActive = hashString("unchecked-active");
inline constexpr NameId kHalfCheckedActive = hashString("half-checked-active");
// Spelled with an underscore, unlike the other eight.
inline constexpr NameId kCheckedHold = hashString("checked_hold");
inline constexpr NameId kUncheckedHold = hashString("unchecked-hold");
inline constexpr NameId kHalfCheckedHold = hashString("half-checked-hold");

// Takes 1 - alpha, so 0 is fully opaque.
inline constexpr NameId kTransparency = hashString("transparency");
inline constexpr NameId kHueSatLight = hashString("HueSatLight");
// Takes the filled fraction, not the raw value.
inline constexpr NameId kProgress = hashString("progress");
inline constexpr NameId kUvScale = hashString("uvScale");

} // namespace tq::ui_state
