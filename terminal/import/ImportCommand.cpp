// Argument handling and reporting of the `import` command.
#include "terminal/import/ImportCommand.h"

#include "terminal/cli/CommandLine.h"
#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/import/CsvImporter.h"
#include "terminal/store/MarketStore.h"

#include <algorithm>

namespace terminal {

namespace {

// Runs the `import` command in three steps: read the arguments, build the market in memory from
// the folder, then write it to the store file. The store is not written until the import has
// succeeded, so a failed import leaves an existing file alone. Progress and the final count go to
// out; errors and notes go to err.
constexpr const char* kWho = "import";

// A market name is a file name in the home's markets folder: letters,
// digits and "-_." (not leading), so no name reaches outside that folder.
bool IsMarketName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

} // namespace

int RunImportCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                     std::ostream& out, std::ostream& err)
{
    std::string folderWord, outFile, name;
    cli::CCommandLine line("usage: import DIR [--out FILE | --name NAME]");
    line.Value("--out", "FILE", outFile).Value("--name", "NAME", name).Positional("DIR", folderWord);
    if (const std::optional<int> code = cli::ParseCommand(line, args, kWho, out, err))
        return *code;
    const bool placed = line.Given("--out"), named = line.Given("--name");
    const std::filesystem::path folder = folderWord;
    std::filesystem::path file = CMarketStore::PathFor(home, CMarketStore::kDefaultMarket);
    if (placed)
        file = outFile;
    if (named) {
        if (!IsMarketName(name)) {
            PrintError(err, kWho, "--name " + name +
                                      ": a market name is letters, digits and -_. "
                                      "(the store becomes markets/NAME.db in the home)");
            return kExitUsage;
        }
        file = CMarketStore::PathFor(home, name);
    }
    if (named && placed) {
        PrintError(err, kWho, "--name and --out both name the store: give one");
        return kExitUsage;
    }
    if (folder.empty()) {
        PrintError(err, kWho, "usage: import DIR [--out FILE | --name NAME]");
        return kExitUsage;
    }
    std::string error;
    std::error_code ec;
    const bool readable = std::filesystem::is_directory(folder, ec);
    auto market = CCsvImporter::Import(folder, error, [&](const std::string& line) {
        out << "import: " << line << "\n" << std::flush;
    });
    if (!market) {
        PrintError(err, kWho, error);
        PrintError(err, kWho, "nothing was imported");
        // Refused input, unless the folder could not be read at all.
        return readable ? kExitUsage : kExitFailed;
    }
    // Not an error (a market of a few goods is fine to chart), but a
    // back-test takes its trading days from this index.
    if (!market->Find("SHHQ000001"))
        PrintError(err, kWho,
                   "note: the market has no SHHQ000001 (上证指数); back-tests need it as their "
                   "calendar");
    if (!CMarketStore::Save(*market, file, error)) {
        PrintError(err, kWho, error);
        return kExitFailed;
    }
    out << "import: " << market->goods.size() << " goods written to " << file.string() << "\n";
    return kExitOk;
}

} // namespace terminal
