#pragma once
// The calendar and the random numbers of the real system.

#include <cstdint>
#include <random>

#include "engine/ports.h"

namespace kv::platform {

// Local date and time, whole seconds.
class SystemCalendar final : public kv::Calendar {
public:
    [[nodiscard]] QDateTime now() const override;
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
