/*
 * Checks `TQZ_ConnectionModel`, which turns the connection dialog's fields into the library's open
 * string and the text shown to the user. Each connection type builds its string from its own
 * fields only: type 1 from the device name, type 2 from the address and data port, types 3 and 6
 * from the server text, and the recording type from the file and replay options. The model reads
 * and writes its keys in a `TZVSettings` and fills the device list through the device API. That
 * last step is checked with a strict mock, and its log output goes to a temporary file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/QZ_ConnectionModel.h"
#include "tests/device/MockDeviceApi.h"
#include "diagnostics/LogUnit.h"
#include "base/ZV_Settings.h"
#include "tests/support/TestSupport.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;

// Fields with only the type set, so each test fills in just the fields it cares about.
TQZ_ConnectionFields Fields(int type)
{
    TQZ_ConnectionFields f;
    f.ConnectionType = type;
    return f;
}

struct TOpenCase {
    int Type;
    const char* DeviceName;
    const char* RemoteIP;
    const char* DataPort;
    const char* ServerText;
    int UserId;
    const char* OpenString;
    const char* ConnectionText;
};

class OpenStringTest : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(OpenStringTest, OpenStringAndConnectionText)
{
    const TOpenCase& c = GetParam();
    TQZ_ConnectionFields f = Fields(c.Type);
    f.DeviceName = c.DeviceName;
    // Type 1 tells an empty device list from an unmade choice, so this flag follows the name for
    // the table below.
    f.DeviceListEmpty = f.DeviceName.empty();
    f.RemoteIP = c.RemoteIP;
    f.LocalDataPort = c.DataPort;
    f.RemoteServerText = c.ServerText;
    f.UserIdIndex = c.UserId;
    EXPECT_EQ(TQZ_ConnectionModel::OpenString(f), c.OpenString);
    EXPECT_EQ(TQZ_ConnectionModel::ConnectionText(f), c.ConnectionText);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, OpenStringTest,
    ::testing::Values(
        TOpenCase{1, "ZVM-SIM-1", "", "", "", 0, "ZVM-SIM-1", "ZVM-SIM-1"},
        TOpenCase{1, "ZVM-SIM-1", "", "", "", 4, "ZVM-SIM-1 USERID=4", "ZVM-SIM-1"},
        TOpenCase{1, "", "", "", "", 0, "", "No local Orvane device found"},
        TOpenCase{2, "", "192.0.2.7", "9999", "", 0, "192.0.2.7:9999", "192.0.2.7:9999"},
        TOpenCase{2, "", "192.0.2.7", "", "", 0, "192.0.2.7", "192.0.2.7"},
        TOpenCase{2, "", "192.0.2.7", "9999", "", 1, "192.0.2.7:9999 USERID=1", "192.0.2.7:9999"},
        TOpenCase{2, "", "", "9999", "", 0, "", "RemoteDevice"},
        TOpenCase{3, "", "", "", "192.0.2.7", 0, "SERVER:192.0.2.7", "SERVER:192.0.2.7"},
        TOpenCase{3, "", "", "", "10.0.0.5:5000", 2, "SERVER:10.0.0.5:5000 USERID=2", "SERVER:10.0.0.5:5000"},
        TOpenCase{3, "", "", "", "", 0, "", "RemoteRpcServer"},
        TOpenCase{6, "", "", "", "192.0.2.7:8081", 0, "TCP:192.0.2.7:8081", "TCP:192.0.2.7:8081"},
        TOpenCase{6, "", "", "", "192.0.2.7:8081", 3, "TCP:192.0.2.7:8081 USERID=3", "TCP:192.0.2.7:8081"},
        TOpenCase{6, "", "", "", "", 0, "", "RemoteTcpServer"},
        // The user ID is appended even when there is nothing to open.
        TOpenCase{6, "", "", "", "", 3, " USERID=3", "RemoteTcpServer"},
        TOpenCase{3, "", "", "", "", -1, "", "RemoteRpcServer"}));

TEST(ConnectionModelTest, LocalDeviceTextTellsEmptyListFromNoChoice)
{
    TQZ_ConnectionFields f = Fields(1);
    // The list has entries but no name is chosen, which gives the `selected` message instead of
    // the `found` one.
    f.DeviceListEmpty = false;
    EXPECT_EQ(TQZ_ConnectionModel::ConnectionText(f), "No local Orvane device selected");
}

TEST(ConnectionModelTest, StoredDisabledOrUnknownTypesReadBackAsLocalDevice)
{
    // Stored types 0, 5, 9 and -3 load as 1, and `Load` also writes 1 back to the store.
    for (int stored : {0, 5, 9, -3}) {
        TZVSettings settings;
        settings.WriteInteger("ConnectionType", stored);
        TQZ_ConnectionModel model(settings);
        EXPECT_EQ(model.Load().ConnectionType, 1) << stored;
        EXPECT_EQ(settings.ReadInteger("ConnectionType", -1), 1) << stored;
    }
    for (int stored : {1, 2, 3, 4, 6}) {
        TZVSettings settings;
        settings.WriteInteger("ConnectionType", stored);
        TQZ_ConnectionModel model(settings);
        EXPECT_EQ(model.Load().ConnectionType, stored);
    }
}

TEST(ConnectionModelTest, EachTypeUsesOnlyTheFieldsItsOpenStringIsBuiltFrom)
{
    using F = TQZ_ConnectionField;
    struct TCase {
        int Type;
        bool RemoteIP, LocalDataPort, RemoteServer;
    };
    // Type 4 uses none of the three fields, like type 1.
    for (const TCase& c :
         {TCase{1, false, false, false}, TCase{2, true, true, false}, TCase{3, false, false, true},
          TCase{4, false, false, false}, TCase{6, false, false, true}}) {
        EXPECT_EQ(TQZ_ConnectionModel::TypeUsesField(c.Type, F::RemoteIP), c.RemoteIP) << c.Type;
        EXPECT_EQ(TQZ_ConnectionModel::TypeUsesField(c.Type, F::LocalDataPort), c.LocalDataPort) << c.Type;
        EXPECT_EQ(TQZ_ConnectionModel::TypeUsesField(c.Type, F::RemoteServer), c.RemoteServer) << c.Type;
    }
}

TEST(ConnectionModelTest, FirstRunAddsEveryKeyWithItsDefault)
{
    TZVSettings settings;
    TQZ_ConnectionModel model(settings);
    // On a first run, `Load` on an empty store gives type 1, an empty port, colour 0 and no local
    // RPC server.
    const TQZ_StoredConnection s = model.Load();
    EXPECT_EQ(s.ConnectionType, 1);
    EXPECT_EQ(s.Port, "");
    EXPECT_EQ(s.Colour, 0u);
    EXPECT_FALSE(s.RunLocalRpcServer);
    for (const char* key : {"Port", "UserID", "PortColor", "RunLocalRpcServer", "LocalRpcServerPort",
                            "RunLocalTcpServer", "LocalTcpServerPort", "RemoteIP", "LocalDataPort",
                            "RemoteServerIP", "RemoteServerPort", "ConnectionType"})
        EXPECT_NE(settings.ReadString(key, "<missing>"), "<missing>") << key;
}

// The recording's open string: the path as chosen (blanks and all), then the
// library's pace and loop options and the user ID.
TEST(ConnectionModelTest, RecordingOpenStringCarriesPaceAndLoop)
{
    const struct {
        const char* File;
        bool Fast, Loop;
        int UserId;
        const char* Open;
        const char* Text;
    } cases[] = {
        {"/data/day1.txt", false, false, 0, "FILE:/data/day1.txt", "FILE:/data/day1.txt"},
        {"/data/day1.txt", true, false, 0, "FILE:/data/day1.txt pace=max", "FILE:/data/day1.txt"},
        {"/data/my runs/day 1.txt", true, true, 2, "FILE:/data/my runs/day 1.txt pace=max loop=on USERID=2",
         "FILE:/data/my runs/day 1.txt"},
        {"/data/day1.txt", false, true, 0, "FILE:/data/day1.txt loop=on", "FILE:/data/day1.txt"},
        {"", true, true, 0, "", "No recording chosen"},
    };
    for (const auto& c : cases) {
        TQZ_ConnectionFields f = Fields(TQZ_ConnectionModel::RecordingType);
        f.RecordingFile = c.File;
        f.ReplayAsFastAsPossible = c.Fast;
        f.ReplayLoop = c.Loop;
        f.UserIdIndex = c.UserId;
        f.DeviceName = "ZVM-SIM-1"; // other types' fields play no part
        f.RemoteServerText = "192.0.2.7";
        EXPECT_EQ(TQZ_ConnectionModel::OpenString(f), c.Open) << c.File;
        EXPECT_EQ(TQZ_ConnectionModel::ConnectionText(f), c.Text) << c.File;
    }
}

TEST(ConnectionModelTest, RecordingChoiceIsStoredOnOkAndReadAtCreation)
{
    TZVSettings settings;
    TQZ_ConnectionModel model(settings);
    const TQZ_StoredConnection first = model.Load();
    EXPECT_EQ(first.LocalFilename, "");
    EXPECT_FALSE(first.FileLoop);
    EXPECT_FALSE(first.FileAsFastAsPossible);
    TQZ_OkValues ok;
    ok.LocalFilename = "/data/my runs/day 1.txt";
    ok.FileLoop = true;
    ok.FileAsFastAsPossible = true;
    // `StoreOk` writes the pace as the word `max` or `realtime`, not as a bool.
    model.StoreOk(ok);
    EXPECT_EQ(settings.ReadString("FilePace", ""), "max");
    // A fresh model over the same store shows that the values come from the settings, not from the
    // first model's memory.
    const TQZ_StoredConnection again = TQZ_ConnectionModel(settings).Load();
    EXPECT_EQ(again.LocalFilename, ok.LocalFilename);
    EXPECT_TRUE(again.FileLoop);
    EXPECT_TRUE(again.FileAsFastAsPossible);
    ok.FileAsFastAsPossible = false;
    model.StoreOk(ok);
    EXPECT_EQ(settings.ReadString("FilePace", ""), "realtime");
    EXPECT_FALSE(TQZ_ConnectionModel(settings).Load().FileAsFastAsPossible);
}

TEST(ConnectionModelTest, RecordingProblemNamesWhatIsWrongWithTheFile)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("day 1.txt");
    zvtest::WriteFile(file, "0900;+000000000000.000000000000\n");
    // An existing file passes with an empty message; an empty path, a missing file and a folder
    // each get their own message.
    EXPECT_EQ(TQZ_ConnectionModel::RecordingProblem(file), "");
    EXPECT_EQ(TQZ_ConnectionModel::RecordingProblem(""), "Choose the recording to replay (Browse).");
    EXPECT_EQ(TQZ_ConnectionModel::RecordingProblem(dir.File("gone.txt")),
              "The recording " + dir.File("gone.txt") + " does not exist.");
    EXPECT_EQ(TQZ_ConnectionModel::RecordingProblem(dir.Path().string()),
              dir.Path().string() + " is a folder, not a recording.");
}

TEST(ConnectionModelTest, PortColorKeepsRedInTheLowByte)
{
    TZVSettings settings;
    settings.WriteInteger("PortColor", 0x0000FF); // red
    TQZ_ConnectionModel model(settings);
    // The stored colour and the loaded colour have their low and high bytes swapped: 0x0000FF
    // loads as 0xFF0000.
    EXPECT_EQ(model.Load().Colour, 0xFF0000u);
    TQZ_OkValues ok;
    ok.Colour = 0x000080; // navy
    ok.Port = "ZVM-SIM-2";
    ok.UserID = 2;
    model.StoreOk(ok);
    // The same swap on storing: navy 0x000080 is stored as 0x800000.
    EXPECT_EQ(settings.ReadInteger("PortColor", 0), 0x800000);
    EXPECT_EQ(settings.ReadString("Port", ""), "ZVM-SIM-2");
    EXPECT_EQ(settings.ReadInteger("UserID", 0), 2);
}

TEST(ConnectionModelTest, RemoteServerParsesShowsAndStores)
{
    TZVSettings settings;
    TQZ_ConnectionModel model(settings);
    ASSERT_TRUE(model.ParseRemoteServer("192.0.2.7:8081"));
    EXPECT_EQ(model.RemoteServerIP(), "192.0.2.7");
    EXPECT_EQ(model.RemoteServerPort(), "8081");
    EXPECT_EQ(model.ShowRemoteServer(), "192.0.2.7:8081");
    // A refused text keeps the last accepted address.
    EXPECT_FALSE(model.ParseRemoteServer("192.0.2.7:"));
    EXPECT_FALSE(model.ParseRemoteServer(""));
    EXPECT_EQ(model.ShowRemoteServer(), "192.0.2.7:8081");
    ASSERT_TRUE(model.ParseRemoteServer("10.0.0.5"));
    EXPECT_EQ(model.ShowRemoteServer(), "10.0.0.5");
    // An address without a port stores an empty `RemoteServerPort`, so no earlier port survives.
    model.StoreRemoteServer();
    EXPECT_EQ(settings.ReadString("RemoteServerIP", "x"), "10.0.0.5");
    EXPECT_EQ(settings.ReadString("RemoteServerPort", "x"), "");
}

TEST(ConnectionModelTest, SplitTrimsBlanksAndControlCharactersAndKeepsEmptyPieces)
{
    EXPECT_EQ(TQZ_ConnectionModel::SplitDeviceList("A,B, C"), (std::vector<std::string>{"A", "B", "C"}));
    // Tabs, CR and LF are trimmed from both ends of each piece, and the empty piece between two
    // commas is kept.
    EXPECT_EQ(TQZ_ConnectionModel::SplitDeviceList("\tA\r\n,,B "), (std::vector<std::string>{"A", "", "B"}));
    EXPECT_EQ(TQZ_ConnectionModel::SplitDeviceList("ZVM-SIM-1"), (std::vector<std::string>{"ZVM-SIM-1"}));
    // Bytes above 0x7F are part of a name, not blanks.
    EXPECT_EQ(TQZ_ConnectionModel::SplitDeviceList("Z\xFC"), (std::vector<std::string>{"Z\xFC"}));
}

class DeviceListTest : public ::testing::Test {
protected:
    // The logger is process-wide, so it is pointed at this test's file in `SetUp` and detached in
    // `TearDown` before the folder goes away.
    void SetUp() override { Logger.SetFileName(logFile_); }
    void TearDown() override { Logger.SetFileName(""); }
    std::string LogText() const { return zvtest::ReadFile(logFile_); }

    zvtest::TempDir dir_;
    // Initialised from `dir_`, which works only because `dir_` is declared earlier and so
    // constructed first.
    std::string logFile_ = dir_.File("debug.txt");
    TZVSettings settings_;
    // The strict mock makes any API call that a test did not expect fail that test.
    TQZ_ConnectionModel model_{settings_};
    ::testing::StrictMock<MockDeviceApi> api_;
};

TEST_F(DeviceListTest, SavedNamePreselectsItsEntry)
{
    settings_.WriteString("Port", "ZVM-SIM-2");
    EXPECT_CALL(api_, EnumerateDevices(_))
        .WillOnce(DoAll(SetArgReferee<0>("ZVM-SIM-1, ZVM-SIM-2,ZVM-SIM-3"), Return(0)));
    // The saved `Port` name `ZVM-SIM-2` is the second entry after splitting, so `Selected` is 1.
    const TQZ_DeviceList list = model_.FillDeviceList(api_);
    EXPECT_EQ(list.Names, (std::vector<std::string>{"ZVM-SIM-1", "ZVM-SIM-2", "ZVM-SIM-3"}));
    EXPECT_EQ(list.Selected, 1);
    EXPECT_TRUE(list.FailureText.empty());
}

TEST_F(DeviceListTest, UnknownSavedNameSelectsNothing)
{
    // The saved name differs from the listed name only in case, and still nothing is selected, so
    // this match is case-sensitive.
    settings_.WriteString("Port", "zvm-sim-2");
    EXPECT_CALL(api_, EnumerateDevices(_)).WillOnce(DoAll(SetArgReferee<0>("ZVM-SIM-2"), Return(0)));
    EXPECT_EQ(model_.FillDeviceList(api_).Selected, -1);
}

TEST_F(DeviceListTest, FailedEnumerationIsReportedAndLogged)
{
    // Any return other than 0 counts as failure, and the model then asks the API for its error
    // text.
    EXPECT_CALL(api_, EnumerateDevices(_)).WillOnce(Return(5));
    EXPECT_CALL(api_, EnumerateDevicesErrorMsg()).WillOnce(Return("no bus"));
    const TQZ_DeviceList list = model_.FillDeviceList(api_);
    EXPECT_EQ(list.FailureText, "Enumerate Devices failed: no bus");
    EXPECT_TRUE(list.Names.empty());
    const std::string log = LogText();
    // Two lines are logged: the failure with the library's text, then a line saying that no
    // devices were found.
    EXPECT_NE(log.find("ERROR: FillComboPortList.Enumerate Devices failed: no bus"), std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: FillComboPortList: No Orvane Devices found!"), std::string::npos) << log;
}

} // namespace

TEST(OpenedDeviceTextTest, NamesTheOpenDeviceAndItsKind)
{
    const struct {
        const char* Open;
        const char* Text;
    } cases[] = {
        {"", "ZVM-SIM-1, simulated (demonstration)"},
        {"ZVM-SIM-2 USERID=4", "ZVM-SIM-2, simulated"},
        {"ZQ-4711", "ZQ-4711, local counter"},
        {"FILE:/data/run/day1.txt loop=on pace=max", "day1.txt, replay"},
        {"FILE:/data/my runs/day 1.txt pace=max loop=on USERID=2", "day 1.txt, replay"},
        {"FILE:/data/my runs/day 1.txt USER ID=2", "day 1.txt, replay"},
        {"file:C:\\runs\\day2.bin", "day2.bin, replay"},
        {"TCP:192.0.2.7:4001", "192.0.2.7:4001, watch-only TCP server"},
        {"SERVER:192.0.2.7:4000", "192.0.2.7:4000, RPC server"},
        {"IP:192.0.2.7:9999", "192.0.2.7:9999, network counter"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQZ_ConnectionModel::OpenedDeviceText(c.Open, "ZVM-SIM-1"), c.Text) << c.Open;
    // With no open string and no default name, a generic demonstration name takes the device's
    // place.
    EXPECT_EQ(TQZ_ConnectionModel::OpenedDeviceText("", ""),
              "demonstration counter, simulated (demonstration)");
}
