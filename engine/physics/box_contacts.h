#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/box_frame.h"
#include "engine/physics/contact.h"
#include "engine/physics/plane_collider.h"

// Contacts of two boxes, and of a box with a plane. Every box is read through its frame, as the
// overlap tests read it: an aligned box along the world axes with its world half lengths, an
// oriented box along its world rotation's axes. Shapes are read as their last update() left them.
namespace tq {

// The box's half extent along the axis (times |axis|).
float projectBoxOnAxis(const BoxFrame& box, const Vector3& axis);
// Edge axis j, 6 to 14: A's axis (j - 6) / 3 crossed with B's axis (j - 6) mod 3, normalised
// unless it is zero.
Vector3 boxEdgeAxis(const BoxFrame& a, const BoxFrame& b, int j);

// The axis of least penetration of a separating-axis search: 0 to 2 A's faces, 3 to 5 B's,
// 6 to 14 the edge axes.
struct BoxAxis {
    int index;
    float penetration;
};

// The contact of box two's vertex nearest to box one against one's face on the axis (0 to 2):
// normal from two towards one, the vertex as point, the penetration as depth. The report names
// and mixes one first.
int contactBoxFace(const BoxFrame& one, const BoxFrame& two, const BoxAxis& face, const ContactReport& report);

// Separating axes over A's faces, B's faces and the nine edge axes (edges so nearly parallel that
// their cross product's squared length is below 0.001 are left to the face axes, as in
// overlapBoxes); boxes whose bounding spheres are apart are rejected first. On a face axis of A the contact is contactBoxFace(A, B) naming A's
// item first; on a face axis of B it is contactBoxFace(B, A), naming B's item first; on an edge
// axis, normal from B towards A, the point halfway between the nearest points of the two edges,
// items and materials (A, B). Ties go to the earlier axis.
int contactBoxes(Box& a, Box& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB);
// Along the world axis of least overlap (the first on ties; touching boxes overlap by 0): the
// normal is always that axis's positive direction, whichever side the boxes touch on; the point
// is the midpoint of the centres. Items and materials (A, B).
int contactAlignedBoxes(AlignedBox& a, AlignedBox& b, ContactList& out, CollisionableInterface* itemA,
                        CollisionableInterface* itemB);
// One contact with a point per corner behind the plane (halfway between the corner and the
// plane, depth its distance behind), normal n, items and materials (A, B). A two-sided plane
// takes the corners of the side with fewer corners (the back side when four and four), so front
// corners have negative depths, and nothing unless the box lies across it. Returns the number
// of points. An aligned box passes as a box.
int contactBoxPlane(Box& a, PlaneCollider& b, ContactList& out, CollisionableInterface* itemA,
                    CollisionableInterface* itemB);

} // namespace tq
