#include "RayCasting.h"

#include <initializer_list>

namespace torvexa::simulator::scene {

Target targetOf(const Capsule& capsule, const Vec3& origin) {
    Target t;
    t.abx = static_cast<double>(capsule.b.x) - capsule.a.x;
    t.aby = static_cast<double>(capsule.b.y) - capsule.a.y;
    t.abz = static_cast<double>(capsule.b.z) - capsule.a.z;
    t.ab2 = t.abx * t.abx + t.aby * t.aby + t.abz * t.abz;
    t.oax = static_cast<double>(origin.x) - capsule.a.x;
    t.oay = static_cast<double>(origin.y) - capsule.a.y;
    t.oaz = static_cast<double>(origin.z) - capsule.a.z;
    t.obx = static_cast<double>(origin.x) - capsule.b.x;
    t.oby = static_cast<double>(origin.y) - capsule.b.y;
    t.obz = static_cast<double>(origin.z) - capsule.b.z;
    const double r2 = static_cast<double>(capsule.radius) * capsule.radius;
    const double oa2 = t.oax * t.oax + t.oay * t.oay + t.oaz * t.oaz;
    t.abo = t.abx * t.oax + t.aby * t.oay + t.abz * t.oaz;
    t.cylinderC = t.ab2 * oa2 - t.abo * t.abo - r2 * t.ab2;
    t.sphereAC = oa2 - r2;
    t.sphereBC = t.obx * t.obx + t.oby * t.oby + t.obz * t.obz - r2;
    t.sphere = t.ab2 < 1e-12;
    return t;
}

Box boxOf(const Capsule& capsule, const Vec3& origin) {
    // The capsule lies within the convex hull of the cubes around its two ends, and the
    // projection of that hull within the projections of the cubes' corners.
    double uMin = 1e30, uMax = -1e30, vMin = 1e30, vMax = -1e30;
    const double r = capsule.radius;
    for (const Vec3& end : {capsule.a, capsule.b}) {
        for (int corner = 0; corner < 8; ++corner) {
            const double x = end.x - origin.x + ((corner & 1) ? r : -r);
            const double y = end.y - origin.y + ((corner & 2) ? r : -r);
            const double z = end.z - origin.z + ((corner & 4) ? r : -r);
            if (z < 0.1) return {0, FRAME_WIDTH - 1, 0, FRAME_HEIGHT - 1};
            const double u = PRINCIPAL_X + FOCAL_LENGTH_PX * x / z;
            const double v = PRINCIPAL_Y - FOCAL_LENGTH_PX * y / z;
            uMin = std::fmin(uMin, u);
            uMax = std::fmax(uMax, u);
            vMin = std::fmin(vMin, v);
            vMax = std::fmax(vMax, v);
        }
    }
    if (uMax < 0 || vMax < 0 || uMin > FRAME_WIDTH - 1 || vMin > FRAME_HEIGHT - 1) {
        return {1, 0, 1, 0};
    }
    auto clampTo = [](double value, int32_t limit) {
        return value < 0 ? 0 : value > limit ? limit : static_cast<int32_t>(value);
    };
    return {clampTo(std::floor(uMin) - 1, FRAME_WIDTH - 1),
            clampTo(std::ceil(uMax) + 1, FRAME_WIDTH - 1),
            clampTo(std::floor(vMin) - 1, FRAME_HEIGHT - 1),
            clampTo(std::ceil(vMax) + 1, FRAME_HEIGHT - 1)};
}

Outline outlineOf(const Capsule& capsule, const Vec3& origin) {
    const double az = capsule.a.z - origin.z, bz = capsule.b.z - origin.z;
    const double nearest = std::fmin(az, bz) - capsule.radius;
    if (nearest < 0.1) return {0, 0, 0, 0, 0, false};
    const auto u = [&](const Vec3& p, double z) {
        return PRINCIPAL_X + FOCAL_LENGTH_PX * (p.x - origin.x) / z;
    };
    const auto v = [&](const Vec3& p, double z) {
        return PRINCIPAL_Y - FOCAL_LENGTH_PX * (p.y - origin.y) / z;
    };
    return {u(capsule.a, az),
            v(capsule.a, az),
            u(capsule.b, bz),
            v(capsule.b, bz),
            1.25 * FOCAL_LENGTH_PX * capsule.radius / nearest + 2.0,
            true};
}

}  // namespace torvexa::simulator::scene
