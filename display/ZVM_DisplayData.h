#pragma once
// The display's view of the counter's data object: every call forwards to the
// data object, which takes its own lock.

#include "base/CounterLimits.h"
#include "display/DisplayData.h"
#include "measurement/ZVM_DataManagement.h"

class TZVM_DisplayData final : public TDisplayData {
public:
    explicit TZVM_DisplayData(TZVM_DataManagement& data) : data_(data) {}

    std::string GetDisplayText() override { return data_.GetDisplayText(); }
    std::string GetReportText() override { return data_.GetReportText(); }
    int32_t GetGraphColumn() override { return data_.GetGraphColumn(); }
    bool NextGraphColumn() override { return data_.NextGraphColumn(); }
    double PhaDiff(int32_t kanal, int32_t xkoord) override { return data_.PhaDiff(kanal, xkoord); }
    double FrequConv(int32_t kanal, int32_t xkoord) override { return data_.FrequConv(kanal, xkoord); }
    double Nom_Frequ(int32_t kanal) override { return data_.Nom_Frequ(kanal); }
    int32_t NewestColumn() override
    {
        // The ring index is the column of the next report; the newest is the one before.
        constexpr int32_t RingColumns = GraphColumns;
        const int32_t next = data_.GetRingIndex();
        return next == 0 ? RingColumns - 1 : next - 1;
    }
    bool TakeGraphColumns(int32_t lastDrawn, int32_t channels, std::vector<TZVM_GraphColumn>& out,
                          std::array<double, TZVM_GraphColumn::MaxKanal + 1>& nominal) override
    {
        return data_.TakeGraphColumns(lastDrawn, channels, out, nominal);
    }

private:
    TZVM_DataManagement& data_;
};
