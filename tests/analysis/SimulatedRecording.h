#pragma once
// Phase records of the simulated counter, read through the counter library's
// C functions like the program reads them, as time error in seconds.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qz_zvam.h"

namespace simtest {

/// One power-law noise type of the simulator at a known level.
struct TNoiseCase {
    const char* option;
    int alpha;
    double level; ///< ADEV at 1 s
};
inline constexpr TNoiseCase NoiseCases[] = {{"wpm=1e-11", 2, 1e-11},
                                            {"fpm=1e-11", 1, 1e-11},
                                            {"wfm=1e-11", 0, 1e-11},
                                            {"ffm=1e-12", -1, 1e-12},
                                            {"rwfm=1e-13", -2, 1e-13}};

constexpr double NominalHz = 1e7;
constexpr int64_t PhaseModulus = 1'000'000'000'000; // the reports' 12 integer digits

/// Splits a phase value "+000010807823.138090930138" into whole periods and fraction.
inline bool SplitPhase(std::string_view value, int64_t& whole, double& frac)
{
    const size_t dot = value.find('.');
    if (dot == std::string_view::npos || value.size() < 2)
        return false;
    const std::string_view digits = value.substr(1, dot - 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), whole).ec != std::errc())
        return false;
    const std::string fraction = "0" + std::string(value.substr(dot));
    if (std::from_chars(fraction.data(), fraction.data() + fraction.size(), frac).ec != std::errc())
        return false;
    if (value[0] == '-') {
        whole = -whole;
        frac = -frac;
    }
    return true;
}

/// The time error (s) of channel 1 over Points gates of GateMs, from the phase
/// reports of the simulated counter opened with Options (each report also goes
/// to EachReport when given). Empty on failure.
inline std::vector<double> RecordTimeError(const std::string& options, int64_t gateMs, size_t points,
                                           const std::function<void(std::string_view)>& eachReport = {})
{
    std::vector<double> x;
    const std::string open =
        "ZVM-SIM-1 pace=max seconds=off channels=1 mode=0 noise=0 walk=0 offset=0 " + options;
    const char* text = open.c_str();
    if (ZV_OpenPortBlockingIO(&text) != 1) {
        ADD_FAILURE() << open << ": " << (text ? text : "open failed");
        return x;
    }
    // The phase advances by the nominal whole periods of a gate, modulo the
    // reports' 10^12; what remains is the time error.
    const int64_t periodsPerGate = static_cast<int64_t>(NominalHz) * gateMs / 1000;
    int64_t lastWhole = 0, residualWhole = 0;
    double firstFrac = 0.0;
    x.reserve(points);
    while (x.size() < points) {
        const char* report = ".";
        if (ZV_GetReport(&report) != 1 || !report) {
            ADD_FAILURE() << "no report after " << x.size();
            break;
        }
        const std::string_view r(report);
        if (r.size() < 31 || r[0] != '0')
            continue; // status reports; the phase reports' header is $0g00
        int64_t whole = 0;
        double frac = 0.0;
        if (!SplitPhase(r.substr(5, 26), whole, frac)) {
            ADD_FAILURE() << "unreadable report " << r;
            break;
        }
        if (x.empty()) {
            firstFrac = frac;
        } else {
            int64_t step = (whole - lastWhole - periodsPerGate) % PhaseModulus;
            if (step > PhaseModulus / 2)
                step -= PhaseModulus;
            if (step < -PhaseModulus / 2)
                step += PhaseModulus;
            residualWhole += step;
        }
        lastWhole = whole;
        if (eachReport)
            eachReport(r);
        x.push_back((static_cast<double>(residualWhole) + (frac - firstFrac)) / NominalHz);
    }
    ZV_ClosePort();
    return x;
}

} // namespace simtest
