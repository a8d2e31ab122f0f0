// The one dispatch table of _DTellanLib200: every method and property with its DISPID, name and
// types. Invoke, GetIDsOfNames, the listings of the shell and the typed methods all come from
// here.
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

// Returns the table that links each DISPID and name to a member of the control. The types are not
// written out: they follow from the member pointers, so changing a C++ parameter type changes what
// automation clients have to pass.
const DispatchTable<CTellanLib200Ctrl>& CTellanLib200Ctrl::DispatchMap() {
  // Built by the first call and kept for the rest of the program; later calls skip the lambda. C++
  // makes other threads wait while it runs. The lambda must not call DispatchMap itself, as
  // re-entering the initialisation is undefined.
  static const DispatchTable<CTellanLib200Ctrl> table = [] {
    using C = CTellanLib200Ctrl;
    // The numbers are a contract with clients, because early-bound ones store the DISPID and not
    // the name. Renumbering an entry would make them reach another member, so new entries need
    // unused numbers.
    DispatchTable<C> t;
    // Properties.
    t.Property(1, "DialType", &C::GetDialType, &C::SetDialType);
    // A put also copies the value into the running library, so it works without a restart, whereas
    // a value loaded from a container waits for StartTellanLib.
    t.Property(2, "CardType", &C::GetCardType, &C::SetCardType);
    // A read may differ from what was put, since the setter adds a missing folder separator:
    // "phrases" reads back as "phrases/", and an empty string as "/".
    t.Property(3, "StockSigPath", &C::GetStockSigPath, &C::SetStockSigPath);
    // This and FirmwareVersion can be written and mark the control modified, yet neither is part
    // of the property exchange, so a saved container does not bring them back.
    t.Property(4, "DriverVersion", &C::GetDriverVersion, &C::SetDriverVersion);
    t.Property(5, "FirmwareVersion", &C::GetFirmwareVersion, &C::SetFirmwareVersion);
    // Read at the moment a play request is made, so clients set it before PlayFile, PlayList or
    // Speak-based methods.
    t.Property(6, "ForcePlay", &C::GetForcePlay, &C::SetForcePlay);
    t.Property(7, "ConfigFile", &C::GetConfigFile, &C::SetConfigFile);
    // No setter is registered, so the table offers clients no way to assign it.
    t.ReadOnlyProperty(8, "DriverEnabled", &C::GetDriverEnabled);
    // The setter throws an automation error outside 100..32000 and leaves the old value in place:
    // 99 is refused, 100 and 32000 are accepted. The next two delays share this check.
    t.Property(9, "DelayComma", &C::GetDelayComma, &C::SetDelayComma);
    t.Property(10, "DelayDot", &C::GetDelayDot, &C::SetDelayDot);
    t.Property(11, "DelaySemicolon", &C::GetDelaySemicolon, &C::SetDelaySemicolon);
    // Reads 0 while the library is not started, even if it has served cards before.
    t.ReadOnlyProperty(12, "CardsCount", &C::GetCardsCount);
    t.Property(13, "AutoClearDigits", &C::GetAutoClearDigits, &C::SetAutoClearDigits);
    // A put overwrites the play and the record format of every port the library has served, up to
    // kMaxPorts. Formats chosen for single ports must therefore be set after it.
    t.Property(14, "FileFormat", &C::GetFileFormat, &C::SetFileFormat);
    // Gives the upper limit for the Port argument of the checked methods: 8 means ports 1 to 8. It
    // is 0 until the library is started, so clients read it after StartTellanLib.
    t.ReadOnlyProperty(15, "PortsCount", &C::GetPortsCount);
    // Methods. PlayCardinal takes its PauseBefore as a long: the type library says short, but
    // clients pass 32-bit values and the call must take them.
    t.Method(16, "StartTellanLib", &C::StartTellanLib);
    t.Method(17, "ShutdownTellanLib", &C::ShutdownTellanLib);
    // Parameter names are given in the order of the C++ parameters. Clients that pass arguments by
    // name depend on the spelling as well, so renaming one breaks them even though the method is
    // unchanged.
    t.Method(18, "PickUp", &C::PickUp).ParamNames({"Port", "PauseAfterPickUp"});
    t.Method(19, "HangUp", &C::HangUp).ParamNames({"Port"});
    t.Method(20, "EnableBusyDetection", &C::EnableBusyDetection).ParamNames({"Port"});
    t.Method(21, "EnableCallProgress", &C::EnableCallProgress).ParamNames({"Port"});
    t.Method(22, "DisableCallProgress", &C::DisableCallProgress).ParamNames({"Port"});
    t.Method(23, "DisableBusyDetection", &C::DisableBusyDetection).ParamNames({"Port"});
    t.Method(24, "Dial", &C::Dial).ParamNames({"Port", "Number", "PauseAfterDial", "DialType"});
    t.Method(25, "Flash", &C::Flash).ParamNames({"Port", "Milliseconds", "PauseAfterFlash"});
    t.Method(26, "EnableAnswerDetection", &C::EnableAnswerDetection).ParamNames({"Port"});
    t.Method(27, "DisableAnswerDetection", &C::DisableAnswerDetection).ParamNames({"Port"});
    t.Method(28, "PhoneOn", &C::PhoneOn).ParamNames({"Port"});
    t.Method(29, "PhoneOff", &C::PhoneOff).ParamNames({"Port"});
    t.Method(30, "MicOn", &C::MicOn).ParamNames({"Port"});
    t.Method(31, "MicOff", &C::MicOff).ParamNames({"Port"});
    t.Method(32, "EnablePulseDetection", &C::EnablePulseDetection).ParamNames({"Port"});
    t.Method(33, "DisablePulseDetection", &C::DisablePulseDetection).ParamNames({"Port"});
    t.Method(34, "ClearDigits", &C::ClearDigits).ParamNames({"Port"});
    t.Method(35, "Sig2Wave", &C::Sig2Wave).ParamNames({"Source", "Destination", "Gain"});
    t.Method(36, "Wave2Sig", &C::Wave2Sig).ParamNames({"Source", "Destination"});
    t.Method(37, "SetDetectionType", &C::SetDetectionType).ParamNames({"Port", "DetectionType"});
    t.Method(38, "ReadDigits", &C::ReadDigits).ParamNames({"Port"});
    t.Method(39, "GetPortStatus", &C::GetPortStatus).ParamNames({"Port"});
    t.Method(40, "GetDigits", &C::GetDigits)
        .ParamNames({"Port", "MaxDigits", "TermDigits", "DigitsTimeOut", "InterDigitsTimeOut"});
    t.Method(41, "StopPlayFile", &C::StopPlayFile).ParamNames({"Port"});
    t.Method(42, "RecordFile", &C::RecordFile).ParamNames({"Port", "FileName", "TermDigits"});
    // The client's OnRecordStop handler runs inside this call, before the result is returned, so
    // handlers must be ready for a control that is still busy stopping.
    t.Method(43, "StopRecordFile", &C::StopRecordFile).ParamNames({"Port"});
    t.Method(44, "SetFrequency", &C::SetFrequency).ParamNames({"Frequency"});
    // The numbers jump from 44 to 47 here; 45 and 46 have no entry in this table, so a call with
    // either number finds no member.
    t.Method(47, "EnableSampleToApp", &C::EnableSampleToApp).ParamNames({"Port"});
    t.Method(48, "EnableSampleToCard", &C::EnableSampleToCard).ParamNames({"Port"});
    t.Method(49, "DisableSampleToApp", &C::DisableSampleToApp).ParamNames({"Port"});
    t.Method(50, "DisableSampleToCard", &C::DisableSampleToCard).ParamNames({"Port"});
    t.Method(51, "SetDTMFAttenuatingHigh", &C::SetDTMFAttenuatingHigh).ParamNames({"Value"});
    t.Method(52, "SetDTMFAttenuatingLow", &C::SetDTMFAttenuatingLow).ParamNames({"Value"});
    t.Method(53, "SetDTMFDuration", &C::SetDTMFDuration).ParamNames({"Value"});
    t.Method(54, "SetDTMFPause", &C::SetDTMFPause).ParamNames({"Value"});
    t.Method(55, "SetVolume", &C::SetVolume).ParamNames({"Volume"});
    t.Method(56, "SetImpedance", &C::SetImpedance).ParamNames({"Impedance"});
    // Returns a bool, so a stopped library and an idle port both read as false; clients that must
    // tell them apart look at PortsCount too.
    t.Method(57, "IsPlaying", &C::IsPlaying).ParamNames({"Port"});
    t.Method(58, "IsRecording", &C::IsRecording).ParamNames({"Port"});
    t.Method(59, "PlayFile", &C::PlayFile).ParamNames({"Port", "FileName", "TermDigits", "Origin"});
    t.Method(60, "PlayListAdd", &C::PlayListAdd)
        .ParamNames({"Port", "ItemType", "StringValue", "Mask", "PauseBefore"});
    // The member returns void, so a client gets no value from this call, unlike from the other
    // play list methods.
    t.Method(61, "PlayListClear", &C::PlayListClear).ParamNames({"Port"});
    t.Method(62, "PlayListGetCount", &C::PlayListGetCount).ParamNames({"Port"});
    t.Method(63, "PlayListRemoveItem", &C::PlayListRemoveItem).ParamNames({"Port", "Index"});
    t.Method(64, "PlayList", &C::PlayList).ParamNames({"Port", "TermDigits"});
    // Takes no Mask, as do PlayNumber, PlayTime and PlayCardinal; only PlayDate has one among the
    // typed methods. Value is a string in all five, so clients pass text and not a number.
    t.Method(65, "PlayCurrency", &C::PlayCurrency)
        .ParamNames({"Port", "Value", "TermDigits", "PauseBefore"});
    t.Method(66, "PlayNumber", &C::PlayNumber)
        .ParamNames({"Port", "Value", "TermDigits", "PauseBefore"});
    t.Method(67, "PlayTime", &C::PlayTime)
        .ParamNames({"Port", "Value", "TermDigits", "PauseBefore"});
    t.Method(68, "PlayDate", &C::PlayDate)
        .ParamNames({"Port", "Value", "Mask", "TermDigits", "PauseBefore"});
    t.Method(69, "RecordPause", &C::RecordPause).ParamNames({"Port", "Paused"});
    t.Method(70, "SetCallBusyPhrase", &C::SetCallBusyPhrase).ParamNames({"Port", "FileName"});
    t.Method(71, "SetCallFlashTime", &C::SetCallFlashTime).ParamNames({"Port", "FlashTime"});
    t.Method(72, "SetCallPauseBeforeAnalysis", &C::SetCallPauseBeforeAnalysis)
        .ParamNames({"Port", "PauseBefore"});
    t.Method(73, "SetCallWaitForDialTone", &C::SetCallWaitForDialTone)
        .ParamNames({"Port", "WaitDialTone"});
    t.Method(74, "IsCallInProgress", &C::IsCallInProgress).ParamNames({"Port"});
    t.Method(75, "MakeCall", &C::MakeCall)
        .ParamNames({"Port", "CallType", "Number", "InitialPhrase", "WithAnalysis", "DialType"});
    t.Method(76, "AbortCall", &C::AbortCall).ParamNames({"Port"});
    t.Method(77, "SetCallStartFlash", &C::SetCallStartFlash)
        .ParamNames({"Port", "Count", "Digit", "PauseAfterFlash", "PauseAfterDigit"});
    t.Method(78, "SetCallBusyReturnFlash", &C::SetCallBusyReturnFlash)
        .ParamNames({"Port", "Count", "Digit", "PauseAfter"});
    t.Method(79, "SetCallNoAnswerReturnFlash", &C::SetCallNoAnswerReturnFlash)
        .ParamNames({"Port", "Count", "Digit", "PauseAfter"});
    t.Method(80, "SetCallAfterPickup", &C::SetCallAfterPickup)
        .ParamNames({"Port", "Digit", "PauseAfter"});
    t.Method(81, "SetCallNoAnswerPhrase", &C::SetCallNoAnswerPhrase)
        .ParamNames({"Port", "FileName"});
    t.Method(82, "SetCallNoAnswerRingCount", &C::SetCallNoAnswerRingCount)
        .ParamNames({"Port", "RingCount"});
    t.Method(83, "PlayCardinal", &C::PlayCardinal)
        .ParamNames({"Port", "Value", "TermDigits", "PauseBefore"});
    t.Method(84, "MenuErrorSettings", &C::MenuErrorSettings)
        .ParamNames({"Port", "InvalidDigitPhrase", "InvalidDigitRetries", "TimeOutPhrase"});
    t.Method(85, "MenuAbort", &C::MenuAbort).ParamNames({"Port"});
    // Message and ValidDigits are both strings, so exchanging their names here would still
    // compile, and a client using named arguments would then have its digits played as the
    // message.
    t.Method(86, "MenuStart", &C::MenuStart)
        .ParamNames({"Port", "Message", "ValidDigits", "TimeOut"});
    t.Method(87, "PromptSettings", &C::PromptSettings)
        .ParamNames({"Port", "PlaybackPhrase", "ConfirmationPhrase", "RetryDigit",
                     "ConfirmationDigit", "CancelDigit"});
    t.Method(88, "PromptAbort", &C::PromptAbort).ParamNames({"Port"});
    // The ten names must match the ten parameters one by one. Clients see MinDigit and MaxDigit,
    // although the request structure calls them minDigits and maxDigits.
    t.Method(89, "PromptStart", &C::PromptStart)
        .ParamNames({"Port", "Message", "MinDigit", "MaxDigit", "TimeOut", "InterdigitTimeOut",
                     "TermDigits", "WithConfirmation", "WithPlayback", "Retries"});
    // AutoPickUp and the two watch arguments are Booleans, the rest integers and one string. The
    // method answers kDone for a valid port whatever the values are.
    t.Method(90, "IdleSettings", &C::IdleSettings)
        .ParamNames({"Port", "AutoPickUp", "RingCount", "PauseAfterPickUp", "WatchTrunkBefore",
                     "WatchTrunkAfter", "Format", "TimeOut", "Max", "TermDigits"});
    t.Method(91, "IdleStart", &C::IdleStart).ParamNames({"Port"});
    t.Method(92, "IdleAbort", &C::IdleAbort).ParamNames({"Port"});
    t.Method(93, "SetFirstFaxFrequency", &C::SetFirstFaxFrequency).ParamNames({"Frequency"});
    t.Method(94, "SetSecondFaxFrequency", &C::SetSecondFaxFrequency).ParamNames({"Frequency"});
    t.Method(95, "GetVersion", &C::GetVersion);
    t.Method(96, "RestartCard", &C::RestartCard).ParamNames({"Port"});
    t.Method(97, "SetAnswerSensitivity", &C::SetAnswerSensitivity).ParamNames({"Factor"});
    t.Method(98, "SetCallAfterAnswer", &C::SetCallAfterAnswer)
        .ParamNames({"Port", "FileName", "Pause", "AutoHangUp"});
    t.Method(99, "SetAnswerThreshold", &C::SetAnswerThreshold).ParamNames({"Port", "Threshold"});
    t.Method(100, "SetDTMFTwist", &C::SetDTMFTwist).ParamNames({"Twist1", "Twist2"});
    t.Method(101, "SetToneTwist", &C::SetToneTwist).ParamNames({"Twist"});
    t.Method(102, "SetPlayFormat", &C::SetPlayFormat).ParamNames({"Port", "FileFormat"});
    t.Method(103, "SetRecordFormat", &C::SetRecordFormat).ParamNames({"Port", "FileFormat"});
    t.Method(104, "WaveToGsm", &C::WaveToGsm).ParamNames({"Source", "Destination"});
    t.Method(105, "GsmToWave", &C::GsmToWave).ParamNames({"Source", "Destination"});
    // The result is a Variant holding a 16-bit array that starts at index 0. The tag takes element
    // 0, so sample n of the block, counted from 1, is at index n.
    t.Method(106, "GetSamples", &C::GetSamples).ParamNames({"Port"});
    // The argument is a pointer to a Variant, and a reference inside it is followed first. An
    // array of another element type gets kSamplesNotABlock, and a 16-bit array with two dimensions
    // gets kSamplesNotOneDimension.
    t.Method(107, "PutSamples", &C::PutSamples).ParamNames({"Port", "SamplesArray"});
    // The handle argument of the conference methods is a different number from the port. A return
    // of kConferenceCheckFailed means that the library was not started.
    t.Method(108, "CreateConferenceResource", &C::CreateConferenceResource)
        .ParamNames({"MaxPorts"});
    t.Method(109, "DeleteConferenceResource", &C::DeleteConferenceResource).ParamNames({"Handle"});
    // Handle comes before Port here and in ConferenceRemovePort, unlike the methods that put Port
    // first. Both are 16-bit integers, so a swapped call is not caught by type.
    t.Method(110, "ConferenceAddPort", &C::ConferenceAddPort).ParamNames({"Handle", "Port"});
    t.Method(111, "ConferenceRemovePort", &C::ConferenceRemovePort).ParamNames({"Handle", "Port"});
    t.Method(112, "ConferenceGetHandle", &C::ConferenceGetHandle).ParamNames({"Port"});
    t.Method(113, "ConferenceEnablePort", &C::ConferenceEnablePort).ParamNames({"Port"});
    t.Method(114, "ConferenceDisablePort", &C::ConferenceDisablePort).ParamNames({"Port"});
    t.Method(115, "SetRecordGain", &C::SetRecordGain).ParamNames({"Port", "Gain"});
    t.Method(116, "SetFrequencyTime", &C::SetFrequencyTime).ParamNames({"Duration"});
    t.Method(117, "CancelGetDigits", &C::CancelGetDigits).ParamNames({"Port"});
    // Has no Port argument: echo cancelling is switched for the library's hardware as a whole, and
    // the sole entry check is that the library is started.
    t.Method(118, "EnableEchoCancel", &C::EnableEchoCancel);
    t.Method(119, "DisableEchoCancel", &C::DisableEchoCancel);
    // The negative number is the standard automation DISPID for an About box, which containers
    // call by number, so it must not be moved into the control's own range.
    t.Method(-552, "AboutBox", &C::AboutBox);
    // Stands after AboutBox but continues the normal numbering after 119. The order of the lines
    // does not set the DISPIDs, as each entry states its own.
    t.Method(120, "SetConferenceGain", &C::SetConferenceGain).ParamNames({"Handle", "Gain"});
    return t;
  }();
  // A reference to the shared table, valid until the program ends; callers neither copy nor free
  // it.
  return table;
}

}  // namespace tellan
