// The conversions are methods of a control that need no started library: the player uses them
// on a control it never starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {
namespace {

namespace fs = std::filesystem;

class ConversionMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tellan-conv-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteLinearWave(const char* name, int samples) {
    const auto header = MakeWaveHeader(WaveSamples::kLinear, static_cast<uint32_t>(samples * 2));
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (int i = 0; i < samples; ++i) {
      const int16_t s = static_cast<int16_t>(8000 * std::sin(i * 0.3));
      out.write(reinterpret_cast<const char*>(&s), 2);
    }
    return (dir_ / name).string();
  }
  int16_t Call(DISPID id, std::vector<Variant> args) {
    InvokeResult r = ctrl_.Invoke(id, InvokeKind::Method, args);
    EXPECT_TRUE(r.ok()) << r.ErrorText();
    return r.value.I2();
  }

  fs::path dir_;
  CTellanLib200Ctrl ctrl_{ControlEnvironment::Simulated()};
};

TEST_F(ConversionMethods, RoundTripsByDispidWithoutAStartedLibrary) {
  const std::string wav = WriteLinearWave("in.wav", 1600);
  const std::string gsm = (dir_ / "out.gsm").string();
  const std::string back = (dir_ / "back.wav").string();
  const std::string sig = (dir_ / "out.sig").string();
  const std::string sigBack = (dir_ / "sig.wav").string();
  EXPECT_EQ(Call(104, {Variant(wav), Variant(gsm)}), 0);                 // WaveToGsm
  EXPECT_EQ(fs::file_size(gsm), 302u + 10 * 33);
  EXPECT_EQ(Call(105, {Variant(gsm), Variant(back)}), 0);                // GsmToWave
  EXPECT_EQ(fs::file_size(back), 58u + 1600 * 2);
  EXPECT_EQ(Call(36, {Variant(wav), Variant(sig)}), 0);                  // Wave2Sig
  EXPECT_EQ(Call(35, {Variant(sig), Variant(sigBack), Variant(1.0)}), 0);  // Sig2Wave
  EXPECT_FALSE(ctrl_.Started());
}

TEST_F(ConversionMethods, AMissingSourceGivesItsCode) {
  const std::string missing = (dir_ / "missing.wav").string();
  const std::string out = (dir_ / "x").string();
  EXPECT_EQ(Call(104, {Variant(missing), Variant(out)}), 1);
  EXPECT_EQ(Call(105, {Variant(missing), Variant(out)}), 1);
  EXPECT_NE(Call(36, {Variant(missing), Variant(out)}), 0);
  EXPECT_NE(Call(35, {Variant(missing), Variant(out), Variant(1.0)}), 0);
}

}  // namespace
}  // namespace tellan
