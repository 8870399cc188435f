#include <gtest/gtest.h>

#include <string>

#include "patch/patch_table.h"
#include "test_support.h"
#include "ui/controller.h"
#include "version.h"

namespace {

const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();
const std::string kInstalled = "Time-Display patch: INSTALLED";
const std::string kNotInstalled = "Time-Display patch: NOT INSTALLED";
const std::string kPrompt = "(Custom) Enter filename in the box above";

class Controller : public testing::Test {
  protected:
    void SetUp() override {
        installerState = InstallerState();
        registry = &recordRegistry();
        view = &recordView();
        target = dir.path("QV6.exe");
    }
    void recordInstallation() {
        registry->keys["SOFTWARE\\ZEVUREDE6DO\\DE6ZE"]["installdir"] = textData(dir.asInstallDir());
    }
    // A keystroke in the path box: the text changes and the edit notifies.
    void type(const std::string& text) {
        view->pathBox = text;
        onPathChanged();
    }

    TempDir dir;
    MemoryRegistry* registry = nullptr;
    RecordingView* view = nullptr;
    std::string target;
};

TEST_F(Controller, StartupProbesTheRecordedTarget) {
    makeTarget(target, {block1Of(patched), block2Of(patched)});
    recordInstallation();
    onStartup();
    EXPECT_EQ(view->pathBox, target);
    EXPECT_EQ(view->statusLine, kInstalled);
    EXPECT_EQ(view->infoLine, "v" TIME_DISPLAY_VERSION " - close the game before patching");
    EXPECT_EQ(installerState.currentSetIndex, 0);
    EXPECT_FALSE(installerState.suppressPathChange);
    EXPECT_EQ(installerState.candidateCursor, 1);
    EXPECT_TRUE(view->messages.empty());
}

TEST_F(Controller, StartupWithNothingRecordedShowsThePrompt) {
    onStartup();
    EXPECT_EQ(view->pathBox, "");
    EXPECT_EQ(view->statusLine, kPrompt);
    EXPECT_EQ(installerState.currentSetIndex, -1);
    EXPECT_FALSE(installerState.suppressPathChange);
    EXPECT_EQ(installerState.candidateCursor, 0);
}

TEST_F(Controller, AKeystrokeBlanksTheStatusAndForgetsTheDetection) {
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    recordInstallation();
    onStartup();
    ASSERT_EQ(installerState.currentSetIndex, 0);
    type(target + "x");
    EXPECT_EQ(view->statusLine, "");
    EXPECT_EQ(installerState.currentSetIndex, -1);
}

TEST_F(Controller, InstallThenRemoveOnATypedPath) {
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    onStartup();
    type(target);

    onInstallClicked();
    EXPECT_EQ(blocksOf(target), BlockState::Patched);
    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_NE(view->messages[0].find("SUCCCESS"), std::string::npos);
    EXPECT_NE(view->messages[0].find("Time-Display patch INSTALLED."), std::string::npos);
    EXPECT_EQ(view->statusLine, kInstalled);
    EXPECT_EQ(installerState.currentSetIndex, 0);
    EXPECT_EQ(view->pathBox, target);

    onRemoveClicked();
    EXPECT_EQ(blocksOf(target), BlockState::Unpatched);
    ASSERT_EQ(view->messages.size(), 2u);
    EXPECT_NE(view->messages[1].find("Time-Display patch UNINSTALLED."), std::string::npos);
    EXPECT_EQ(view->statusLine, kNotInstalled);
}

// A file left half-way by a kill (the routine in, block 1 unpatched) is the unpatched game:
// Install finishes it, and on another such file Remove clears the routine.
TEST_F(Controller, HalfWayFileIsNotInstalledAndEitherButtonFinishesIt) {
    for (bool install : {true, false}) {
        makeTarget(target, {block1Of(unpatched), block2Of(patched)});
        installerState = InstallerState();
        onStartup();
        type(target);
        const WriteOutcome outcome = install ? onInstallClicked() : onRemoveClicked();
        EXPECT_EQ(outcome, WriteOutcome::Written);
        EXPECT_EQ(blocksOf(target), install ? BlockState::Patched : BlockState::Unpatched);
        EXPECT_EQ(view->statusLine, install ? kInstalled : kNotInstalled);
    }
}

// The first probe's notification gets through, so the write refuses what it could not read;
// the flag armed for the refresh probe then swallows the user's first edit.
TEST_F(Controller, InstallOnAMissingPathKeepsTheStatusForOneEdit) {
    onStartup();
    type(target);
    onInstallClicked();
    EXPECT_FALSE(fileExists(target));
    EXPECT_EQ(view->statusLine, "Unable to read");
    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_NE(view->messages[0].find("unable to recognize this file:\n" + target + "."),
              std::string::npos);

    type(target + "a");
    EXPECT_EQ(view->statusLine, "Unable to read");
    type(target + "ab");
    EXPECT_EQ(view->statusLine, "");
}

TEST_F(Controller, InstallOnAnUnknownFileRefusesAndLeavesItAlone) {
    const uint8_t foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    makeTarget(target, {foreign, block2Of(unpatched)});
    const std::vector<uint8_t> before = readFile(target);
    onStartup();
    type(target);
    onInstallClicked();
    EXPECT_EQ(view->statusLine, "Unknown EXE");
    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_NE(view->messages[0].find("unable to recognize"), std::string::npos);
    EXPECT_EQ(readFile(target), before);
}

// A detection made on one path must never license a write to another.
TEST_F(Controller, EachWriteDetectsThePathItWrites) {
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    const std::string other = dir.path("other.exe");
    makeTarget(other, {block1Of(patched), block2Of(unpatched)});
    const std::vector<uint8_t> otherBefore = readFile(other);
    recordInstallation();
    onStartup();
    ASSERT_EQ(installerState.currentSetIndex, 0);
    type(other);
    onInstallClicked();
    EXPECT_EQ(readFile(other), otherBefore);
    EXPECT_EQ(view->statusLine, "Unknown EXE");
}

// The file changes after the button's detection and before its write: nothing is written, the
// user is told the file is not recognised, and the status line shows what the file is now.
TEST_F(Controller, AFileChangedBeforeTheWriteIsLeftAloneAndShownAsItIsNow) {
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    const uint8_t foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int reads = 0;
    // The handler reads the path box first; the write reads it again after the detection.
    view->onGetPathText = [&] {
        if (++reads == 2)
            makeTarget(target, {foreign, block2Of(unpatched)});
    };
    onStartup();
    type(target);
    EXPECT_EQ(onInstallClicked(), WriteOutcome::Unrecognized);
    EXPECT_EQ(reads, 2);
    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_NE(view->messages[0].find("unable to recognize"), std::string::npos);
    std::vector<uint8_t> expected = bytesOf(foreign, 8);
    const std::vector<uint8_t> zeros = bytesOf(block2Of(unpatched), 52);
    expected.insert(expected.end(), zeros.begin(), zeros.end());
    EXPECT_EQ(blockBytesOf(target), expected);
    EXPECT_EQ(view->statusLine, "Unknown EXE");
}

TEST_F(Controller, AnotherAlternatesBetweenTargetAndPrompt) {
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    recordInstallation();
    onStartup();
    for (int round = 0; round < 2; ++round) {
        onAnotherClicked();
        EXPECT_EQ(view->pathBox, "");
        EXPECT_EQ(view->statusLine, kPrompt);
        onAnotherClicked();
        EXPECT_EQ(view->pathBox, target);
        EXPECT_EQ(view->statusLine, kNotInstalled);
        EXPECT_EQ(installerState.currentSetIndex, 0);
    }
    // The flag was used up each time: the next keystroke blanks the line.
    type(target + "x");
    EXPECT_EQ(view->statusLine, "");
}

TEST_F(Controller, AnotherWithNothingRecordedKeepsShowingThePrompt) {
    onStartup();
    for (int round = 0; round < 2; ++round) {
        onAnotherClicked();
        EXPECT_EQ(view->statusLine, kPrompt);
        EXPECT_EQ(view->pathBox, "");
        EXPECT_FALSE(installerState.suppressPathChange);
    }
}

} // namespace
