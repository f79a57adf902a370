#pragma once
// One ring column of the graph as the display takes it: per channel the
// frequency after conversion (NaN where the report had none) and the phase
// difference (NaN where unknown).

#include "base/CounterLimits.h"

#include <array>
#include <cstdint>

struct TZVM_GraphColumn {
    static constexpr int MaxKanal = MaxChannels;
    int32_t X = 0; ///< ring column 0..1001
    std::array<double, MaxKanal + 1> FrequConv{};
    std::array<double, MaxKanal + 1> PhaDiff{};
};
