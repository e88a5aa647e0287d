/*
 * Reads the system clock in whole seconds and draws random floats from a Mersenne Twister that can
 * be reseeded from clock ticks.
 */
#include "platform/system_services.h"

#include <chrono>

namespace kv::platform {

QDateTime SystemCalendar::now() const {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::LocalTime);
}

void SystemRandom::seedFromClock() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seq{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
    engine_.seed(seq);
}

float SystemRandom::next() {
    constexpr float kScale = 1.0F / 16777216.0F;  // 2^-24
    // The shift leaves at most 16777215, which a float holds exactly; a full 32-bit value could
    // round up to 1.
    return static_cast<float>(engine_() >> 8) * kScale;
}

}  // namespace kv::platform
