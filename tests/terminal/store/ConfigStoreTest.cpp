// The configuration store: values survive a reopen, the host interface lends
// and takes back buffers, and a process killed while writing leaves either
// the old or the new value, never a torn one.
#include "terminal/store/ConfigStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using terminal::CConfigStore;

namespace {

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        m_path = CConfigStore::PathFor(m_dir);
    }

    testsupport::CTempFolder m_temp{"veltrum-config"};
    fs::path m_dir;
    fs::path m_path;
};

TEST_F(ConfigStoreTest, ValuesSurviveReopen)
{
    const uint8_t blob[] = {0, 1, 2, 0, 255};
    {
        CConfigStore store;
        std::string error;
        ASSERT_TRUE(store.Open(m_path, error)) << error;
        auto* s = store.OpenSection("AtvIdx900001");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->WriteInt("BeginDate", 20150105), 1);
        EXPECT_EQ(s->WriteString("CalcBoard", "\xc4\xda\xb5\xd8\xb9\xc9\xca\xd0"), 1); // GBK bytes
        EXPECT_EQ(s->WriteBinary("Configure", int32_t(sizeof blob), blob), 1);
        EXPECT_EQ(s->WriteInt("BeginDate", 20160104), 1); // overwrite
        EXPECT_EQ(s->WriteBinary("Empty", 0, nullptr), 1);
    }
    CConfigStore store;
    std::string error;
    ASSERT_TRUE(store.Open(m_path, error)) << error;
    auto* s = store.OpenSection("AtvIdx900001");
    ASSERT_NE(s, nullptr);

    int32_t number = 0;
    EXPECT_EQ(s->ReadInt("BeginDate", &number), 1);
    EXPECT_EQ(number, 20160104);

    const char* text = nullptr;
    ASSERT_EQ(s->ReadString("CalcBoard", &text), 1);
    EXPECT_STREQ(text, "\xc4\xda\xb5\xd8\xb9\xc9\xca\xd0");
    s->FreeString(text);

    int32_t size = -1;
    const void* data = nullptr;
    ASSERT_EQ(s->ReadBinary("Configure", &size, &data), 1);
    ASSERT_EQ(size, int32_t(sizeof blob));
    EXPECT_EQ(std::memcmp(data, blob, sizeof blob), 0);
    s->FreeBinary(data);

    ASSERT_EQ(s->ReadBinary("Empty", &size, &data), 1);
    EXPECT_EQ(size, 0);
    s->FreeBinary(data);
    EXPECT_EQ(static_cast<terminal::CConfigSection*>(s)->OutstandingBuffers(), 0u);
}

TEST_F(ConfigStoreTest, MissingKeysWrongKindsAndOtherSections)
{
    CConfigStore store;
    std::string error;
    ASSERT_TRUE(store.Open(m_path, error)) << error;
    auto* a = store.OpenSection("A");
    auto* b = store.OpenSection("B");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(store.OpenSection("A"), a);
    EXPECT_EQ(store.OpenSection(nullptr), nullptr);
    ASSERT_EQ(a->WriteInt("k", 7), 1);

    int32_t number = 42;
    EXPECT_EQ(b->ReadInt("k", &number), 0);
    EXPECT_EQ(number, 42); // untouched when absent
    const char* text = nullptr;
    EXPECT_EQ(a->ReadString("k", &text), 0); // stored as an integer
    EXPECT_EQ(a->ReadInt("missing", &number), 0);
    EXPECT_EQ(a->WriteBinary("k", -1, nullptr), 0);
    // Keys that look like SQL are just keys.
    ASSERT_EQ(a->WriteString("x'); DROP TABLE config_values; --", "v"), 1);
    EXPECT_EQ(a->ReadInt("k", &number), 1);
    EXPECT_EQ(number, 7);
}

TEST_F(ConfigStoreTest, NotADatabaseIsAClearError)
{
    std::ofstream(m_path) << "this is not a database, just some text that is long enough";
    CConfigStore store;
    std::string error;
    EXPECT_FALSE(store.Open(m_path, error));
    EXPECT_NE(error.find(m_path.string()), std::string::npos) << error;
    EXPECT_NE(error.find("not a configuration store"), std::string::npos) << error;
    EXPECT_EQ(store.OpenSection("A"), nullptr);
}

// Held by another program is not the same as damaged: each says what it is.
TEST_F(ConfigStoreTest, ALockedStoreIsNotCalledDamaged)
{
    {
        CConfigStore store;
        std::string error;
        ASSERT_TRUE(store.Open(m_path, error)) << error;
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    CConfigStore store;
    std::string error;
    EXPECT_FALSE(store.Open(m_path, error, std::chrono::milliseconds(50)));
    EXPECT_NE(error.find("locked by another program"), std::string::npos) << error;
    EXPECT_EQ(error.find("not a configuration store"), std::string::npos) << error;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(store.Open(m_path, error)) << error;
}

TEST_F(ConfigStoreTest, KilledWriterLeavesAWholeValue)
{
    constexpr int32_t kSize = 256 * 1024;
    {
        CConfigStore store;
        std::string error;
        ASSERT_TRUE(store.Open(m_path, error)) << error;
        std::vector<uint8_t> first(kSize, 1);
        ASSERT_TRUE(store.SetBytes("S", "blob", first.data(), first.size()));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CConfigStore store;
        std::string error;
        if (!store.Open(m_path, error))
            ::_exit(2);
        for (uint8_t fill = 2;; fill = uint8_t(fill == 250 ? 2 : fill + 1)) {
            std::vector<uint8_t> value(kSize, fill);
            store.SetBytes("S", "blob", value.data(), value.size());
        }
    }
    ::usleep(150 * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";

    CConfigStore store;
    std::string error;
    ASSERT_TRUE(store.Open(m_path, error)) << error;
    auto value = store.GetBytes("S", "blob");
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->size(), std::size_t(kSize));
    const uint8_t fill = value->front();
    for (uint8_t byte : *value)
        ASSERT_EQ(byte, fill);
}

} // namespace
