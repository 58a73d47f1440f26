// The chart and window commands.
#include "terminal/window/WindowCommands.h"

#include "common/Text.h"
#include "terminal/cli/CommandLine.h"
#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/sweep/SweepRowRun.h"
#include "terminal/window/AboutBox.h"
#include "terminal/window/ChartCommand.h"
#include "terminal/window/ChartDataSource.h"
#include "terminal/window/GoodsMatcher.h"
#include "terminal/window/MainWindow.h"
#include "terminal/window/QtChinese.h"
#include "terminal/window/RunResult.h"
#include "terminal/window/RuntimeDir.h"
#include "terminal/window/WindowUi.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

#include <cstring>
#include <ostream>

namespace terminal {

namespace {

// The module's day-data helper for a goods it serves: the goods exists and
// its market prefix is the helper's market tag.
SExternalGoods ModuleGoods(CTerminalHost& host, const std::string& fullCode)
{
    host::IPlugin* plugin = host.Plugin();
    if (!plugin || fullCode.size() <= 4)
        return {};
    auto* helper = static_cast<host::IGoodsInfoExternalDataHelper*>(
        plugin->GetInterface(host::kIfaceExternalDataHelper));
    if (!helper)
        return {};
    const uint32_t tag = helper->GetMarketTag();
    char prefix[4];
    std::memcpy(prefix, &tag, sizeof prefix);
    if (fullCode.compare(0, 4, prefix, 4) != 0)
        return {};
    host::IGoodsInfo* goods = host.FindGoods(fullCode);
    if (!goods)
        return {};
    return {helper, common::GbkToUtf8(goods->GetName())};
}

struct SWindowArgs {
    std::string code, overlay, runItem, screenshot;
    bool results = false;
};

bool ParseWindowArgs(const std::vector<std::string>& args, SWindowArgs* out, std::string* error)
{
    cli::CCommandLine line(WindowUsage());
    line.Positional("CODE", out->code)
        .Value("--overlay", "CODE", out->overlay)
        .Value("--run", "TEXT", out->runItem)
        .Value("--screenshot", "FILE", out->screenshot)
        .Flag("--results", out->results);
    return line.Parse(args, *error) != cli::EParse::Usage;
}

std::string FullCodeOf(const std::vector<SWizardEntry>& catalogue, const std::string& typed)
{
    const std::string full = ResolveCode(catalogue, typed);
    return full.empty() ? typed : full;
}

// The main window into file, every other visible top-level window (the
// module's dialogs) into file-2.png, file-3.png, ...
bool SaveScreenshots(CMainWindow& window, const std::string& file, std::ostream& err)
{
    const QString path = QString::fromStdString(file);
    QString stem = path;
    if (stem.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        stem.chop(4);
    bool ok = window.grab().save(path, "PNG");
    if (!ok)
        PrintError(err, kProgramName, "cannot write the image file " + file);
    int n = 1;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &window || !w->isVisible() || !w->isWindow() || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Popup)
            continue;
        const QString other = stem + QStringLiteral("-%1.png").arg(++n);
        if (!w->grab().save(other, "PNG")) {
            PrintError(err, kProgramName, "cannot write the image file " + other.toStdString());
            ok = false;
        }
    }
    return ok;
}

} // namespace

void OpenFirstChart(CMainWindow& window)
{
    // The custom index exists as a goods before any run; only an index file
    // with days makes it worth opening on.
    if (window.OpenChart(kCustomIndexCode))
        return;
    // No run yet is no error: the custom index's missing bars are not news
    // on a first start, the status line's hint is.
    window.statusBar()->clearMessage();
    window.OpenChart(kShanghaiIndexCode);
}

SResultSource HostResultSource(CTerminalHost& host)
{
    SResultSource source;
    source.files = [&host] { return LastRunFiles(host); };
    source.read = [&host](const SRunResultFiles& files) {
        return ReadRunResult(files, host.ConfigStore(), host.FindGoods(kShanghaiIndexCode));
    };
    source.writeWebReport = [&host](const SRunResultFiles& files, std::string& error) {
        return WriteWebReport(files, host.ConfigStore(), host.FindGoods(kShanghaiIndexCode), error);
    };
    return source;
}

CChartDataSource MakeHostChartSource(CTerminalHost& host)
{
    CChartDataSource source(host.GoodsDirectory(), [&host](const std::string& fullCode) {
        return ModuleGoods(host, fullCode);
    });
    source.SetActions([&host](const std::string& fullCode) -> const std::vector<SCorporateAction>* {
        const SGoods* goods = host.Market().Find(fullCode);
        return goods ? &goods->actions : nullptr;
    });
    return source;
}

std::vector<SWizardEntry> HostCatalogue(CTerminalHost& host)
{
    std::vector<SWizardEntry> out;
    host::IGoodsById* byId = host.GoodsById();
    if (!byId)
        return out;
    // Ids run from 1 without gaps.
    for (int32_t id = 1;; ++id) {
        host::IGoodsInfo* g = byId->GetGoods(id);
        if (!g)
            break;
        out.push_back({common::GbkToUtf8(g->GetFullCode()), common::GbkToUtf8(g->GetShortCode()),
                       common::GbkToUtf8(g->GetName())});
    }
    return out;
}

int RunHostChartCommand(CTerminalHost& host, const std::vector<std::string>& args,
                        std::ostream& out, std::ostream& err)
{
    SChartRequest request;
    std::string error;
    if (!ParseChartArgs(args, &request, &error)) {
        PrintError(err, kProgramName, error);
        err << ChartUsage() << '\n';
        return kExitUsage;
    }
    return RunChartCommand(request, MakeHostChartSource(host), HostCatalogue(host), out, err);
}

int RunWindowCommand(const std::vector<std::string>& args, int dpi, const HostOpener& openHost,
                     const std::function<void()>& closeHost, std::ostream& err)
{
    SWindowArgs wanted;
    std::string error;
    if (!ParseWindowArgs(args, &wanted, &error)) {
        PrintError(err, kProgramName, error);
        err << WindowUsage() << "\n";
        return kExitUsage;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        PrintError(err, kProgramName,
                   "no graphical display (DISPLAY is not set); use --headless commands, "
                   "or set QT_QPA_PLATFORM=offscreen to run the window invisibly");
        return kExitFailed;
    }
    // The application keeps these for its lifetime, which ends in here.
    int argc = 1;
    char arg0[] = "veltrum-terminal";
    char* argv[] = {arg0, nullptr};
    EnsureRuntimeDir();
    QApplication app(argc, argv);
    InstallQtChinese(app);
    SetDesktopIdentity(app);

    CWindowUi ui(dpi);
    CTerminalHost* host = openHost(&ui);
    if (!host)
        return kExitFailed;
    ui.SetBoards(&host->Market().boards, host->BoardDirectory());

    std::vector<SWizardEntry> catalogue = HostCatalogue(*host);
    AddInitials(catalogue);
    auto window = std::make_unique<CMainWindow>(MakeHostChartSource(*host), catalogue);
    ui.SetWindow(window.get());
    window->AddCommandItems(host->CommandItems());
    window->AttachResults(HostResultSource(*host));
    window->AttachResultsRowRunner([host](const std::filesystem::path& table, const std::string& runId,
                                          const std::atomic<uint8_t>* stop, std::string& error) {
        return sweep::RunResultsRow(*host, table, runId, stop, error);
    });
    if (host::IPlugin* plugin = host->Plugin()) {
        SModuleHooks hooks;
        hooks.regularDll = static_cast<host::IPluginRegularDLL*>(
            plugin->GetInterface(host::kIfacePluginRegularDll));
        hooks.queryClose = static_cast<host::IPluginQueryClose*>(
            plugin->GetInterface(host::kIfacePluginQueryClose));
        hooks.release = [host, &ui] {
            ui.EndMessageBoxes();
            host->UnloadModule();
        };
        window->AttachModule(std::move(hooks));
    }

    if (!wanted.overlay.empty())
        window->SetOverlayCode(FullCodeOf(catalogue, wanted.overlay));
    if (!wanted.code.empty())
        window->OpenChart(FullCodeOf(catalogue, wanted.code));
    else
        OpenFirstChart(*window);
    window->ShowOnScreen();
    if (wanted.results)
        window->ShowLastResult();
    if (!wanted.runItem.empty()) {
        QTimer::singleShot(0, window.get(), [&] {
            if (!window->RunCommandItem(wanted.runItem))
                PrintError(err, kProgramName, "no command item " + wanted.runItem);
        });
    }
    int shotResult = kExitOk;
    if (!wanted.screenshot.empty()) {
        // Long enough for the module's dialog to lay itself out and paint.
        QTimer::singleShot(800, window.get(), [&] {
            shotResult = SaveScreenshots(*window, wanted.screenshot, err) ? kExitOk : kExitFailed;
            window->close();
        });
    }
    const int result = app.exec();

    // The module goes before the window it was shown in, the host before
    // the UI it was given.
    window.reset();
    closeHost();
    return result == 0 ? shotResult : kExitFailed;
}

const char* WindowUsage()
{
    return "usage: window [CODE] [--overlay CODE] [--run TEXT] [--results] [--screenshot FILE]";
}

} // namespace terminal
