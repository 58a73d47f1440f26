// The fixed-income products file, the default ladder and the day counts of
// its terms.
#include "fixincome/FixItemsFile.h"

#include "common/CivilDate.h"
#include "common/TempFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

namespace fixincome {

namespace {

#pragma pack(push, 1)
struct SFixItemsHeader {
    int32_t magic;
    int32_t count;
    uint8_t reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(SFixItemsHeader) == 16);
static_assert(offsetof(SFixItemsHeader, magic) == 0);
static_assert(offsetof(SFixItemsHeader, count) == 4);
static_assert(offsetof(SFixItemsHeader, reserved) == 8);

SFixYieldItem MakeItem(int32_t days, double fund, float yield, int32_t endDate)
{
    SFixYieldItem item;
    std::memset(&item, 0, sizeof item);
    item.nDays = days;
    item.dFund = fund;
    item.fYield = yield;
    item.nEndDate = endDate;
    item.fRedeemRate = 0.005f;
    return item;
}

void ClearResults(SFixYieldItem& item)
{
    item.dRedeem = 0;
    item.dEndIncome = 0;
    item.dRedeemIncome = 0;
    item.dRedeemLoss = 0;
    item.bRedeem = 0;
}

} // namespace

int32_t TodayYmd()
{
    return common::TodayYmd();
}

int32_t DaysBetween(int32_t startYmd, int32_t endYmd)
{
    if (startYmd == 0 || endYmd == 0)
        return 0;
    return static_cast<int32_t>(common::DaysFromCivil(endYmd) - common::DaysFromCivil(startYmd));
}

int32_t AddDays(int32_t ymd, int32_t days)
{
    return common::AddDays(ymd, days);
}

std::vector<SFixYieldItem> DefaultFixItems(int32_t todayYmd)
{
    return {
        MakeItem(1, 30.0, 0.01f, 0),
        MakeItem(30, 20.0, 0.025f, AddDays(todayYmd, 30)),
        MakeItem(100, 20.0, 0.03f, AddDays(todayYmd, 100)),
        MakeItem(180, 20.0, 0.035f, AddDays(todayYmd, 180)),
        MakeItem(365, 10.0, 0.05f, AddDays(todayYmd, 365)),
    };
}

EFixFileRead LoadFixItemsFile(const std::filesystem::path& file,
                              std::vector<SFixYieldItem>& items, int32_t todayYmd)
{
    items.clear();
    EFixFileRead result = EFixFileRead::Missing;
    std::ifstream in(file, std::ios::binary);
    if (in) {
        result = EFixFileRead::Refused;
        SFixItemsHeader header{};
        in.read(reinterpret_cast<char*>(&header), sizeof header);
        if (in.gcount() == sizeof header && header.magic == kFixItemsMagic &&
            header.count == kFixItemCount) {
            // Zero-filled first: the bytes a short file lacks stay 0.
            std::vector<SFixYieldItem> read(kFixItemCount);
            std::memset(read.data(), 0, sizeof(SFixYieldItem) * read.size());
            const auto bytes = static_cast<std::streamsize>(sizeof(SFixYieldItem) * read.size());
            in.read(reinterpret_cast<char*>(read.data()), bytes);
            result = in.gcount() == bytes ? EFixFileRead::Whole : EFixFileRead::Short;
            // In the file's order: a file cut short then keeps every whole
            // product on its own row, the zero-filled ones after them,
            // rather than sorting those (term 0) to the top.
            items = std::move(read);
        }
    }
    for (SFixYieldItem& item : items)
        ClearResults(item);
    if (items.empty())
        items = DefaultFixItems(todayYmd);
    return result;
}

bool SaveFixItemsFile(const std::filesystem::path& file,
                      const std::vector<SFixYieldItem>& items, bool keepPrevious)
{
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        SFixItemsHeader header{};
        header.magic = kFixItemsMagic;
        header.count = static_cast<int32_t>(items.size());
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(items.data()),
                  static_cast<std::streamsize>(sizeof(SFixYieldItem) * items.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    // On the disk before the rename, so that a crash leaves the old file or
    // the whole new one.
    if (!common::SyncToDisk(temp)) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    if (keepPrevious && std::filesystem::exists(file, ec)) {
        std::filesystem::path backup = file;
        backup += ".bak";
        std::filesystem::copy_file(file, backup,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    common::SyncToDisk(file.has_parent_path() ? file.parent_path() : ".", true);
    return true;
}

} // namespace fixincome
