// Kernel plug-in messages 4 to 12 (conferences and echo cancellation), through the kit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan::sim {
namespace {

// Runs against a world with no boards at all, since these messages touch only the plug-in's own
// state. Each test gets a fresh world, so conference handles start again from 1.
class ConferenceMessages : public ::testing::Test {
 protected:
  // The open fills in plugin_.handle, which every later call has to carry.
  void SetUp() override {
    kit_ = std::make_unique<SimDriverKit>(world_);
    lib_ = kit_->OpenDevice(kKitDeviceName);
    plugin_.driverName = "KPTLIB";
    kit_->KernelPlugInOpen(lib_, plugin_);
  }
  void TearDown() override { kit_->CloseDevice(lib_); }

  // The library zeroes the record before every call and returns the result.
  std::uint32_t Call(std::uint32_t message, std::uint32_t data) {
    KernelPlugInCallRecord call{plugin_.handle, message, data, nullptr, 0};
    kit_->KernelPlugInCall(lib_, call);
    return call.result;
  }
  // Packs the conference into the upper 16 bits and the port into the lower: conference 2, port 3
  // is 0x20003.
  static std::uint32_t HandlePort(std::uint32_t handle, std::uint32_t port) {
    return handle * 65536 + port;
  }

  std::shared_ptr<SimWorld> world_ = std::make_shared<SimWorld>(Installation{});
  std::unique_ptr<SimDriverKit> kit_;
  KitHandle lib_ = 0;
  KernelPlugInRecord plugin_;
};

TEST_F(ConferenceMessages, FollowTheCardSidesResults) {
  struct Step {
    const char* what;
    std::uint32_t message;
    std::uint32_t data;
    std::uint32_t result;
  };
  // The steps build on each other and cannot be reordered. Refused creates use up no handle, so
  // the 40-port conference gets 2. Port 3 is busy for conference 2 because it already sits in
  // conference 1, and port 5 finds conference 1 full with ports 3 and 40.
  const std::vector<Step> script = {
      {"create for 2 ports", 4, 2, 1},
      {"create for 1 port is refused", 4, 1, 0},
      {"create for 41 ports is refused", 4, 41, 0},
      {"create for 40 ports", 4, 40, 2},
      {"add port 3", 6, HandlePort(1, 3), kConferenceOk},
      {"add port 3 again", 6, HandlePort(2, 3), kConferencePortBusy},
      {"add to no conference", 6, HandlePort(9, 4), kConferenceUnknown},
      {"add port 0", 6, HandlePort(1, 0), kConferenceBadPort},
      {"add port 41", 6, HandlePort(1, 41), kConferenceBadPort},
      {"add port 40", 6, HandlePort(1, 40), kConferenceOk},
      {"third port in a 2-port conference", 6, HandlePort(1, 5), kConferenceFull},
      {"handle of port 3", 8, 3, 1},
      {"handle of a port in none", 8, 5, 0},
      {"enable port 3", 9, 3, kConferenceOk},
      {"enable a port in none", 9, 5, kConferenceNotMember},
      {"disable port 40", 10, 40, kConferenceOk},
      {"remove port 3 from the wrong conference", 7, HandlePort(2, 3), kConferenceNotMember},
      {"remove port 3", 7, HandlePort(1, 3), kConferenceOk},
      {"handle of port 3 after removal", 8, 3, 0},
      {"delete conference 1 with port 40 in it", 5, 1, kConferenceOk},
      {"delete it again", 5, 1, kConferenceUnknown},
      {"the freed handle is reused", 4, 3, 1},
      {"echo cancellation on", 12, 0, 0},
      {"unknown message", 99, 0, kMsgNotUnderstood},
  };
  for (const Step& s : script) {
    EXPECT_EQ(Call(s.message, s.data), s.result) << s.what;
  }
  // Holds a copy of the state, so the last expectation asks the world again after message 11 has
  // turned echo cancellation off.
  const PlugInState state = *world_->PlugIn();
  EXPECT_TRUE(state.echoCancel);
  // Left over are the reused handle 1, created for 3 ports, and handle 2 for 40. No port mixes:
  // port 3 was removed and port 40 was disabled before its conference was deleted.
  ASSERT_EQ(state.conferences.size(), 2u);
  EXPECT_EQ(state.conferences[0].handle, 1u);
  EXPECT_EQ(state.conferences[1].maxPorts, 40u);
  EXPECT_TRUE(state.mixingPorts.empty());
  EXPECT_EQ(Call(11, 0), 0u);
  EXPECT_FALSE(world_->PlugIn()->echoCancel);
}

// Joining (message 6) and enabling (message 9) are separate steps. Removing a port ends its
// mixing, and deleting the conference does so for the ports still in it; port 2 then belongs to
// none.
TEST_F(ConferenceMessages, EnabledPortsMixUntilTheyLeave) {
  const std::uint32_t h = Call(4, 3);
  Call(6, HandlePort(h, 1));
  Call(6, HandlePort(h, 2));
  Call(9, 1);
  Call(9, 2);
  EXPECT_EQ(world_->PlugIn()->mixingPorts, (std::vector<std::uint32_t>{1, 2}));
  Call(7, HandlePort(h, 1));
  EXPECT_EQ(world_->PlugIn()->mixingPorts, (std::vector<std::uint32_t>{2}));
  Call(5, h);
  EXPECT_TRUE(world_->PlugIn()->mixingPorts.empty());
  EXPECT_EQ(Call(8, 2), 0u);
}

// Handles are given out in rising order from 1, and a create with none left returns 0, the same
// answer as for a bad port count.
TEST_F(ConferenceMessages, HandlesRunOutAfterTwenty) {
  for (std::uint32_t i = 1; i <= kMaxConferences; ++i) EXPECT_EQ(Call(4, 2), i);
  EXPECT_EQ(Call(4, 2), 0u);
}

TEST_F(ConferenceMessages, ACallTheKitRefusesLeavesTheZeroedResult) {
  // Closes through a copy, so that plugin_ keeps the old handle whatever the close writes into its
  // record.
  KernelPlugInRecord closed = plugin_;
  kit_->KernelPlugInClose(lib_, closed);
  KernelPlugInCallRecord call{plugin_.handle, 4, 2, nullptr, 0};
  EXPECT_EQ(kit_->KernelPlugInCall(lib_, call), KitStatus::kInvalidHandle);
  EXPECT_EQ(call.result, 0u);
}

}  // namespace
}  // namespace tellan::sim
