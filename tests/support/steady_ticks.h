// The steady clock's time since construction in the engine clock's ticks
// (tenths of a millisecond, rounded down). A tick count read inside two of
// these lies between their two readings, however loaded the machine.
#pragma once

#include <chrono>
#include <cstdint>

struct SteadyTicks {
    std::uint64_t Elapsed() const {
        const auto micro =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        return static_cast<std::uint64_t>(micro.count()) / 100;
    }
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};
