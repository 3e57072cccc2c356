#include "engine/physics/box_contacts.h"

#include "engine/physics/overlap_tests.h"

#include <cmath>
#include <limits>

namespace tq {
namespace {

constexpr float kSmallAxis = 0.001f;

float component(const Vector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

void setComponent(Vector3& v, int k, float value) { (k == 0 ? v.x : (k == 1 ? v.y : v.z)) = value; }

// The least penetration over the axes tried so far; an axis with a negative one separates.
struct AxisSearch {
    BoxAxis best{-1, std::numeric_limits<float>::max()};
    bool separated = false;

    // False once the axis separates the boxes.
    bool consider(float penetration, int index) {
        if (penetration < 0) {
            separated = true;
            return false;
        }
        if (penetration < best.penetration)
            best = {index, penetration};
        return true;
    }
};

// The fifteen axes through the products of the two frames' axes, r(i, j) = A's axis i . B's axis
// j, as in the usual oriented-box test: no cross product is formed until an edge axis wins.
// Axes are right-handed and of unit length.
AxisSearch searchAxes(const BoxFrame& fa, const BoxFrame& fb, const Vector3& t) {
    float r[3][3];
    float q[3][3];
    float ta[3];
    float tb[3];
    const float ha[3] = {fa.half.x, fa.half.y, fa.half.z};
    const float hb[3] = {fb.half.x, fb.half.y, fb.half.z};
    AxisSearch search;
    // Row by row, so that a face of A that separates spares the rest.
    for (int i = 0; i < 3; ++i) {
        const Vector3 axis = fa.axes.row(i);
        ta[i] = dot(axis, t);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = dot(axis, fb.axes.row(j));
            q[i][j] = std::fabs(r[i][j]);
        }
        if (!search.consider(ha[i] + hb[0] * q[i][0] + hb[1] * q[i][1] + hb[2] * q[i][2] - std::fabs(ta[i]), i))
            return search;
    }
    for (int j = 0; j < 3; ++j) {
        tb[j] = dot(fb.axes.row(j), t);
        if (!search.consider(hb[j] + ha[0] * q[0][j] + ha[1] * q[1][j] + ha[2] * q[2][j] - std::fabs(tb[j]), 3 + j))
            return search;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            // |A's axis i x B's axis j| squared, from the components along A's other two axes.
            const float squared = r[i1][j] * r[i1][j] + r[i2][j] * r[i2][j];
            if (squared < kSmallAxis)
                continue;
            const float reach = ha[i1] * q[i2][j] + ha[i2] * q[i1][j] + hb[j1] * q[i][j2] + hb[j2] * q[i][j1];
            const float along = std::fabs(ta[i2] * r[i1][j] - ta[i1] * r[i2][j]);
            if (!search.consider((reach - along) / std::sqrt(squared), 6 + 3 * i + j))
                return search;
        }
    }
    return search;
}

// A point of the box's edge along axis `along` that lies nearest the other box: the other
// coordinates at the half length on the side the direction `towards` points to.
Vector3 edgePoint(const BoxFrame& box, int along, const Vector3& towards) {
    Vector3 local = box.half;
    for (int i = 0; i < 3; ++i) {
        if (i == along)
            setComponent(local, i, 0);
        else if (dot(towards, box.axes.row(i)) < 0)
            setComponent(local, i, -component(local, i));
    }
    return box.toWorld(local);
}

int contactEdges(const BoxFrame& fa, const BoxFrame& fb, const Vector3& t, const BoxAxis& edge,
                 const ContactReport& report) {
    Vector3 a = boxEdgeAxis(fa, fb, edge.index);
    if (dot(a, t) > 0)
        a = -a;
    const int iA = (edge.index - 6) / 3;
    const int iB = (edge.index - 6) % 3;
    const Vector3 pa = edgePoint(fa, iA, -a);
    const Vector3 pb = edgePoint(fb, iB, a);
    const Vector3 da = fa.axes.row(iA);
    const Vector3 db = fb.axes.row(iB);
    const float k = dot(da, db);
    Vector3 point = (pa + pb) * 0.5f;
    if (std::fabs(k) >= kSmallAxis) {
        const Vector3 w = pa - pb;
        const float sa = dot(da, w);
        const float sb = dot(db, w);
        float den = 1 - k * k;
        if (den == 0)
            den = 1;
        const float muA = (k * sb - sa) / den;
        const float muB = (sb - k * sa) / den;
        point = ((pa + da * muA) + (pb + db * muB)) * 0.5f;
    }
    return report.single(a, point, edge.penetration);
}

void addCornerPoint(Contact& contact, const Vector3& corner, float s, const Vector3& n) {
    contact.setPoint(contact.pointCount, corner - n * (s * 0.5f), -s);
}

} // namespace

float projectBoxOnAxis(const BoxFrame& box, const Vector3& axis) { return box.radiusAlong(axis); }

Vector3 boxEdgeAxis(const BoxFrame& a, const BoxFrame& b, int j) {
    return normalize(cross(a.axes.row((j - 6) / 3), b.axes.row((j - 6) % 3)));
}

int contactBoxFace(const BoxFrame& one, const BoxFrame& two, const BoxAxis& face, const ContactReport& report) {
    Vector3 n = one.axes.row(face.index);
    if (dot(n, two.centre - one.centre) < 0)
        n = -n;
    Vector3 vertex{};
    for (int k = 0; k < 3; ++k) {
        const float s = dot(n, two.axes.row(k));
        const float h = component(two.half, k);
        setComponent(vertex, k, s > 0 ? -h : (s < 0 ? h : 0));
    }
    return report.single(-n, two.toWorld(vertex), face.penetration);
}

int contactBoxes(Box& a, Box& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB) {
    // The bounding spheres are centred on the boxes: their test needs no more than the centres.
    const Vector3 t = b.worldTransform().position - a.worldTransform().position;
    const float reach = a.boundingSphere().radius + b.boundingSphere().radius;
    if (dot(t, t) > reach * reach)
        return 0;
    const BoxFrame fa(a);
    const BoxFrame fb(b);
    const AxisSearch search = searchAxes(fa, fb, t);
    if (search.separated)
        return 0;
    const BoxAxis& best = search.best;
    if (best.index < 3)
        return contactBoxFace(fa, fb, best, ContactReport{out, itemA, itemB, a, b});
    if (best.index < 6)
        return contactBoxFace(fb, fa, {best.index - 3, best.penetration}, ContactReport{out, itemB, itemA, b, a});
    return contactEdges(fa, fb, t, best, ContactReport{out, itemA, itemB, a, b});
}

int contactAlignedBoxes(AlignedBox& a, AlignedBox& b, ContactList& out, CollisionableInterface* itemA,
                        CollisionableInterface* itemB) {
    const Vector3 &aLow = a.minimum(), &aHigh = a.maximum(), &bLow = b.minimum(), &bHigh = b.maximum();
    const float overlaps[6] = {bHigh.x - aLow.x, aHigh.x - bLow.x, bHigh.y - aLow.y,
                               aHigh.y - bLow.y, bHigh.z - aLow.z, aHigh.z - bLow.z};
    int smallest = 0;
    for (int k = 0; k < 6; ++k) {
        if (overlaps[k] < 0)
            return 0;
        if (overlaps[k] < overlaps[smallest])
            smallest = k;
    }
    Vector3 normal{};
    setComponent(normal, smallest / 2, 1);
    const Vector3 midpoint = (a.worldTransform().position + b.worldTransform().position) * 0.5f;
    return ContactReport{out, itemA, itemB, a, b}.single(normal, midpoint, overlaps[smallest]);
}

int contactBoxPlane(Box& a, PlaneCollider& b, ContactList& out, CollisionableInterface* itemA,
                    CollisionableInterface* itemB) {
    if (classifySpherePlane(a.boundingSphere(), b) != 0)
        return 0;
    float s[8];
    int behind = 0;
    for (int i = 0; i < 8; ++i) {
        s[i] = b.signedDistance(a.corners[i]);
        behind += s[i] < 0 ? 1 : 0;
    }
    // A half-space takes every corner inside it; a two-sided plane the side with fewer corners.
    bool takeBehind = true;
    if (!b.halfSpace) {
        if (behind == 0 || behind == 8)
            return 0;
        takeBehind = behind <= 4;
    } else if (behind == 0) {
        return 0;
    }
    Contact& contact = appendContact(out, itemA, itemB);
    contact.normal = b.normal;
    for (int i = 0; i < 8; ++i)
        if ((s[i] < 0) == takeBehind)
            addCornerPoint(contact, a.corners[i], s[i], b.normal);
    combineMaterials(contact, a, b);
    return static_cast<int>(contact.pointCount);
}

} // namespace tq
