#pragma once
// Decoder of the 16-bit header word that leads every counter report: report
// mode, gate interval and scrambler setting.

#include <array>
#include <cstdint>
#include <string_view>

/// Report modes as the header's bits 12..14 carry them; 7 marks service reports.
inline constexpr std::array<std::string_view, 7> ReportModeNames{
    "Phase",   "Phase Average", "Frequency", "Frequency Average", "Phase Difference", "Phase Avg Difference",
    "Raw Data"};

/// Overflow flag of a header word: the device lost reports.
inline constexpr uint16_t HeaderOverflowBit = 0x8000;

class TQZHeader {
public:
    /// Stores aHeader and decodes it. $FFFF (the default) decodes to mode 7:
    /// no measurement mode yet.
    explicit TQZHeader(uint16_t aHeader = 0xFFFF);
    virtual ~TQZHeader() = default;
    TQZHeader(const TQZHeader&) = default;
    TQZHeader& operator=(const TQZHeader&) = default;

    /// Stores aHeader in HeaderWord and decodes it.
    void SetHeader(uint16_t aHeader);
    /// Recomputes every field from HeaderWord (bit 15 is cleared first).
    virtual void Decode();

    /// Gate interval in ms of an interval index 0..28 (1, 2, 5, 10, ... ms).
    static int32_t IntervalMsOfIndex(int32_t index);

    uint16_t HeaderWord = 0xFFFF; ///< header word with bit 15 cleared after Decode
    uint8_t Mode = 7;             ///< bits 12..14
    bool ModeValid = false;       ///< Mode below 7
    bool GateValid = true;        ///< false for interval code 0 with bit 1 set
    int32_t IntervalIndex = 0;    ///< bits 8..11, plus 13 with bit 1; 0..28
    int32_t IntervalMs = 1;       ///< gate interval in ms
    uint8_t Scrambler = 0;        ///< bits 4..5: 0 off, 1 auto, 2 trim
};
