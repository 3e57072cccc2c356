#pragma once

#include "engine/animation/animation_clip.h"
#include "engine/animation/skeleton.h"

#include <istream>
#include <string>

// Skeletons and clips written as plain text, one statement a line; "#" starts a comment.
// Transforms are given by optional groups after the names:
//   position x y z     (default 0 0 0)
//   rotation x y z     Euler angles in degrees, turned about x, then y, then z
//   scale x y z        (default 1 1 1)
//
// A skeleton:
//   joint <name> <parent name, or - for a root> [transform groups]
// The groups give the rest transform relative to the parent; the rest pose is the bind pose, so
// each inverse bind pose is the inverse of the joint's model-space rest matrix.
//
// A clip:
//   rate <frames per second>          (default 30)
//   loop                              the last frame leads back to the first
//   track <joint name> [joint index]  one a track, before the first frame; give an index to
//                                     every track or to none
//   indexed                           the tracks address joints by their index, not their name
//   frame                             starts a frame: each track as in the frame before (at
//                                     first, the identity)
//   key <joint name> [transform groups]   changes that track in the current frame
namespace tq {

// Reads a skeleton; false with a message naming the line at the first error.
bool readSkeletonText(std::istream& in, Skeleton& skeleton, std::string& error);
// Reads a clip into a clip as constructed; false with a message naming the line at the first
// error.
bool readClipText(std::istream& in, AnimationClip& clip, std::string& error);

} // namespace tq
