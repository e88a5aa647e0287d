#pragma once
// The calendar, the monotonic clock and the random numbers of the real system.

#include <QElapsedTimer>

#include <cstdint>
#include <random>

#include "engine/ports.h"

namespace kv::platform {

// Local date and time, whole seconds.
class SystemCalendar final : public kv::Calendar {
public:
    [[nodiscard]] QDateTime now() const override;
};

// The system's monotonic clock, from the moment the object was made. It goes
// on while the process is stopped or the machine is busy, and does not jump
// with the time of day.
class SteadyClock final : public kv::MonotonicClock {
public:
    SteadyClock() { timer_.start(); }
    [[nodiscard]] std::int64_t elapsedMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

// Uniform single-precision values in [0, 1): 24 random bits over 2^24, so
// every value is a multiple of 2^-24 and 1.0f can never come out.
class SystemRandom final : public kv::RandomSource {
public:
    SystemRandom() = default;  // a fixed seed until seedFromClock()
    explicit SystemRandom(std::uint32_t seed) : engine_(seed) {}

    void seedFromClock() override;
    float next() override;

private:
    std::mt19937 engine_;
};

}  // namespace kv::platform
