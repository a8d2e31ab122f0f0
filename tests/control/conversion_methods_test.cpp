// The conversions are methods of a control that need no started library: the player uses them
// on a control it never starts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tests/common/scratch_folder.h"

namespace tellan {
namespace {

namespace fs = std::filesystem;

// Drives the four conversion methods of a control that is never started, through Invoke with a
// DISPID as an automation client would. Each test has its own scratch folder and control.
// WriteLinearWave makes the source file, Call passes the paths and hands back the method's 16-bit
// result code, and the tests then look at the code and at the files left on disk.
class ConversionMethods : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::IsPrivateFolder(dir_)); }

  // The header is given samples * 2 data bytes, so the loop must write exactly that many 16-bit
  // samples. The sine peaks at 8000, well inside the int16_t range.
  std::string WriteLinearWave(const char* name, int samples) {
    const auto header = MakeWaveHeader(WaveSamples::kLinear, static_cast<uint32_t>(samples * 2));
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    for (int i = 0; i < samples; ++i) {
      const int16_t s = static_cast<int16_t>(8000 * std::sin(i * 0.3));
      out.write(reinterpret_cast<const char*>(&s), 2);
    }
    return (dir_ / name).string();
  }
  int16_t Call(DISPID id, std::vector<Variant> args) {
    InvokeResult r = ctrl_.Invoke(id, InvokeKind::kMethod, args);
    EXPECT_TRUE(r.ok()) << r.ErrorText();
    return r.value.I2();
  }

  test::ScratchFolder scratch_{"tellan-conv"};
  // A reference into scratch_, so scratch_ must stay declared above it to be built first.
  const fs::path& dir_ = scratch_.path();
  CTellanLib200Ctrl ctrl_{ControlEnvironment::Simulated()};
};

TEST_F(ConversionMethods, RoundTripsByDispidWithoutAStartedLibrary) {
  const std::string wav = WriteLinearWave("in.wav", 1600);
  const std::string gsm = (dir_ / "out.gsm").string();
  const std::string back = (dir_ / "back.wav").string();
  const std::string sig = (dir_ / "out.sig").string();
  const std::string sigBack = (dir_ / "sig.wav").string();
  EXPECT_EQ(Call(104, {Variant(wav), Variant(gsm)}), 0);  // WaveToGsm
  // A GSM frame holds 160 samples in 33 bytes, so 1600 samples make 10 frames and the file is 302
  // + 330 = 632 bytes.
  EXPECT_EQ(fs::file_size(gsm), 302u + 10 * 33);
  EXPECT_EQ(Call(105, {Variant(gsm), Variant(back)}), 0);  // GsmToWave
  // 1600 is a whole number of frames, so the same count comes back as 16-bit samples: 58 + 3200 =
  // 3258 bytes.
  EXPECT_EQ(fs::file_size(back), 58u + 1600 * 2);
  EXPECT_EQ(Call(36, {Variant(wav), Variant(sig)}), 0);                    // Wave2Sig
  // Reads the file the call before wrote, so the order of the two matters. Sig2Wave alone takes a
  // third argument.
  EXPECT_EQ(Call(35, {Variant(sig), Variant(sigBack), Variant(1.0)}), 0);  // Sig2Wave
  EXPECT_FALSE(ctrl_.Started());
}

TEST_F(ConversionMethods, AMissingSourceGivesItsCode) {
  const std::string missing = (dir_ / "missing.wav").string();
  const std::string out = (dir_ / "x").string();
  EXPECT_EQ(Call(104, {Variant(missing), Variant(out)}), 1);
  EXPECT_EQ(Call(105, {Variant(missing), Variant(out)}), 1);
  // Only a nonzero code is required of these two, while the GSM conversions must answer exactly 1.
  EXPECT_NE(Call(36, {Variant(missing), Variant(out)}), 0);
  EXPECT_NE(Call(35, {Variant(missing), Variant(out), Variant(1.0)}), 0);
}

// The methods take regular files only: a device that never ends, a FIFO nobody writes to and a
// folder are refused at once (code 1 as sources, 2 as destinations).
TEST_F(ConversionMethods, SpecialFilesAreRefusedAtOnce) {
  const std::string fifo = (dir_ / "fifo").string();
  // Opening a FIFO normally blocks until the other end is opened, so a method that opened the path
  // before checking its kind would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string wav = WriteLinearWave("in.wav", 800);
  const std::string out = (dir_ / "out").string();
  for (const char* method : {"Sig2Wave", "Wave2Sig", "WaveToGsm", "GsmToWave"}) {
    DISPID id = 0;
    // Looks the id up by name, so one loop body serves all four methods.
    ASSERT_EQ(ctrl_.GetIDsOfNames(method, id), S_OK);
    const bool gain = std::string(method) == "Sig2Wave";
    const auto call = [&](const std::string& source, const std::string& destination) {
      std::vector<Variant> args;
      args.emplace_back(source);
      args.emplace_back(destination);
      if (gain) args.emplace_back(1.0);
      return Call(id, std::move(args));
    };
    for (const std::string& special : {std::string("/dev/zero"), fifo, dir_.string()}) {
      SCOPED_TRACE(std::string(method) + " " + special);
      EXPECT_EQ(call(special, out), 1);
      // The source must be refused before the destination is created. As no call in the loop may
      // leave this file behind, the check stays meaningful on each pass.
      EXPECT_FALSE(fs::exists(out));
      // The source is a linear wave even for GsmToWave and Sig2Wave, so the code for the
      // destination has to win over whatever they would say of the source's content.
      EXPECT_EQ(call(wav, special), 2);
    }
  }
}

}  // namespace
}  // namespace tellan
