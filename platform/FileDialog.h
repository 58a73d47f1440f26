// The save-file (and open-file) dialog of the framework.
#pragma once

#include "platform/Wnd.h"

#include <cstdint>
#include <string>

namespace platform {

inline constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;

class CFileDialog {
public:
    // filter in the framework's form "描述(*.csv)|*.csv||"; texts UTF-8;
    // defaultExt without or with the dot; fileName may be null.
    CFileDialog(bool openFileDialog, const char* defaultExt, const char* fileName,
                uint32_t flags, const char* filter, CWnd* parent = nullptr);
    // Modal; IDOK (1) when a file was chosen, else IDCANCEL (2).
    int DoModal();
    // The chosen full path (UTF-8).
    std::string GetPathName() const { return m_strPath; }

private:
    bool m_bOpen;
    std::string m_strDefExt;
    std::string m_strFileName;
    uint32_t m_nFlags;
    std::string m_strFilter;
    CWnd* m_pParent;
    std::string m_strPath;
};

} // namespace platform
