// The tilt motor: it turns from where it is towards the angle asked for last, at a steady
// MOTOR_DEGREES_PER_SECOND, and stops there. Pure: the time is handed in, in microseconds of
// whatever clock the sensor runs it on (the monotonic clock, or with frameRate=manual the
// frames delivered, 1/30 s each), so that a test sees the same positions on every run.
#pragma once

#include <cmath>
#include <cstdint>

namespace torvexa::simulator {

// About the vendor's motor: the whole range of 54 degrees in 3.6 s.
constexpr double MOTOR_DEGREES_PER_SECOND = 15.0;

class Motor {
public:
    explicit Motor(double degrees) : from_(degrees), target_(degrees) {}

    // Where the motor is at `now` (not before the last moveTo).
    double angleAt(uint64_t now) const {
        const double moved = MOTOR_DEGREES_PER_SECOND * static_cast<double>(now - since_) / 1e6;
        const double left = target_ - from_;
        if (std::fabs(left) <= moved) return target_;
        return left > 0 ? from_ + moved : from_ - moved;
    }

    // From `now` on, towards `target`.
    void moveTo(double target, uint64_t now) {
        from_ = angleAt(now);
        since_ = now;
        target_ = target;
    }

    // The angle as getTiltAngle reports it: whole degrees, halves away from 0.
    static int32_t wholeDegrees(double angle) { return static_cast<int32_t>(std::lround(angle)); }

private:
    double from_;
    double target_;
    uint64_t since_ = 0;
};

}  // namespace torvexa::simulator
