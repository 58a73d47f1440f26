// CDlgReplay: the main dialog's statement replay page ("交割单回测"): the
// statement a broker exported, the cash in the account before it, the
// account's commission, and the run. The replay itself is the host's
// (host::IReplayService, service kServiceReplay): it reads the host's
// market and writes the account's files in a folder of their own, never
// over the custom index. The page draws the figures, the fee differences to
// the fen and the round trips it hands back; without the service it says so
// and runs nothing.
#pragma once

#include "host/IReplayService.h"
#include "host/ModuleHost.h"
#include "platform/Dialog.h"
#include "platform/GdiObjects.h"

#include <string>
#include <utility>
#include <vector>

// What the page reads before a replay starts (ParseReplayPage); texts UTF-8.
struct SReplayPageInput {
    std::string file, cash, commissionPct, commissionMinimum;
    bool checkCommission = true;
};

// The request's values, the path in the host's code page.
struct SReplayPageRequest {
    std::string statementPathGbk;
    double startingCash = 0;
    bool checkCommission = true;
    double commissionRate = 0; // a fraction
    double commissionMinimum = 0;
};

// The page's fields as a request; false with message (Chinese) for a field
// that is empty or out of range.
bool ParseReplayPage(const SReplayPageInput& input, SReplayPageRequest& request, std::string& message);

// What a replay handed back, UTF-8.
struct SReplayPageResult {
    bool ok = false;
    std::vector<std::pair<std::string, std::string>> figures;    // label, value
    std::vector<std::pair<std::string, std::string>> roundTrips; // label, value
    std::vector<std::string> feeDifferences;
    std::vector<std::string> notes;
    std::string folder;
    std::string error;
};

class CDlgReplay : public platform::CDialog {
public:
    static constexpr int kIdFile = 2301;
    static constexpr int kIdBrowse = 2302;
    static constexpr int kIdCash = 2303;
    static constexpr int kIdCommissionPct = 2304;
    static constexpr int kIdCommissionMinimum = 2305;
    static constexpr int kIdCheckCommission = 2306;
    static constexpr int kIdRun = 2307;
    static constexpr int kIdStatus = 2308;

    explicit CDlgReplay(const SModuleHost& host);

    using platform::CDialog::CreateFromTemplate;
    bool CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance);

    // Replays the statement with the page's fields; false (with the reason
    // shown) for a bad field, a host without the service or a refused
    // statement.
    bool RunReplay();
    // The last replay's rows (ok false before the first or after a refusal).
    const SReplayPageResult& Result() const { return m_result; }

protected:
    bool OnInitDialog() override;
    void OnClicked(int id) override;
    void OnPaint(platform::CDC& dc) override;
    void OnDestroy() override;

private:
    host::IReplayService* Service() const;
    void ChooseFile();

    SModuleHost m_host;
    platform::CFont m_font;
    platform::CFont m_fontBold;
    platform::CPen m_penLine;
    SReplayPageResult m_result;
};
