#include "FaultPlan.h"

#include <algorithm>

namespace qzsim {

TFaultPlan::TFaultPlan(std::vector<TFault> faults) : faults_(std::move(faults))
{
    // Latest first, and faults of the same report in the order given.
    std::stable_sort(faults_.begin(), faults_.end(),
                     [](const TFault& a, const TFault& b) { return a.at < b.at; });
    std::reverse(faults_.begin(), faults_.end());
    nextAt_ = faults_.empty() ? UINT64_MAX : faults_.back().at;
}

std::optional<TFault> TFaultPlan::Take(uint64_t n)
{
    if (n < nextAt_)
        return std::nullopt;
    TFault fault = faults_.back();
    faults_.pop_back();
    nextAt_ = faults_.empty() ? UINT64_MAX : faults_.back().at;
    return fault;
}

void TFaultPlan::Add(const TFault& fault)
{
    auto pos =
        std::find_if(faults_.begin(), faults_.end(), [&](const TFault& f) { return f.at <= fault.at; });
    faults_.insert(pos, fault);
    nextAt_ = faults_.back().at;
}

} // namespace qzsim
