// CArgSelComboBox: the drop-down list of financial indicators a value row of
// the equity page chooses from, filled with the names the host's indicator
// dictionary knows, each entry carrying the host's id of the indicator.
#pragma once

#include "host/IFinance.h"
#include "platform/Controls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArgSelComboBox : public platform::CWnd {
public:
    // The id of the inner list among the control's children.
    static constexpr int kInnerListId = 1001;

    // finance is the host's indicator interface (not owned; may be null).
    explicit CArgSelComboBox(host::IFinanceIndicators* finance);
    ~CArgSelComboBox() override;

    // The font of the inner list; must be given before the window is
    // created and outlive it. Null keeps the default font.
    void SetItemFont(platform::CFont* font) { m_pFont = font; }

    // Selects the first entry carrying id; no such entry keeps the selection.
    void SelectById(int32_t id);
    // The selected entry's id and its name in the host's code page (GBK);
    // false without a list or without a selection.
    bool GetSelection(int32_t& id, std::string& nameGbk) const;

    // The candidate names (UTF-8), in list order.
    const std::vector<std::string>& GetCandidateNames() const { return m_arrNames; }
    platform::CComboBox* GetList() const { return m_pList.get(); }

protected:
    bool OnCreate() override;
    void OnDestroy() override;
    // The window is gone: the control owns itself and goes with it.
    void PostNcDestroy() override;
    void OnPaint(platform::CDC& dc) override;
    void OnSize(int cx, int cy) override;
    void OnSetFocus() override;

private:
    void PlaceList(int cx, int cy);

    std::unique_ptr<platform::CComboBox> m_pList;
    host::IFinanceIndicators* m_pFinance;
    platform::CFont* m_pFont = nullptr;
    std::vector<std::string> m_arrNames;
};
