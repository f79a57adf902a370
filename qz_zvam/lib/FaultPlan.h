#pragma once
// The faults a simulated counter produces, by report number, so that a test
// sees the same fault at the same place every time.

#include "SimConfig.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qzsim {

class TFaultPlan {
public:
    explicit TFaultPlan(std::vector<TFault> faults);

    /// The earliest fault due at or before report number n, removed from the
    /// plan; one per call, so faults due together come out one report apart.
    std::optional<TFault> Take(uint64_t n);

    void Add(const TFault& fault);

private:
    std::vector<TFault> faults_; ///< sorted by report number, latest first
    uint64_t nextAt_ = UINT64_MAX;
};

} // namespace qzsim
