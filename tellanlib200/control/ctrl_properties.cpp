// The control's properties: accessors, the persistent ten and their exchange with a container.
#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/control/identity.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

namespace {

// Phrase files are found by putting this folder in front of their names, so it always ends in
// the folder separator.
constexpr char kFolderSeparator = '/';

}  // namespace

void CTellanLib200Ctrl::MarkModified() {
  modified_ = true;
  if (onModified_) onModified_();
}

void CTellanLib200Ctrl::SetDialType(int16_t value) {
  dialType_ = value;
  MarkModified();
}

void CTellanLib200Ctrl::SetCardType(int16_t value) {
  cardType_ = value;
  // The running library follows at once: busy detection depends on it.
  library_.cardType = value;
  MarkModified();
}

void CTellanLib200Ctrl::SetStockSigPath(const std::string& value) {
  stockSigPath_ = value;
  if (stockSigPath_.empty() || stockSigPath_.back() != kFolderSeparator) {
    stockSigPath_ += kFolderSeparator;
  }
  MarkModified();
}

void CTellanLib200Ctrl::SetDriverVersion(int16_t value) {
  driverVersion_ = value;
  MarkModified();
}

void CTellanLib200Ctrl::SetFirmwareVersion(int16_t value) {
  firmwareVersion_ = value;
  MarkModified();
}

void CTellanLib200Ctrl::SetForcePlay(bool value) {
  forcePlay_ = value;
  MarkModified();
}

void CTellanLib200Ctrl::SetConfigFile(const std::string& value) {
  configFile_ = value;
  MarkModified();
}

int16_t CTellanLib200Ctrl::CheckedDelay(int16_t value) {
  if (value < 100 || value > 32000) {
    throw AutomationError(CTL_E_ILLEGALFUNCTIONCALL,
                          "Value out of range (Use between 100 and 32000)!");
  }
  return value;
}

void CTellanLib200Ctrl::SetDelayComma(int16_t value) {
  delayComma_ = CheckedDelay(value);
  MarkModified();
}

void CTellanLib200Ctrl::SetDelayDot(int16_t value) {
  delayDot_ = CheckedDelay(value);
  MarkModified();
}

void CTellanLib200Ctrl::SetDelaySemicolon(int16_t value) {
  delaySemicolon_ = CheckedDelay(value);
  MarkModified();
}

int16_t CTellanLib200Ctrl::GetCardsCount() const {
  return started_ ? static_cast<int16_t>(library_.ports.cardCount) : 0;
}

int16_t CTellanLib200Ctrl::GetPortsCount() const {
  return started_ ? static_cast<int16_t>(library_.ports.PortCount()) : 0;
}

void CTellanLib200Ctrl::SetAutoClearDigits(bool value) {
  autoClearDigits_ = value;
  MarkModified();
}

int16_t CTellanLib200Ctrl::GetFileFormat() const { return library_.fileFormat; }

void CTellanLib200Ctrl::SetFileFormat(int16_t value) {
  library_.fileFormat = value;
  // Every port the library has ever served takes the new format (none before the first start).
  const int count = library_.ports.PortCount();
  for (int port = 1; port <= count && port <= kMaxPorts; ++port) {
    PortEntry& entry = *library_.Port(port);
    entry.play.format = value;
    entry.record.format = value;
  }
  MarkModified();
}

// ---- Persistence ------------------------------------------------------------------------------

void CTellanLib200Ctrl::ExchangeProperties(PropertyExchange& px) {
  px.ExchangeVersion(identity::kPersistMajor, identity::kPersistMinor);
  // Loaded values go straight into the members: CardType reaches the library and FileFormat
  // the ports only when StartTellanLib copies them.
  px.Exchange("AutoClearDigits", autoClearDigits_, true);
  px.Exchange("CardType", cardType_, static_cast<int16_t>(ctTPISA));
  px.Exchange("ConfigFile", configFile_, std::string("tellanlib.ini"));
  px.Exchange("DelayComma", delayComma_, static_cast<int16_t>(1000));
  px.Exchange("DelayDot", delayDot_, static_cast<int16_t>(1000));
  px.Exchange("DelaySemicolon", delaySemicolon_, static_cast<int16_t>(1000));
  px.Exchange("DialType", dialType_, static_cast<int16_t>(dtTone));
  px.Exchange("FileFormat", library_.fileFormat, static_cast<int16_t>(ffWave));
  px.Exchange("StockSigPath", stockSigPath_, std::string("./"));
  px.Exchange("ForcePlay", forcePlay_, false);
}

void CTellanLib200Ctrl::LoadProperties(PropertyBag& bag) {
  PropertyExchange px(bag, PropertyExchange::Mode::kLoad);
  ExchangeProperties(px);
}

void CTellanLib200Ctrl::SaveProperties(PropertyBag& bag) {
  PropertyExchange px(bag, PropertyExchange::Mode::kSave);
  ExchangeProperties(px);
  modified_ = false;
}

void CTellanLib200Ctrl::ResetProperties() {
  PropertyBag unused;
  PropertyExchange px(unused, PropertyExchange::Mode::kReset);
  ExchangeProperties(px);
  MarkModified();
}

}  // namespace tellan
