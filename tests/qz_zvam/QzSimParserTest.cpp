// The library's parsers on their own: open strings, command bytes and the
// line protocol (the same parsers the fuzz targets run).

#include "CommandParser.h"
#include "LineProtocol.h"
#include "OpenString.h"

#include <gtest/gtest.h>

using namespace qzsim;

namespace {

// Each accepted form must parse to the expected kind, target, address, port, user id and count of
// leftover options; each rejected form must fail and also leave a non-empty error text, so callers
// always have something to show.
TEST(QzSimParser, OpenStringForms)
{
    // The port is -1 where the form gives none, and options counts only what stays after the
    // target and the user id are taken out.
    struct TCase {
        const char* text;
        EConnKind kind;
        const char* target;
        const char* address;
        int port; // -1: none
        int userId;
        size_t options;
    };
    // The third case expects user id 2 and two options from "USER ID=2", so the blank form is read
    // as the user id too; "file:" lower case is accepted, a '=' inside the path is no option, and
    // a blank inside the path survives while loop=on is counted.
    const TCase cases[] = {
        {"", EConnKind::Sim, "", "", -1, 0, 0},
        {" USERID=3", EConnKind::Sim, "", "", -1, 3, 0},
        {"ZVM-SIM-2 channels=4 USER ID=2 pace=max", EConnKind::Sim, "ZVM-SIM-2", "", -1, 2, 2},
        {"FILE:/data/my run.txt loop=on", EConnKind::File, "/data/my run.txt", "", -1, 0, 1},
        {"file:/a=b.txt", EConnKind::File, "/a=b.txt", "", -1, 0, 0},
        {"192.0.2.7:9999", EConnKind::NetCounter, "", "192.0.2.7", 9999, 0, 0},
        {"IP:010.000.000.001", EConnKind::NetCounter, "", "010.000.000.001", -1, 0, 0},
        {"SERVER:10.0.0.5:5000 USERID=2", EConnKind::RpcServer, "", "10.0.0.5", 5000, 2, 0},
        {"TCP:192.0.2.7:8081", EConnKind::TcpServer, "", "192.0.2.7", 8081, 0, 0},
    };
    for (const TCase& c : cases) {
        TOpenString spec;
        std::string error;
        ASSERT_TRUE(ParseOpenString(c.text, spec, error)) << c.text << ": " << error;
        EXPECT_EQ(spec.kind, c.kind) << c.text;
        EXPECT_EQ(spec.target, c.target) << c.text;
        EXPECT_EQ(spec.addressText, c.address) << c.text;
        // Mapping an absent port to -1 makes a stray port value irrelevant when hasPort is false.
        EXPECT_EQ(spec.hasPort ? spec.port : -1, c.port) << c.text;
        EXPECT_EQ(spec.userId, c.userId) << c.text;
        EXPECT_EQ(spec.options.size(), c.options) << c.text;
    }
    // Refused: missing address, three or five parts, an empty part, a part over 255, a colon with
    // no port, a port over 65535, no address before the port, an option after a TCP target, and a
    // repeated user id.
    for (const char* bad : {"SERVER:", "TCP:10.0.0", "IP:10.0.0.1.2", "10..0.1", "SERVER:10.0.0.256",
                            "SERVER:10.0.0.1:", "TCP:10.0.0.1:65536", "SERVER::80", "TCP:10.0.0.1 ctrl=5",
                            "ZVM-SIM-1 USERID=1 USERID=2"}) {
        TOpenString spec;
        std::string error;
        EXPECT_FALSE(ParseOpenString(bad, spec, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(QzSimParser, CommandEscapesAndCommands)
{
    std::string bytes;
    std::string error;
    // The explicit length keeps the embedded zero byte, which the plain C-string constructor would
    // cut off.
    ASSERT_TRUE(UnescapeCommand(std::string("\x01\x01\x01\x02\xA9\x00\xC0", 7), bytes, error));
    EXPECT_EQ(bytes, std::string("\x00\x01\xA9", 3)); // ends at the terminator
    EXPECT_FALSE(UnescapeCommand("\x01", bytes, error));

    // Thirteen bytes must give eleven commands, so the parser consumes some bytes as arguments;
    // the last two entries show unrecognised input reported as Unknown with 0x3F rather than
    // dropped.
    const auto cmds = ParseCommands(std::string("\xA9\xC6\x5F\x3F\x0C\x3B\x0A\x0F\x80\x81\x3F\x30\x3F", 13));
    const std::vector<std::pair<ECommand, int>> expected{
        {ECommand::Interval, 9},   {ECommand::Mode, 6},        {ECommand::Scrambler, 2},
        {ECommand::Channels, 12},  {ECommand::Channels, 11},   {ECommand::ReCenter, 0},
        {ECommand::SyncEnable, 0}, {ECommand::ClearBuffer, 0}, {ECommand::Version, 0},
        {ECommand::Unknown, 0x3F}, {ECommand::Unknown, 0x3F}};
    ASSERT_EQ(cmds.size(), expected.size());
    for (size_t i = 0; i < cmds.size(); ++i) {
        EXPECT_EQ(cmds[i].kind, expected[i].first) << i;
        EXPECT_EQ(cmds[i].arg, expected[i].second) << i;
    }
}

TEST(QzSimParser, LineSplitterStopsAtEndlessLines)
{
    // Lines longer than 16 bytes are not accepted.
    TLineSplitter in(16);
    // The CRLF ending is removed, and the unfinished "PI" stays buffered until a later Append
    // completes it.
    in.Append("R 0900;x\r\nPI");
    std::string line;
    ASSERT_TRUE(in.Next(line));
    EXPECT_EQ(line, "R 0900;x");
    EXPECT_FALSE(in.Next(line));
    in.Append("NG\n");
    ASSERT_TRUE(in.Next(line));
    EXPECT_EQ(line, "PING");
    // Forty bytes with no line end exceed the 16-byte limit, so Next yields nothing and TooLong
    // reports it.
    in.Append(std::string(40, 'x'));
    EXPECT_FALSE(in.Next(line));
    EXPECT_TRUE(in.TooLong());

    // Hex pairs of either case become raw bytes; a non-hex digit makes the whole request Bad.
    EXPECT_EQ(ParseRequest("C 3F0c").bytes, "\x3F\x0C");
    EXPECT_EQ(ParseRequest("C 3G").kind, ERequest::Bad);
    EXPECT_EQ(ParseRequest("DATA 0").kind, ERequest::Bad);
    EXPECT_EQ(ParseRequest("DATA 9999").port, 9999);
    EXPECT_EQ(ParseServerLine("L2 x").logKind, 2);
    EXPECT_EQ(ParseServerLine("L3 x").kind, EServerLine::Unknown);
}

} // namespace
