// kestrel-serve's configuration: a whole file read into its settings, and
// each kind of mistake named with the line it is on.
#include "serve/config.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

using kestrel::PrintTo;

const std::string GOOD = R"([server]
user = "bbs"
group = "bbs"
state_folder = "/var/lib/kestrel-serve"
max_connections = 50

[[listen]]
protocol = "rlogin"
port = 5513

[[listen]]
protocol = "telnet"
address = "::1"
port = 5023

[[board]]
name = "sbbs"
title = "Night Owl BBS"
password = "s3cret"
password_field = "server"
allow = ["127.0.0.1", "10.0.0.0/8"]
default_door = "hello"

[[door]]
code = "STATS"
command = "/usr/bin/kestrel"
arguments = ["{drop}"]
drop_file = "chain.txt"
line = "stdio"
nodes = 4

[[door]]
code = "HELLO"
name = "Hello door"
command = "/usr/bin/hello_door"
node_folder = "kept"
environment = { KESTREL_IDLE_MINUTES = "2" }
)";

TEST(ServeConfig, ReadsEverySetting)
{
    const LoadedConfig loaded = parse_config(GOOD, "serve.toml");
    // Stops the test before config is dereferenced, as a text with mistakes yields no config.
    ASSERT_TRUE(loaded.errors.empty()) << loaded.errors[0].message;
    const ServerConfig& config = *loaded.config;
    EXPECT_EQ(config.user, "bbs");
    EXPECT_EQ(config.max_connections, 50);
    // GOOD doesn't set this, so 20 is the default; the first listener's address and the board's
    // sysop are defaults too.
    EXPECT_EQ(config.max_per_address, 20);
    ASSERT_EQ(config.listeners.size(), 2U);
    EXPECT_EQ(config.listeners[0].address, "127.0.0.1");
    EXPECT_EQ(config.listeners[1].protocol, Protocol::telnet);
    EXPECT_EQ(config.listeners[1].port, 5023);
    ASSERT_EQ(config.boards.size(), 1U);
    EXPECT_EQ(config.boards[0].password_field, PasswordField::server);
    EXPECT_EQ(config.boards[0].sysop, "Sysop");
    ASSERT_EQ(config.doors.size(), 2U);
    EXPECT_EQ(config.doors[0].drop_file, DropFileKind::chain_txt);
    EXPECT_EQ(config.doors[0].line, DoorLineKind::stdio);
    EXPECT_EQ(config.doors[0].nodes, 4);
    EXPECT_EQ(config.doors[1].name, "Hello door");
    EXPECT_TRUE(config.doors[1].keep_node_folder);
    EXPECT_EQ(config.doors[1].environment.at("KESTREL_IDLE_MINUTES"), "2");
    // The code is written HELLO in the file, so the search ignores case. Comparing addresses shows
    // that the result points into config.doors, and so is valid only as long as config is.
    EXPECT_EQ(find_door(config, "hello"), &config.doors[1]);
    EXPECT_EQ(find_door(config, "nope"), nullptr);
}

struct MistakeCase {
    std::string name;
    std::string replace; // a text of GOOD ...
    std::string with;    // ... and what stands there instead
    int line;
    // Only a part of the message, so the wording around it may change.
    std::string says;
};

// Each case may cause one error only, so a replacement must not upset another setting. Renaming
// the HELLO door, for example, would also leave default_door without its door.
const MistakeCase MISTAKES[] = {
    {"Syntax", "max_connections = 50", "max_connections = ", 5, "value"},
    {"UnknownSetting", "max_connections", "max_conections", 5,
     "unknown setting \"max_conections\""},
    {"NumberOutOfRange", "port = 5513", "port = 70000", 9, "port must be a whole number"},
    {"TextWhereNumber", "nodes = 4", "nodes = \"four\"", 30, "nodes must be a whole number"},
    {"UnknownChoice", "line = \"stdio\"", "line = \"serial\"", 29, "line must be one of"},
    {"RelativeCommand", "/usr/bin/kestrel", "kestrel", 26, "absolute path"},
    {"BadAddress", "10.0.0.0/8", "10.0.0.0/40", 21, "\"10.0.0.0/40\" in allow"},
    {"ListenOnName", "address = \"::1\"", "address = \"localhost\"", 13, "numeric"},
    {"CodeThatIsAPath", "code = \"STATS\"", "code = \"../x\"", 25, "a door's code"},
    {"CodeTwice", "code = \"STATS\"", "code = \"hello\"", 33, "used twice"},
    {"DefaultDoorMissing", "default_door = \"hello\"", "default_door = \"games\"", 22,
     "\"games\" is no door's code"},
};

class ServeConfigMistakes : public testing::TestWithParam<MistakeCase> {};

TEST_P(ServeConfigMistakes, NamesTheLine)
{
    const MistakeCase& mistake = GetParam();
    std::string text = GOOD;
    // Only the first occurrence is replaced, so the text to replace has to be long enough to hit
    // the intended line first.
    const std::size_t at = text.find(mistake.replace);
    // Catches a case whose text is no longer in GOOD, before replace would throw for a position
    // past the end.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, mistake.replace.size(), mistake.with);
    const LoadedConfig loaded = parse_config(text, "serve.toml");
    EXPECT_FALSE(loaded.config);
    ASSERT_EQ(loaded.errors.size(), 1U);
    EXPECT_EQ(loaded.errors[0].line, mistake.line);
    EXPECT_NE(loaded.errors[0].message.find(mistake.says), std::string::npos)
        << loaded.errors[0].message;
    // rfind with position 0 can match only at the very start, so this checks that the text begins
    // with, say, "serve.toml:5: ".
    EXPECT_EQ(config_error_text("serve.toml", loaded.errors[0])
                  .rfind("serve.toml:" + std::to_string(mistake.line) + ": ", 0),
              0U);
}

INSTANTIATE_TEST_SUITE_P(Each, ServeConfigMistakes, testing::ValuesIn(MISTAKES), CaseName());

TEST(ServeConfig, NamesEveryMistakeInOrder)
{
    const LoadedConfig loaded =
        parse_config("[[door]]\ncode = \"A\"\nnodes = 0\ncolour = 1\n", "serve.toml");
    ASSERT_EQ(loaded.errors.size(), 3U);
    EXPECT_EQ(loaded.errors[0].line, 1); // no command
    EXPECT_EQ(loaded.errors[1].line, 3);
    EXPECT_EQ(loaded.errors[2].line, 4);
}

TEST(ServeConfig, TheInstalledExampleHasNoMistakes)
{
    const std::string example = std::string(KESTREL_SOURCE_DIR) + "/examples/serve.toml";
    const LoadedConfig loaded = load_config(example);
    ASSERT_TRUE(loaded.errors.empty()) << config_error_text(example, loaded.errors[0]);
    EXPECT_EQ(loaded.config->user, "kestrel");
    // The boards are looked up by position, so their order in the example file matters.
    EXPECT_EQ(loaded.config->boards[0].password_field, PasswordField::client);
    EXPECT_EQ(loaded.config->boards[1].password_field, PasswordField::server);
}

TEST(ServeConfig, MissingFileIsOneError)
{
    const LoadedConfig loaded = load_config("/nonexistent/serve.toml");
    ASSERT_EQ(loaded.errors.size(), 1U);
    // The file was never read, so the text has no line number between path and message.
    EXPECT_EQ(config_error_text("/nonexistent/serve.toml", loaded.errors[0]),
              "/nonexistent/serve.toml: cannot be read: No such file or directory");
}

TEST(ServeConfig, AllowedAddresses)
{
    // A config of its own, since the loaded result is gone after this statement and board below
    // refers into it.
    const ServerConfig config = *parse_config(GOOD, "serve.toml").config;
    const BoardSettings& board = config.boards[0];
    EXPECT_TRUE(address_allowed(board, {127, 0, 0, 1}));
    EXPECT_TRUE(address_allowed(board, {10, 200, 3, 4}));
    EXPECT_FALSE(address_allowed(board, {127, 0, 0, 2}));
    EXPECT_FALSE(address_allowed(board, {11, 0, 0, 1}));
    std::vector<std::uint8_t> loopback6(16, 0);
    loopback6[15] = 1;
    EXPECT_FALSE(address_allowed(board, loopback6)); // allow replaced the default
    BoardSettings open_board;
    // The board added behind GOOD has no allow line, so boards[1] carries the default list.
    open_board.allow =
        parse_config(GOOD + "\n[[board]]\nname = \"x\"\n", "s").config->boards[1].allow;
    EXPECT_TRUE(address_allowed(open_board, loopback6)); // the default: loopback
    EXPECT_FALSE(address_allowed(open_board, {192, 168, 0, 1}));
}

} // namespace
} // namespace kestrel
