#pragma once
// Everything that shapes one simulated counter: chosen by the options of the
// open string (SimOptions), read by the device model (TSimDevice).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qzsim {

inline constexpr int MaxChannels = 24;
inline constexpr int MaxFdiCards = 4;
inline constexpr int MaxGateIndex = 28;

enum class EPace { RealTime, Max };

/// Faults a test can have the device produce at a chosen report number.
enum class EFault {
    Overflow,  ///< a run of data reports with the overflow bit
    Error,     ///< a device error report $7800..$7FFF
    ReSync,    ///< a $7F51 re-sync report
    Suppress,  ///< a $7022 report
    Block,     ///< a $7002 block start, its $7003 end a number of reports later
    BlockEnd,  ///< (scheduled by Block)
    Lost,      ///< result 3: connection lost
    Lost4,     ///< result 4: connection lost
    Fatal,     ///< result 9
    Malformed, ///< a report that does not follow the report format
    Warn,      ///< result 0 with a text
    End,       ///< result 7 with a text
};

enum class EMalformed { BadHex, Short, Truncated, TooLong };

struct TFault {
    EFault kind = EFault::Error;
    uint64_t at = 1;  ///< report number (1 = first result after the open)
    uint32_t arg = 0; ///< run length, error code or malformed kind
};

struct TChannelConfig {
    double nominalHz = 10e6;
    double offset = 0.0;    ///< relative frequency offset
    bool offsetSet = false; ///< false: drawn from the seed
    /// Power-law noise: ADEV at 1 s of white PM, flicker PM, white FM,
    /// flicker FM and random-walk FM (PowerLawNoise.h); 0 = off.
    std::array<double, 5> powerLaw{};
};

struct TSimConfig {
    std::string name = "ZVM-SIM-1";
    int channels = 8;
    std::array<TChannelConfig, MaxChannels> channel{};
    uint64_t seed = 1;
    bool seedSet = false;     ///< false: derived from the device name
    double phaseNoise = 2e-5; ///< white phase noise, periods (1 sigma)
    double walkNoise = 2e-12; ///< random-walk frequency noise per square root of a second (relative)
    int fdiCards = 0;
    int mode = 0;
    int gateIndex = 9;
    int scrambler = 0;
    EPace pace = EPace::RealTime;
    bool secondsReports = true;
    std::vector<TFault> faults;
};

/// Gate interval in milliseconds of a gate index 0..28 (1, 2, 5 times a power of ten).
int64_t GateMs(int gateIndex);

} // namespace qzsim
