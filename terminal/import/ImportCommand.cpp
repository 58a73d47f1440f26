// Argument handling and reporting of the `import` command.
#include "terminal/import/ImportCommand.h"

#include "terminal/import/CsvImporter.h"
#include "terminal/store/MarketStore.h"

namespace terminal {

int RunImportCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                     std::ostream& out, std::ostream& err)
{
    std::filesystem::path folder;
    std::filesystem::path file = CMarketStore::PathFor(home, CMarketStore::kDefaultMarket);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out") {
            if (i + 1 >= args.size()) {
                err << "import: missing value for --out\n";
                return 2;
            }
            file = args[++i];
        } else if (args[i].rfind("--", 0) == 0 || !folder.empty()) {
            err << "import: unknown argument " << args[i] << "\n";
            return 2;
        } else {
            folder = args[i];
        }
    }
    if (folder.empty()) {
        err << "import: usage: import DIR [--out FILE]\n";
        return 2;
    }
    std::string error;
    auto market = CCsvImporter::Import(folder, error, [&](const std::string& line) {
        out << "import: " << line << "\n" << std::flush;
    });
    if (!market) {
        err << "import: " << error << "\nimport: nothing was imported\n";
        return 1;
    }
    // Not an error (a market of a few goods is fine to chart), but a
    // back-test takes its trading days from this index.
    if (!market->Find("SHHQ000001"))
        err << "import: note: the market has no SHHQ000001 (上证指数); back-tests need it as "
               "their calendar\n";
    if (!CMarketStore::Save(*market, file, error)) {
        err << "import: " << error << "\n";
        return 1;
    }
    out << "import: " << market->goods.size() << " goods written to " << file.string() << "\n";
    return 0;
}

} // namespace terminal
