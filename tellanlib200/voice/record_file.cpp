#include "tellanlib200/voice/record_file.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/channel/record_stream.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/voice/port_access.h"
#include "tellanlib200/voice/voice_results.h"

namespace tellan::voice {
namespace {

// What a recording's file starts with. The WAV and GSM formats start with the header of an empty
// recording, so a recording cut off before its end is still a file the players open.
std::vector<std::uint8_t> StartOfRecording(std::int16_t format) {
  if (format == ffSig) {
    const SigRecordingHeader header = MakeSigRecordingHeader();
    return {header.begin(), header.end()};
  }
  return RecordingHeaderImage(0, format);
}

bool IsRecordingFormat(std::int16_t format) {
  return format == ffWave || format == ffSig || format == ffWavePCM || format == ffGsm610;
}

// Whether `file` is one that a port plays or records at the moment (the same file on disk,
// whatever name reached it). Under libraryLock: the reader lets files go at their end.
bool InUseOnAnyPort(Library& library, const File& file) {
  const std::optional<File::Identity> id = file.Id();
  if (!id) return false;
  for (const PortEntry& other : library.portTable) {
    if (other.play.fileId == id || other.record.fileId == id) return true;
  }
  return false;
}

}  // namespace

std::int16_t RecordFile(Library& library, int port, const std::string& fileName,
                        const std::string& termDigits, bool autoClearDigits) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return kPortCheckFailed;
  if (fileName.empty()) return kEmptyName;
  PortEntry& entry = access->entry;
  const std::int16_t format = entry.record.format;  // the control thread's own

  {
    LockGuard lock(library.libraryLock);
    if (entry.record.Running()) return kAlreadyRecording;
  }
  // A format the recording cannot write would leave sound with no header any reader takes.
  if (!IsRecordingFormat(format)) return kCannotCreate;

  // The file is opened, checked, emptied and given its start without libraryLock: an open that
  // waits (a stuck mount) must not hold up the other ports' streams. Only the control's thread
  // opens play and record files, so nothing changes them between here and the install below.
  File file = File::OpenOrCreate(fileName);
  if (!file.IsOpen()) return kCannotCreate;
  // A refused recording leaves no file of its own behind; a file that was there before stays.
  const auto refuse = [&file, &fileName](std::int16_t result) {
    if (file.Created()) {
      file.Close();
      std::remove(fileName.c_str());
    }
    return result;
  };
  bool inUse = false;
  {
    LockGuard lock(library.libraryLock);
    inUse = InUseOnAnyPort(library, file);
  }
  // Left as it is: emptying it would cut off what another port plays or records.
  if (inUse) return refuse(kCannotCreate);
  if (!file.Truncate()) return refuse(kCannotCreate);
  std::optional<GsmCodec> encoder;
  if (format == ffGsm610) {
    encoder = GsmCodec::Create();
    if (!encoder) return refuse(kNoGsmState);  // an earlier file is closed, empty
  }
  // A file that does not take its first bytes (a full disk) cannot hold a recording.
  if (!file.Write(StartOfRecording(format)) || !file.Flush()) return refuse(kCannotCreate);

  PortFiles& files = *library.Files(port);
  File done;  // nothing but a finished file can be left there; closed once the locks are let go
  MutexLock filesHeld(files.lock);
  LockGuard lock(library.libraryLock);
  if (autoClearDigits) entry.digits.buffer.clear();
  entry.record.stream.Set(RecordStream::kRecording);
  entry.termDigits = termDigits;
  entry.recordTimer.Start();
  access->block.ResetRecordRing(access->at.card, access->at.channel);
  done = std::exchange(files.record, std::move(file));
  files.recordFormat = format;
  files.recordBytes = 0;
  entry.record.bytes = 0;
  files.flushedBytes = 0;
  files.staged.clear();
  entry.record.fileId = files.record.Id();
  entry.record.encoder = std::move(encoder);
  library.Report(port, pmRecordStart, 0);
  access->block.SetRecordState(access->at.card, access->at.channel, RecordState::kStarted);
  entry.record.ticks = 0;
  return kDone;
}

std::int16_t RecordPause(Library& library, int port, bool paused) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return kPortCheckFailed;
  LockGuard lock(library.libraryLock);
  if (!access->entry.record.Running()) return kNotRecording;
  access->entry.record.stream.Set(paused ? RecordStream::kPaused : RecordStream::kRecording);
  return paused ? kPaused : kResumed;
}

std::int16_t StopRecordFile(Library& library, int port, const std::function<void()>& announceStop) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return kPortCheckFailed;
  PortEntry& entry = access->entry;
  const auto [card, channel] = access->at;
  PortFiles& files = *library.Files(port);
  bool samplesWait = false;
  std::uint32_t written = 0;
  {
    MutexLock filesHeld(files.lock);
    RecordWrite write;
    {
      LockGuard lock(library.libraryLock);
      if (!entry.record.Running()) return kNothingToStop;
      // Ended by a terminating digit or a failed write: the file is finished already and the
      // pending pmRecordStop reports the end.
      if (access->block.GetRecordState(card, channel) == RecordState::kNone) return kNothingToStop;
      write.failed = !TakeRecordRing(access->block, entry, files, card, channel);
      // From here no pass writes to the file.
      access->block.SetRecordState(card, channel, RecordState::kNone);
      entry.record.fileId.reset();
      entry.recordTimer.Stop();
      entry.record.stream.Set(RecordStream::kRecording);  // no longer paused
      entry.record.encoder.reset();
      samplesWait = entry.samples.toApp != 0;
    }
    // The sound the ring held, the final header and the close, without libraryLock.
    write.finish = true;
    WriteRecording(files, write);
    written = write.bytes;
  }
  // A stream of samples to the application that waited for the record ring begins at once.
  if (samplesWait && library.cardSignal) library.cardSignal->Set();
  if (announceStop) announceStop();
  LockGuard lock(library.libraryLock);
  entry.record.stream.Set(RecordStream::kIdle);
  entry.record.bytes = written;
  return kDone;
}

bool IsRecording(Library& library, int port) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return false;
  LockGuard lock(library.libraryLock);
  return access->entry.record.Running();
}

}  // namespace tellan::voice
