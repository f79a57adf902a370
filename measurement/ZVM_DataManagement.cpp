#include "measurement/ZVM_DataManagement.h"
// Temporary bodies so that users of the header link; replaced step by step.

TZVM_DataManagement::TZVM_DataManagement() = default;
TZVM_DataManagement::~TZVM_DataManagement() = default;
int32_t TZVM_DataManagement::GetMaxKanal() { return 0; }
void TZVM_DataManagement::SetValueHeader(uint16_t aHeader) {  }
void TZVM_DataManagement::AddValueString(std::string_view aValue, int32_t Kanal) {  }
void TZVM_DataManagement::AddRawData(std::string_view aItem, int32_t Kanal) {  }
bool TZVM_DataManagement::BeginReport(std::string_view aReport) { return false; }
bool TZVM_DataManagement::EndReport(std::string_view aReport) { return false; }
bool TZVM_DataManagement::AddFDIData(std::string_view aReport) { return false; }
void TZVM_DataManagement::Clear() {  }
void TZVM_DataManagement::ReSync(std::string_view aText) {  }
void TZVM_DataManagement::SetMarker(const std::string& aText) {  }
void TZVM_DataManagement::SetMarkerDefault(const std::string& aText) {  }
void TZVM_DataManagement::SetFrequConvMode(uint8_t mode) {  }
uint8_t TZVM_DataManagement::GetFrequConvMode() { return 0; }
void TZVM_DataManagement::SetLost(int32_t lost) {  }
int32_t TZVM_DataManagement::GetLost() { return 0; }
void TZVM_DataManagement::ReCenter() {  }
void TZVM_DataManagement::SetLinCombMult(int32_t kanal, double value) {  }
void TZVM_DataManagement::SetReportLogSink(TQZ_ReportLogSink sink) {  }
void TZVM_DataManagement::StartLog(int kind) {  }
void TZVM_DataManagement::StopLog(int kind) {  }
bool TZVM_DataManagement::IsLogging(int kind) { return false; }
std::string TZVM_DataManagement::LogFileName(int kind) { return {}; }
void TZVM_DataManagement::SetLogDirectory(const std::string& directory) {  }
void TZVM_DataManagement::SetLogClock(TZVM_Clock clock) {  }
std::string TZVM_DataManagement::GetDisplayText() { return {}; }
std::string TZVM_DataManagement::GetReportText() { return {}; }
uint32_t TZVM_DataManagement::FDI(int32_t karte, int32_t xkoord) { return 0; }
double TZVM_DataManagement::PhaDiff(int32_t kanal, int32_t xkoord) { return 0; }
double TZVM_DataManagement::FrequConv(int32_t kanal, int32_t xkoord) { return 0; }
double TZVM_DataManagement::Nom_Frequ(int32_t kanal) { return 0; }
double TZVM_DataManagement::LinCombMult(int32_t kanal) { return 0; }
bool TZVM_DataManagement::NextGraphColumn() { return false; }
int32_t TZVM_DataManagement::GetGraphColumn() { return 0; }
int32_t TZVM_DataManagement::GetRingIndex() { return 0; }
int32_t TZVM_DataManagement::GetPendingCount() { return 0; }
int32_t TZVM_DataManagement::GetFDICount() { return 0; }
double TZVM_DataManagement::GetFrequ(int32_t kanal) { return 0; }
double TZVM_DataManagement::GetAvgFrequ(int32_t kanal) { return 0; }
TSplitValue TZVM_DataManagement::GetCurValue(int32_t kanal) { return {}; }
TSplitValue TZVM_DataManagement::GetConvValue(int32_t kanal) { return {}; }
int32_t TZVM_DataManagement::GetLastT1(int32_t kanal) { return 0; }
int64_t TZVM_DataManagement::GetT1Wraps(int32_t kanal) { return 0; }
std::string TZVM_DataManagement::GetLineText(int32_t index) { return {}; }
std::string TZVM_DataManagement::GetValueText(int32_t kanal) { return {}; }
std::string TZVM_DataManagement::GetFrequText(int32_t kanal) { return {}; }
std::string TZVM_DataManagement::GetPhaDiffText(int32_t kanal) { return {}; }
std::string TZVM_DataManagement::GetLinCombLine() { return {}; }
std::string TZVM_DataManagement::GetValueColumns() { return {}; }
std::string TZVM_DataManagement::GetFrequColumns() { return {}; }
std::string TZVM_DataManagement::GetPhaDiffColumns() { return {}; }
std::string TZVM_DataManagement::GetFDIText() { return {}; }
std::string TZVM_DataManagement::GetMarker() { return {}; }
int32_t TZVM_DataManagement::GetLastKanal() { return 0; }
void TZVM_DataManagement::FDICountChanged(int32_t aCount) {  }
