/*
 * Checks lookupInstallPath and locateNextCandidate against the in-memory registry and recording
 * view from test_support. The parameterised Lookup cases give the installdir value in many shapes,
 * from a missing key to a value larger than the buffer. For each, they check the joined path, that
 * nothing is written past kTextBufferSize, and that every opened key is closed again. The Locate
 * fixture resets the installer state and both recorders before each test. It then drives the
 * Another step to see which events reach the view and how the candidate cursor moves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "locate/candidates.h"
#include "test_support.h"
#include "ui/controller.h"
#include "ui/installer_view.h"

namespace {

// The key under which the recording registry must hold the value for the lookup of DE6ZE to find
// it, as the found cases show.
const char kKey[] = "SOFTWARE\\ZEVUREDE6DO\\DE6ZE";

struct LookupCase {
    const char* name;
    bool withKey;
    bool withValue;
    std::vector<uint8_t> data;
    bool found;
    std::string path;
};

// The longest directory that still leaves room for QV6.exe and the terminator: with a 4096-byte
// buffer that is 4096 - 1 - 7 = 4088 characters, so the joined path is 4095 characters plus its
// NUL.
const std::string kLongest(kTextBufferSize - 1 - strlen("QV6.exe"), 'd');

// Each case says whether the key and value exist, gives the raw value bytes, and gives the
// expected verdict and path; textData adds a NUL unless told not to, so NoNul and
// FillsBufferWithoutNul cover values that end without one.
const LookupCase lookupCases[] = {
    {"TrailingBackslash", true, true, textData("C:\\Games\\QV6\\"), true,
     "C:\\Games\\QV6\\QV6.exe"},
    // The file name is glued on as it stands: the probe then reports the file unreadable.
    {"NoTrailingBackslash", true, true, textData("C:\\Games\\X"), true, "C:\\Games\\XQV6.exe"},
    {"MissingKey", false, false, {}, false, ""},
    {"MissingValue", true, false, {}, false, ""},
    {"EmptyValue", true, true, {}, true, "QV6.exe"},
    {"NoNul", true, true, textData("C:\\Games\\", false), true, "C:\\Games\\QV6.exe"},
    {"StopsAtFirstNul", true, true, textData(std::string("D:\\G\\\0junk", 10)), true,
     "D:\\G\\QV6.exe"},
    {"LongestThatFits", true, true, textData(kLongest), true, kLongest + "QV6.exe"},
    {"NoRoomForFileName", true, true, textData(kLongest + "d"), false, ""},
    {"FillsBufferWithoutNul", true, true, std::vector<uint8_t>(kTextBufferSize, 'd'), false, ""},
    {"LargerThanBuffer", true, true, std::vector<uint8_t>(kTextBufferSize + 1, 'd'), false, ""},
};

// Names each case by its name field in gtest output instead of dumping the byte vector.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.name;
}

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, JoinsTheRecordedDirectoryAndFileNameWithinTheBuffer) {
    const LookupCase& c = GetParam();
    // recordRegistry clears the previous test's keys and installs the in-memory access table the
    // lookup goes through.
    MemoryRegistry& registry = recordRegistry();
    // Indexing the map creates the key with no values, which is how MissingValue gets a key that
    // opens but whose value query fails.
    if (c.withKey)
        registry.keys[kKey];
    if (c.withValue)
        registry.keys[kKey]["installdir"] = c.data;
    // Junk in the buffer and a guard beyond it: the lookup must rely on neither.
    std::vector<char> buffer(kTextBufferSize + 16, 'Z');
    // The lookup gets the buffer's first kTextBufferSize bytes; the 16 guard bytes after them must
    // still be 'Z' afterwards.
    EXPECT_EQ(lookupInstallPath("DE6ZE", "QV6.exe", buffer.data()), c.found);
    if (c.found) {
        // Checked only when found: on failure the buffer's contents carry no meaning.
        EXPECT_EQ(std::string(buffer.data()), c.path);
    }
    EXPECT_EQ(std::string(buffer.data() + kTextBufferSize, 16), std::string(16, 'Z'));
    // Every key the lookup opened must have been closed, on the failing paths as well.
    EXPECT_EQ(registry.openKeys, 0);
}

INSTANTIATE_TEST_SUITE_P(Values, Lookup, testing::ValuesIn(lookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no registry access table installed, the lookup must return false.
TEST(Lookup, WithoutARegistryNothingIsRecorded) {
    useRegistry(nullptr);
    char buffer[kTextBufferSize] = {};
    EXPECT_FALSE(lookupInstallPath("DE6ZE", "QV6.exe", buffer));
}

class Locate : public testing::Test {
  protected:
    // Resets the global installer state with suppressPathChange cleared, then installs the
    // recording registry and view, so each test starts with no events and no recorded keys.
    void SetUp() override {
        installerState = InstallerState();
        installerState.suppressPathChange = false;
        registry = &recordRegistry();
        view = &recordView();
    }
    void record(const std::string& directory) {
        registry->keys[kKey]["installdir"] = textData(directory);
    }
    // One press of Another, as the controller does it.
    void step() {
        // Raised as the controller raises it for a press; the recording view's setPathText calls
        // onPathChanged on every set, so the step runs with this flag up.
        installerState.suppressPathChange = true;
        // Cleared so that each check sees only the events of this one step.
        view->events.clear();
        locateNextCandidate(&installerState.candidateCursor, &installerState.currentSetIndex);
    }

    TempDir dir;
    MemoryRegistry* registry = nullptr;
    RecordingView* view = nullptr;
};

// With a value recorded, steps alternate: the first shows the recorded target, and because that
// file does not exist the status reads Unable to read with the cursor at 1; the next shows the
// custom prompt with an empty path and the cursor back at 0. Two rounds show that the cycle
// repeats.
TEST_F(Locate, AlternatesBetweenTheRecordedTargetAndThePrompt) {
    record(dir.asInstallDir());
    // asInstallDir ends in the platform separator, so the target is the directory with QV6.exe
    // glued on.
    const std::string target = dir.asInstallDir() + "QV6.exe";
    for (int round = 0; round < 2; ++round) {
        step();
        EXPECT_EQ(view->events,
                  (std::vector<std::string>{"path:" + target, "status:Unable to read"}));
        EXPECT_EQ(installerState.candidateCursor, 1);

        // A marker value that lets the next check see whether the prompt step changed the set
        // index.
        installerState.currentSetIndex = 5;
        step();
        EXPECT_EQ(view->events, (std::vector<std::string>{
                                    "status:(Custom) Enter filename in the box above", "path:"}));
        EXPECT_EQ(installerState.candidateCursor, 0);
        EXPECT_EQ(installerState.currentSetIndex, 5); // the prompt leaves it alone
    }
    // Each step's lookup closed the key it opened.
    EXPECT_EQ(registry->openKeys, 0);
}

// With no key at all, the cursor stays at 0 and every step shows the prompt.
TEST_F(Locate, WithNothingRecordedEveryStepShowsThePrompt) {
    for (int round = 0; round < 3; ++round) {
        step();
        EXPECT_EQ(view->events, (std::vector<std::string>{
                                    "status:(Custom) Enter filename in the box above", "path:"}));
        EXPECT_EQ(installerState.candidateCursor, 0);
    }
}

// One character more than kLongest leaves no room for QV6.exe, so the lookup fails and the step
// falls back to the prompt.
TEST_F(Locate, AValueTooLongForTheFileNameCountsAsNotRecorded) {
    record(kLongest + "d");
    step();
    EXPECT_EQ(view->events, (std::vector<std::string>{
                                "status:(Custom) Enter filename in the box above", "path:"}));
}

} // namespace
