// Which files the play and record methods take: regular files only, refused at once and left as
// they are when they are something else (a FIFO with no writer, a device, a folder, a socket);
// a file another port plays or records is never taken for recording, whatever name reaches it;
// a record format the recording cannot write refuses the recording instead of writing sound
// with no header.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

using VoiceFilesTest = VoiceTest;

// A socket file bound at `path`; the descriptor stays open for the test's length.
int BoundSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  return fd;
}

mode_t TypeOf(const std::string& path) {
  struct stat st = {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// The special paths a caller may hand over, made in `dir` (or found on the system).
struct SpecialPath {
  const char* what;
  std::function<std::string(const TempDir&)> make;
};

std::vector<SpecialPath> SpecialPaths() {
  return {{"a FIFO with no writer",
           [](const TempDir& dir) {
             const std::string path = dir / "fifo.wav";
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
           }},
          {"a link to a FIFO",
           [](const TempDir& dir) {
             const std::string path = dir / "fifo.sig";
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             std::filesystem::create_symlink(path, dir / "link.sig");
             return dir / "link.sig";
           }},
          {"/dev/zero", [](const TempDir&) { return std::string("/dev/zero"); }},
          {"a folder",
           [](const TempDir& dir) {
             std::filesystem::create_directory(dir / "folder.wav");
             return dir / "folder.wav";
           }},
          {"a socket", [](const TempDir& dir) {
             EXPECT_GE(BoundSocket(dir / "socket.gsm"), 0);
             return dir / "socket.gsm";
           }}};
}

TEST_F(VoiceFilesTest, SpecialPathsAreRefusedAtOnceAndLeftAsTheyAre) {
  // Port 1 records throughout: the refusals on port 2 cost it nothing.
  FarEnd(1).Send(TestSignal(8000 * 3));
  ASSERT_EQ(ctrl->RecordFile(1, dir / "meanwhile.wav", ""), 0);
  for (const SpecialPath& special : SpecialPaths()) {
    SCOPED_TRACE(special.what);
    const std::string path = special.make(dir);
    const mode_t type = TypeOf(path);
    for (const std::int16_t format : {ffWave, ffSig, ffWavePCM, ffGsm610}) {
      {
        std::lock_guard lock(library().libraryLock);
        Entry(2).play.format = format;
        Entry(2).record.format = format;
      }
      EXPECT_EQ(ctrl->PlayFile(2, path, "", 0), -1);
      EXPECT_EQ(ctrl->RecordFile(2, path, ""), 1);
    }
    EXPECT_FALSE(ctrl->IsPlaying(2));
    EXPECT_FALSE(ctrl->IsRecording(2));
    EXPECT_EQ(TypeOf(path), type);
    if (type == S_IFDIR) {
      EXPECT_TRUE(std::filesystem::is_empty(path));
    }
    Run(100ms);
  }
  ASSERT_EQ(ctrl->StopRecordFile(1), 0);
  const Lines events = Events();
  EXPECT_EQ(events.front(), "OnRecordStart(1)");
  EXPECT_EQ(events.back(), "OnRecordStop(1,0)");
  EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                           [](const std::string& e) { return e.find("(2") != std::string::npos; }));
  // Every 20 ms of the half second is in the file, under a header that counts it.
  const Bytes file = ReadAll(dir / "meanwhile.wav");
  ASSERT_EQ(file.size(), 46u + 500 / 20 * 160);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46), RecordingHeaderImage(500 / 20 * 160, ffWave));
  const Samples far = TestSignal(8000 * 3);
  EXPECT_EQ(Bytes(file.begin() + 46, file.end()),
            Compress(Samples(far.begin(), far.begin() + 4000)));
}

class VoiceFilesThreads : public VoiceTest {
 protected:
  void SetUp() override { Start(1, kBoxBoard, std::make_shared<RealRuntime>()); }
};

TEST_F(VoiceFilesThreads, ARecordingFlowsWhileAnotherPortIsRefusedAFifo) {
  // A FIFO nobody writes to: an open that waited for a writer would hold the control's thread
  // (and, under libraryLock, every port) for ever.
  const std::string fifo = dir / "stuck.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FarEnd(1).Send(TestSignal(8000 * 60));
  ASSERT_EQ(ctrl->RecordFile(1, dir / "flowing.wav", ""), 0);
  Run(50ms);
  const std::uint32_t before = RecordedBytes(1);
  // However slow the build, the recording moves on while the refusals go on.
  for (int i = 0; i < 3000 && RecordedBytes(1) < before + 1600; ++i) {
    ASSERT_EQ(ctrl->RecordFile(2, fifo, ""), 1);
    ASSERT_EQ(ctrl->PlayFile(2, fifo, "", 0), -1);
    Run(5ms);
  }
  EXPECT_GE(RecordedBytes(1), before + 1600);
  ASSERT_EQ(ctrl->StopRecordFile(1), 0);
  const Bytes file = ReadAll(dir / "flowing.wav");
  ASSERT_GE(file.size(), 46u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46),
            RecordingHeaderImage(static_cast<std::uint32_t>(file.size() - 46), ffWave));
  EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));
}

TEST_F(VoiceFilesTest, AFileInUseOnAPortIsNeverTakenForRecording) {
  // The names that reach one file.
  struct Alias {
    const char* what;
    std::function<std::string(const std::string&)> name;
  };
  const Alias aliases[] = {{"the same name", [](const std::string& path) { return path; }},
                           {"another spelling",
                            [&](const std::string& path) {
                              return dir / ("./" + std::filesystem::path(path).filename().string());
                            }},
                           {"a symbolic link",
                            [&](const std::string& path) {
                              const std::string link = dir / "link";
                              std::filesystem::remove(link);
                              std::filesystem::create_symlink(path, link);
                              return link;
                            }},
                           {"a hard link", [&](const std::string& path) {
                              const std::string link = dir / "hard";
                              std::filesystem::remove(link);
                              std::filesystem::create_hard_link(path, link);
                              return link;
                            }}};
  const Samples far = TestSignal(8000 * 30);
  FarEnd(2).Send(far);
  FarEnd(1).Send(far);
  for (const Alias& alias : aliases) {
    SCOPED_TRACE(alias.what);

    // Another port records the file: the refused call leaves that recording whole.
    const std::string recorded = dir / "recorded.wav";
    ASSERT_EQ(ctrl->RecordFile(1, recorded, ""), 0);
    Run(500ms);
    EXPECT_EQ(ctrl->RecordFile(2, alias.name(recorded), ""), 1);
    EXPECT_FALSE(ctrl->IsRecording(2));
    Run(500ms);
    ASSERT_EQ(ctrl->StopRecordFile(1), 0);
    Bytes file = ReadAll(recorded);
    EXPECT_EQ(file.size(), 46u + 8000);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 46),
              RecordingHeaderImage(static_cast<std::uint32_t>(file.size() - 46), ffWave));

    // Another port, or the port itself, plays the file: it is not emptied under the play, which
    // plays to its end.
    const Bytes sound = MuLawSound(8000);
    const std::string played = File("played.sig", SigFile(sound));
    for (const int player : {1, 2}) {
      SCOPED_TRACE(player);
      FarEnd(player).TakeReceived();
      ASSERT_EQ(ctrl->PlayFile(player, played, "", 0), 0);
      Run(200ms);
      EXPECT_EQ(ctrl->RecordFile(2, alias.name(played), ""), 1);
      EXPECT_EQ(ReadAll(played), SigFile(sound));
      ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStop(" + std::to_string(player) + ",0)"); }));
      EXPECT_EQ(FarEnd(player).TakeReceived(), Concat(Expand(sound), Silence(20 * 16)));
      // Once the play has closed it, the file is free for a recording.
      ASSERT_EQ(ctrl->RecordFile(2, alias.name(played), ""), 0);
      Run(100ms);
      ASSERT_EQ(ctrl->StopRecordFile(2), 0);
      EXPECT_EQ(ReadAll(played).size(), 46u + 800);
      WriteAll(played, SigFile(sound));
    }
    const Lines events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnRecordStart(2)"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnRecordStop(2,0)"), 2);
  }
}

TEST_F(VoiceFilesTest, ARecordFormatOutsideTheFourRefusesTheRecording) {
  // FileFormat takes any value and gives it to every port; a recording cannot be written in
  // any but the four formats, so RecordFile refuses it as an argument out of range, creating
  // nothing, and a play goes on with what the file's name and header say.
  for (const std::int16_t format : {-1, 4, 7, 32767, -32768}) {
    SCOPED_TRACE(format);
    ctrl->SetFileFormat(format);
    EXPECT_EQ(ctrl->GetFileFormat(), format);
    const std::string path = dir / "odd.wav";
    EXPECT_EQ(ctrl->RecordFile(1, path, ""), 1);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(ctrl->IsRecording(1));
    EXPECT_EQ(ctrl->SetRecordFormat(1, ffSig), 0);
    ASSERT_EQ(ctrl->RecordFile(1, path, ""), 0);
    Run(100ms);
    ASSERT_EQ(ctrl->StopRecordFile(1), 0);
    EXPECT_EQ(ReadAll(path).size(), 46u + 800);
    std::filesystem::remove(path);
  }
  // The value lives with the library, past this control.
  ctrl->SetFileFormat(ffWave);
  Run(50ms);
  const Lines events = Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "OnRecordStart(1)"), 5);
}

// A name with a NUL in it names no file: the system would read it up to the NUL and reach
// another file than the one named. Every method that takes a file name refuses it as a file it
// cannot open, and nothing is made under the name cut at the NUL.
TEST_F(VoiceFilesTest, ANameWithANulInItIsRefusedAsAFileThatCannotBeOpened) {
  using namespace std::string_literals;
  const std::string sig = File("1.sig", SigFile(MuLawSound(800)));
  const std::string wav = File("1.wav", PcmWavFile(TestSignal(1600)));
  const Bytes wavBefore = ReadAll(wav);

  EXPECT_EQ(ctrl->PlayFile(1, wav + "\0junk"s, "", 0), -1);
  EXPECT_EQ(ctrl->PlayFile(1, sig + "\0.wav"s, "", 0), -1);
  EXPECT_EQ(ctrl->RecordFile(1, dir / "a.wav" + "\0.sig"s, ""), 1);
  EXPECT_FALSE(Exists(dir / "a.wav"));
  EXPECT_EQ(ctrl->RecordFile(1, wav + "\0.sig"s, ""), 1);
  EXPECT_EQ(ReadAll(wav), wavBefore);

  const struct {
    const char* name;
    std::function<int16_t(const std::string&, const std::string&)> convert;
  } conversions[] = {
      {"Sig2Wave", [&](auto& from, auto& to) { return ctrl->Sig2Wave(from, to, 1.0); }},
      {"Wave2Sig", [&](auto& from, auto& to) { return ctrl->Wave2Sig(from, to); }},
      {"WaveToGsm", [&](auto& from, auto& to) { return ctrl->WaveToGsm(from, to); }},
      {"GsmToWave", [&](auto& from, auto& to) { return ctrl->GsmToWave(from, to); }},
  };
  for (const auto& c : conversions) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "out.bin";
    EXPECT_EQ(c.convert(wav + "\0x"s, out), 1);
    EXPECT_EQ(c.convert(sig + "\0x"s, out), 1);
    EXPECT_FALSE(Exists(out));
    EXPECT_EQ(c.convert(wav, out + "\0.wav"s), 2);
    EXPECT_FALSE(Exists(out));
    EXPECT_EQ(c.convert(sig, wav + "\0.wav"s), 2);
    EXPECT_EQ(ReadAll(wav), wavBefore);
  }
  Run(200ms);
  EXPECT_EQ(Events(), Lines{});
  EXPECT_FALSE(ctrl->IsPlaying(1));
  EXPECT_FALSE(ctrl->IsRecording(1));
}

// A recording the disk refuses from its first bytes leaves no file of its own; a file that was
// there before is not removed.
TEST_F(VoiceFilesTest, ARecordingTheDiskRefusesLeavesNoFileOfItsOwn) {
  const std::string earlier = File("earlier.wav", Bytes(100, 7));
  const std::string fresh = dir / "fresh.wav";
  for (const std::int16_t format : {ffWave, ffSig, ffWavePCM, ffGsm610}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(ctrl->SetRecordFormat(1, format), 0);
    FileSizeLimit disk(0);
    EXPECT_EQ(ctrl->RecordFile(1, fresh, ""), 1);
    EXPECT_FALSE(Exists(fresh));
    EXPECT_EQ(ctrl->RecordFile(1, earlier, ""), 1);
    EXPECT_TRUE(Exists(earlier));
    EXPECT_FALSE(ctrl->IsRecording(1));
  }
  Run(200ms);
  EXPECT_EQ(Events(), Lines{});
}

}  // namespace
}  // namespace tellan::test
