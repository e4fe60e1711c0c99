// The shortcut file reader on bytes in memory gives what it gives on the
// same bytes in a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shortCutFile.h"
#include "app/shortCutManager.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

TEST(ShortCutFileData, BytesReadAsTheFileHoldingThem) {
    const std::string dir = std::string(zulFixturesDir()) + "/keyconfig";
    int32_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(e.path().string());
        ++files;
        const std::vector<uint8_t> bytes = readFileBytes(e.path().string());
        CShortCutMngr fromFile, fromBytes;
        // The code needn't be OK: for a fixture that doesn't read cleanly, both ways must report
        // the same code.
        const int32_t code = ReadShortCutXml(e.path().string(), fromFile);
        EXPECT_EQ(ReadShortCutXmlData(bytes.data(), bytes.size(), fromBytes), code);
        // Fatal, since the loop below uses the same index in both managers.
        ASSERT_EQ(fromBytes.count(), fromFile.count());
        EXPECT_EQ(fromBytes.FVersion, fromFile.FVersion);
        for (int i = 0; i < fromFile.count(); ++i) {
            EXPECT_EQ(fromBytes.getCommand(i), fromFile.getCommand(i));
            EXPECT_EQ(fromBytes.getKey(i), fromFile.getKey(i));
        }
    }
    // Guards against an empty or wrongly placed folder, where the loop would compare nothing and
    // the test would still pass.
    EXPECT_GE(files, 5);
    // Nothing to read is no file.
    CShortCutMngr none;
    EXPECT_EQ(ReadShortCutXmlData(nullptr, 0, none), SHORTCUT_FILE_UNREADABLE);
    // A valid address with length 0 must give the same code as a null pointer, so the length
    // counts on its own.
    const uint8_t empty = 0;
    EXPECT_EQ(ReadShortCutXmlData(&empty, 0, none), SHORTCUT_FILE_UNREADABLE);
    EXPECT_EQ(none.count(), 0);
}
