// Folder routines on GBK path text ('\' or '/' separators): the folder test
// and the creation of a folder tree or of the folder that holds a file.
#pragma once

#include <string>

namespace common {

// The two filesystem operations the folder routines need; tests substitute
// their own to watch which folders are tested and created.
class IFolderOps {
public:
    virtual ~IFolderOps() = default;
    // True when the folder (GBK text, may end in a separator) exists.
    virtual bool Exists(const std::string& gbkFolder) const = 0;
    // Creates the one folder (its parent exists); true on success.
    virtual bool Create(const std::string& gbkFolder) const = 0;
};

// The real filesystem.
class CRealFolderOps final : public IFolderOps {
public:
    bool Exists(const std::string& gbkFolder) const override;
    bool Create(const std::string& gbkFolder) const override;
};

// True when the folder exists; false for an empty text.
bool FolderExists(const std::string& gbkFolder, const IFolderOps* ops = nullptr);

// Creates every missing folder of the tree; true when the folder exists
// afterwards. A network text "\\server\..." never tests or creates the
// "\\server\" prefix.
bool CreateFolderTree(const std::string& gbkFolder, const IFolderOps* ops = nullptr);

// Creates the folder that holds the file; false (creating nothing) when the
// path has no separator or only one at its start.
bool CreateFolderOfPath(const std::string& gbkFilePath, const IFolderOps* ops = nullptr);

} // namespace common
