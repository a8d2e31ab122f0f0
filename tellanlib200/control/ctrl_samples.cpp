// Raw samples, conferences and echo cancellation: the entry checks, the automation arrays, and
// the line-control code that does the work (line/samples.h, line/conference.h).
//
// Answers where no check is prescribed, never touching memory outside the PortTable:
//   - DisableSampleToApp, DisableSampleToCard and PutSamples give 3 for a port outside
//     1..PortsCount (every port while the library is not started) and change nothing;
//     GetSamples gives its empty answer (161 zeros) and raises nothing.
//   - CreateConferenceResource gives -1 while the library is not started, as the conference
//     methods that check do; EnableEchoCancel and DisableEchoCancel give 3 and send nothing
//     (there is no board and no plug-in to ask).
//   - SetConferenceGain checks nothing: while the library is not started there is no command
//     queue to take its command, and it answers 1 as for a full one.
#include <exception>
#include <optional>
#include <vector>

#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/control/control_results.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/line/conference.h"
#include "tellanlib200/line/samples.h"
#include "tellanlib200/startup/library_hardware.h"

namespace tellan {

namespace {

using control_result::kPortCheckFailed;
using line::kConferenceCheckFailed;

// The automation exceptions of GetSamples.
constexpr std::uint16_t kOutOfMemory = 1004;
constexpr std::uint16_t kArrayFailure = 1003;

// The array GetSamples answers with: element 0 the tag, 1..160 the samples, bounds 0..160.
SafeArray SamplesArray(const SampleBlock& block) {
  std::optional<SafeArray> array;
  try {
    array.emplace(std::vector<SafeArrayBound>{{1 + kSampleBlockSamples, 0}});
  } catch (const std::exception&) {
    throw AutomationError::Numbered(kOutOfMemory, "Out of Memory");
  }
  const auto store = [&array](std::int32_t index, std::int16_t value) {
    const std::int32_t indices[] = {index};
    if (Failed(array->PutElement(indices, value))) {
      throw AutomationError::Numbered(kArrayFailure, "Unexpected Failure in GetArray method");
    }
  };
  store(0, block.tag);
  for (int i = 0; i < kSampleBlockSamples; ++i) {
    store(i + 1, block.samples[static_cast<std::size_t>(i)]);
  }
  return std::move(*array);
}

}  // namespace

// ---- Samples ---------------------------------------------------------------------------------

int16_t CTellanLib200Ctrl::EnableSampleToApp(int16_t port) {
  if (!StartedWithPort(port)) return kPortCheckFailed;
  return line::EnableSampleToApp(library_, port);
}

int16_t CTellanLib200Ctrl::EnableSampleToCard(int16_t port) {
  if (!StartedWithPort(port)) return kPortCheckFailed;
  return line::EnableSampleToCard(library_, port, forcePlay_);
}

int16_t CTellanLib200Ctrl::DisableSampleToApp(int16_t port) {
  if (!StartedWithPort(port)) return kPortCheckFailed;
  return line::DisableSampleToApp(library_, port);
}

int16_t CTellanLib200Ctrl::DisableSampleToCard(int16_t port) {
  if (!StartedWithPort(port)) return kPortCheckFailed;
  return line::DisableSampleToCard(library_, port);
}

Variant CTellanLib200Ctrl::GetSamples(int16_t port) {
  const SampleBlock block =
      StartedWithPort(port) ? line::TakeSamples(library_, port) : SampleBlock{};
  return Variant(SamplesArray(block));
}

int16_t CTellanLib200Ctrl::PutSamples(int16_t port, Variant* samplesArray) {
  if (!StartedWithPort(port)) return kPortCheckFailed;
  // Anything but an array of 16-bit integers has no block to give.
  if (samplesArray == nullptr) return line::kSamplesNotABlock;
  const Variant& value = samplesArray->Deref();
  if (value.Type() != (VT_ARRAY | VT_I2)) return line::kSamplesNotABlock;
  const SafeArray& array = value.Array();
  if (array.Dims() != 1) return line::kSamplesNotOneDimension;
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  if (Failed(array.GetLBound(1, lower)) || Failed(array.GetUBound(1, upper))) {
    return line::kSamplesNotABlock;
  }
  return line::PutSamples(library_, port, array.Data());
}

// ---- Conferences and echo --------------------------------------------------------------------

int16_t CTellanLib200Ctrl::CreateConferenceResource(int16_t maxPorts) {
  if (!started_) return kConferenceCheckFailed;
  return line::CreateConferenceResource(process_.hardware.libraryKit, maxPorts);
}

int16_t CTellanLib200Ctrl::DeleteConferenceResource(int16_t handle) {
  if (!started_) return kConferenceCheckFailed;
  return line::DeleteConferenceResource(library_, process_.hardware.libraryKit, handle);
}

int16_t CTellanLib200Ctrl::ConferenceAddPort(int16_t handle, int16_t port) {
  if (!StartedWithPort(port)) return kConferenceCheckFailed;
  return line::ConferenceAddPort(process_.hardware.libraryKit, handle, port);
}

int16_t CTellanLib200Ctrl::ConferenceRemovePort(int16_t handle, int16_t port) {
  if (!StartedWithPort(port)) return kConferenceCheckFailed;
  return line::ConferenceRemovePort(library_, process_.hardware.libraryKit, handle, port);
}

int16_t CTellanLib200Ctrl::ConferenceGetHandle(int16_t port) {
  if (!StartedWithPort(port)) return kConferenceCheckFailed;
  return line::ConferenceGetHandle(process_.hardware.libraryKit, port);
}

int16_t CTellanLib200Ctrl::ConferenceEnablePort(int16_t port) {
  if (!StartedWithPort(port)) return kConferenceCheckFailed;
  return line::ConferenceEnablePort(library_, process_.hardware.libraryKit, port);
}

int16_t CTellanLib200Ctrl::ConferenceDisablePort(int16_t port) {
  if (!StartedWithPort(port)) return kConferenceCheckFailed;
  return line::ConferenceDisablePort(library_, process_.hardware.libraryKit, port);
}

int16_t CTellanLib200Ctrl::EnableEchoCancel() {
  if (!started_) return kPortCheckFailed;
  return line::EnableEchoCancel(process_.hardware.libraryKit);
}

int16_t CTellanLib200Ctrl::DisableEchoCancel() {
  if (!started_) return kPortCheckFailed;
  return line::DisableEchoCancel(process_.hardware.libraryKit);
}

int16_t CTellanLib200Ctrl::SetConferenceGain(int16_t handle, int16_t gain) {
  return line::SetConferenceGain(library_, handle, gain);
}

}  // namespace tellan
