#include "measurement/ZVM_DataSampler.h"
// Temporary bodies so that users of the header link; replaced shortly.
TZVM_DataSampler::TZVM_DataSampler(const std::string&, char sep, TZVM_Clock clock) : decimalSeparator_(sep), clock_(std::move(clock)) {}
TZVM_DataSampler::~TZVM_DataSampler() = default;
void TZVM_DataSampler::Open() {}
void TZVM_DataSampler::OpenFile(const std::string&) {}
void TZVM_DataSampler::WriteRecord(std::string_view, std::string_view, std::string_view) {}
void TZVM_DataSampler::WriteLine(std::string_view) {}
void TZVM_DataSampler::Close() {}
std::string FormatRecordLine(std::string_view, std::string_view, std::string_view) { return {}; }
void FormatRecordLineTo(std::string&, std::chrono::system_clock::time_point, std::string_view, std::string_view, std::string_view) {}
void AppendTimeStamp(std::string&, std::chrono::system_clock::time_point, char) {}
void SetDataSamplerDecimalSeparator(char) {}
char DataSamplerDecimalSeparator() { return ','; }
