// Folder test and folder-tree creation over an exchangeable filesystem.
#include "common/FolderUtil.h"

#include "common/Text.h"

#include <filesystem>
#include <system_error>

namespace common {

bool CRealFolderOps::Exists(const std::string& gbkFolder) const
{
    std::error_code ec;
    return std::filesystem::is_directory(GbkPathToFs(gbkFolder), ec);
}

bool CRealFolderOps::Create(const std::string& gbkFolder) const
{
    std::error_code ec;
    const std::filesystem::path path = GbkPathToFs(gbkFolder);
    if (std::filesystem::create_directory(path, ec))
        return true;
    // Someone else may have made it in the meantime.
    return std::filesystem::is_directory(path, ec);
}

bool FolderExists(const std::string& gbkFolder, const IFolderOps* ops)
{
    if (gbkFolder.empty())
        return false;
    const CRealFolderOps real;
    return (ops ? ops : &real)->Exists(gbkFolder);
}

bool CreateFolderTree(const std::string& gbkFolder, const IFolderOps* ops)
{
    const CRealFolderOps real;
    if (!ops)
        ops = &real;
    if (gbkFolder.empty())
        return false;
    if (FolderExists(gbkFolder, ops))
        return true;

    std::string folder = gbkFolder;
    if (FindLastSeparator(folder) != folder.size() - 1)
        folder.push_back('\\');

    // The server part of a network text is neither tested nor created.
    std::size_t pos = 0;
    if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
        const std::size_t end = FindFirstSeparator(folder, 2);
        pos = end + 1; // the text ends in a separator, so there is one
    }

    for (std::size_t next = FindFirstSeparator(folder, pos); next != std::string::npos;
         next = FindFirstSeparator(folder, pos)) {
        const bool emptyComponent = next == pos; // the root, or "a\\b"
        const std::string sofar = folder.substr(0, next + 1);
        pos = next + 1;
        if (emptyComponent)
            continue;
        if (!FolderExists(sofar, ops) && !ops->Create(sofar))
            return false;
    }
    return true;
}

bool CreateFolderOfPath(const std::string& gbkFilePath, const IFolderOps* ops)
{
    const std::size_t last = FindLastSeparator(gbkFilePath);
    if (last == std::string::npos || last == 0)
        return false;
    return CreateFolderTree(gbkFilePath.substr(0, last + 1), ops);
}

} // namespace common
